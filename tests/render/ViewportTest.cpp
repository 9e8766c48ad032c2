// Viewport, scissor and window-to-view figures (pure arithmetic), and the
// viewport reaching GL.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/render/RAL.h"
#include "engine/render/Viewport.h"

namespace {

using Orvel::ComputeViewport;
using Orvel::ViewportInputs;

// One row holds the inputs of ComputeViewport and the GL box expected from it.
struct ViewportCase {
    const char* name;
    int windowWidth, windowHeight;
    float virtualWidth, virtualHeight, factor;
    double aspect;
    bool exact;
    int x, y, width, height;
};

TEST(Viewport, FiguresForLetterboxStretchAndExactModes) {
    const ViewportCase cases[] = {
        {"4:3 letterbox in a 16:9 window", 1280, 720, 960, 720, 1.0f, 4.0 / 3.0, false, 160, 0, 960, 720},
        {"4:3 inside the full 16:9 virtual screen", 1280, 720, 1280, 720, 1.0f, 4.0 / 3.0, false, 160, 0, 960, 720},
        {"stretch fills the virtual screen", 1280, 720, 1280, 720, 1.0f, -1.0, false, 0, 0, 1280, 720},
        {"stretch centres a smaller virtual screen", 1280, 720, 960, 720, 1.0f, -1.0, false, 160, 0, 960, 720},
        {"aspect wider than the virtual screen limits the height", 800, 1000, 800, 600, 1.0f, 16.0 / 9.0, false, 0, 275,
         800, 450},
        {"4:3 fits a 4:3 virtual screen exactly", 800, 1000, 800, 600, 1.0f, 4.0 / 3.0, false, 0, 200, 800, 600},
        {"horizontal factor widens the letterbox", 1280, 720, 1280, 720, 1.25f, 4.0 / 3.0, false, 40, 0, 1200, 720},
        {"exact takes the virtual screen with the factor", 1280, 720, 960, 720, 0.5f, 4.0 / 3.0, true, 400, 0, 480,
         720},
        {"exact ignores a negative aspect", 1000, 800, 1000, 750, 1.0f, -1.0, true, 0, 25, 1000, 750},
        {"tiny sizes grow to one pixel", 1, 1, 0.25f, 0.25f, 1.0f, 4.0 / 3.0, false, 0, 0, 1, 1},
        // The engine's aspect is the float 4/3 (1.3333334): its hair above
        // 4/3 costs no pixel.
        {"float 4/3 letterbox in a 16:9 window", 1280, 720, 960, 720, 1.0f, Orvel::kDisplayAspectNormal, false, 160, 0,
         960, 720},
        {"float 4/3 in a full-HD window", 1920, 1080, 1920, 1080, 1.0f, Orvel::kDisplayAspectNormal, false, 240, 0,
         1440, 1080},
        {"float 4/3 limited by the width", 1280, 1024, 1280, 960, 1.0f, Orvel::kDisplayAspectNormal, false, 0, 32, 1280,
         960},
        {"half pixels are still cut", 1282, 722, 961, 721, 1.0f, -1.0, false, 160, 0, 961, 721},
    };
    for (const ViewportCase& c : cases) {
        ViewportInputs in;
        in.windowWidth = c.windowWidth;
        in.windowHeight = c.windowHeight;
        in.virtualWidth = c.virtualWidth;
        in.virtualHeight = c.virtualHeight;
        in.horizontalFactor = c.factor;
        // For example, a 4:3 aspect in a 1280 x 720 window takes the full height of 720 and a
        // width of 720 * 4 / 3 = 960, giving x = (1280 - 960) / 2 = 160. With the 1.25 factor the
        // width is 1200 and x is 40. At 16:9 in an 800-wide view the height is 800 / (16 / 9) =
        // 450, giving y = (1000 - 450) / 2 = 275.
        const Orvel::RAL_Viewport v = ComputeViewport(in, c.aspect, c.exact);
        EXPECT_EQ(v.glX, c.x) << c.name;
        EXPECT_EQ(v.glY, c.y) << c.name;
        // The half-pixel row has (1282 - 961) / 2 = 160.5, which is cut to 160. The one-pixel row
        // shows that sizes below one still give a one-pixel box.
        EXPECT_EQ(v.glWidth, c.width) << c.name;
        EXPECT_EQ(v.glHeight, c.height) << c.name;
        // The virtual size comes back truncated to int, so 0.25 becomes 0.
        EXPECT_EQ(v.virtualWidth, static_cast<int>(c.virtualWidth)) << c.name;
        EXPECT_EQ(v.virtualHeight, static_cast<int>(c.virtualHeight)) << c.name;
    }
}

struct ScissorCase {
    float x, y, w, h;
    int bx, by, bw, bh;
};

TEST(Viewport, ScissorBoxesFromViewCoordinates) {
    // A 960 x 720 viewport at (160, 0) in a 1280 x 720 window.
    ViewportInputs in;
    in.windowWidth = 1280;
    in.windowHeight = 720;
    in.virtualWidth = 1280;
    in.virtualHeight = 720;
    // The 4:3 box inside the 1280 x 720 window is 960 x 720 at (160, 0).
    const Orvel::RAL_Viewport v = ComputeViewport(in, 4.0 / 3.0, false);
    const ScissorCase cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, 160, 0, 960, 720},     // the whole viewport exactly
        {0.0f, 0.0f, 0.5f, 0.5f, 160, 360, 480, 360},   // top-left quarter (GL counts y from the bottom)
        {0.5f, 0.5f, 0.5f, 0.5f, 640, 0, 480, 360},     // bottom-right quarter
        {0.25f, 0.1f, 0.5f, 0.2f, 400, 504, 480, 144},  // inner box
    };
    for (const ScissorCase& c : cases) {
        const Orvel::ScissorBox b = Orvel::ComputeScissor(v, c.x, c.y, c.w, c.h);
        EXPECT_EQ(b.x, c.bx) << c.x << "," << c.y;
        EXPECT_EQ(b.y, c.by) << c.x << "," << c.y;
        EXPECT_EQ(b.width, c.bw) << c.x << "," << c.y;
        EXPECT_EQ(b.height, c.bh) << c.x << "," << c.y;
    }
}

TEST(Viewport, WindowPixelsMapToViewCoordinates) {
    ViewportInputs in;
    in.windowWidth = 1280;
    in.windowHeight = 720;
    in.virtualWidth = 1280;
    in.virtualHeight = 720;
    const Orvel::RAL_Viewport v = ComputeViewport(in, 4.0 / 3.0, false);
    float x = 160.0f, y = 0.0f;
    // Window y is measured from the top here, unlike the GL box. So (160, 0) is the viewport's
    // top-left corner, and (1120, 360) gives (1120 - 160) / 960 = 1 and 360 / 720 = 0.5.
    Orvel::WindowToView(v, x, y, false);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    x = 1120.0f;
    y = 360.0f;
    Orvel::WindowToView(v, x, y, false);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    // A movement of 96 x 72 pixels is a tenth of the view either way, wherever it starts.
    x = 96.0f;
    y = 72.0f;
    // With true, the viewport offset is not subtracted: 96 / 960 and 72 / 720 each give 0.1.
    Orvel::WindowToView(v, x, y, true);
    EXPECT_FLOAT_EQ(x, 0.1f);
    EXPECT_FLOAT_EQ(y, 0.1f);
}

// The fixture reuses rendertest::RenderTest unchanged, so this test has the GL state that fixture
// provides.
class ViewportGL : public rendertest::RenderTest {};

TEST_F(ViewportGL, DisplayMetricsDriveTheGlViewport) {
    Orvel::DisplayMetrics& m = Orvel::DisplayMetrics::Instance();
    // DisplayMetrics is one shared instance. The copy taken here is put back at the end, so later
    // tests see the metrics unchanged.
    const Orvel::DisplayMetrics saved = m;
    m.width = 256;
    m.height = 256;
    m.virtualWidth = 256.0f;
    m.virtualHeight = 192.0f;
    m.scale = 1.0f;
    // The 4:3 box in the 256 x 256 window is 256 wide and 256 * 3 / 4 = 192 high, centred at y =
    // (256 - 192) / 2 = 32.
    Orvel::RAL::SetViewport(4.0 / 3.0, false);
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 32);
    EXPECT_EQ(box[2], 256);
    EXPECT_EQ(box[3], 192);
    int w = 0, h = 0;
    Orvel::RAL::ViewSize(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 192);
    Orvel::RAL::VirtualSize(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 192);
    m = saved;
}

}  // namespace
