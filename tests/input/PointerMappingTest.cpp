// Pointer positions from the window to the layouts: window points become
// drawable pixels (HiDPI), the render layer's viewport (letterbox, stretch,
// full screen) maps them to view units, and a layout finds the item under them.
#include <gtest/gtest.h>

#include <memory>

#include "engine/app/Layout.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/layout/LayoutScene.h"
#include "engine/render/RAL.h"
#include "platform/SdlInputDevices.h"
#include "render/RecordingBackend.h"

using namespace Orvel;

namespace {

struct MappingCase {
    const char* name;
    int windowW, windowH;      // window points
    int drawableW, drawableH;  // GL surface pixels
    double aspect;             // 4:3 letterbox, or < 0 to stretch
    float px, py;              // the pointer, in window points
    float vx, vy;              // where it lands in the view (0-1)
};

const float kFourThirds = 4.0f / 3.0f;

const MappingCase kCases[] = {
    // 1024 x 640: a 853.33-wide 4:3 picture with 85.33-pixel bars left and right.
    {"letterbox centre", 1024, 640, 1024, 640, kFourThirds, 512.0f, 320.0f, 0.5f, 0.5f},
    {"letterbox left edge", 1024, 640, 1024, 640, kFourThirds, 85.333333f, 0.0f, 0.0f, 0.0f},
    {"letterbox in the bar", 1024, 640, 1024, 640, kFourThirds, 42.666667f, 640.0f, -0.05f, 1.0f},
    {"stretched", 1024, 640, 1024, 640, -1.0, 256.0f, 160.0f, 0.25f, 0.25f},
    // Scale factor 2: 800 x 600 points are 1600 x 1200 pixels.
    {"HiDPI", 800, 600, 1600, 1200, kFourThirds, 200.0f, 150.0f, 0.25f, 0.25f},
    {"HiDPI letterbox", 960, 600, 1920, 1200, kFourThirds, 880.0f, 450.0f, 1.0f, 0.75f},
    // Full screen on a 16:9 monitor: 1440 x 1080 in the middle, 240-pixel bars.
    {"full screen", 1920, 1080, 1920, 1080, kFourThirds, 600.0f, 810.0f, 0.25f, 0.75f},
    {"full screen HiDPI", 1920, 1080, 3840, 2160, kFourThirds, 1320.0f, 720.0f, 0.75f, 2.0f / 3.0f},
};

class PointerMapping : public ::testing::TestWithParam<MappingCase> {
protected:
    void SetUp() override { old = RAL::SetBackend(&backend); }
    void TearDown() override {
        RAL::SetViewport(ViewportInputs(), 0.0, false);
        RAL::SetBackend(old);
    }
    // The viewport the frame renderer sets for a window of this many pixels.
    static void ApplyViewport(const MappingCase& c) {
        ViewportInputs in;
        in.windowWidth = c.drawableW;
        in.windowHeight = c.drawableH;
        in.virtualWidth = static_cast<float>(c.drawableW);
        in.virtualHeight = static_cast<float>(c.drawableH);
        RAL::SetViewport(in, c.aspect, false);
    }
    // A pointer event as the platform layer queues it: in drawable pixels.
    static PointerEvent At(const MappingCase& c, int kind, float x, float y) {
        PointerEvent e;
        e.kind = kind;
        e.pointerId = 1;
        e.x = x;
        e.y = y;
        platform::SdlInputDevices::PointsToPixels(c.windowW, c.windowH, c.drawableW, c.drawableH, e.x, e.y);
        return e;
    }

    rendertest::RecordingBackend backend;
    RAL_Backend* old = nullptr;
    Settings settings;
};

TEST_P(PointerMapping, LandsInTheView) {
    const MappingCase& c = GetParam();
    ApplyViewport(c);
    Input input(settings);
    input.AddPointerEvent(At(c, PointerPressed, c.px, c.py));
    LayoutInput li;
    input.FillLayoutInput(li);
    ASSERT_EQ(li.pointerCount, 1);
    EXPECT_NEAR(li.pointers[0].x, c.vx, 1e-4) << c.name;
    EXPECT_NEAR(li.pointers[0].y, c.vy, 1e-4) << c.name;
    EXPECT_TRUE(li.pointers[0].pressed);
    EXPECT_TRUE(li.pointers[0].down);
    EXPECT_TRUE(li.anyHeld);
}

// A 640 x 480 layout with a button around (480, 320): a click at the window
// point over it reaches it whatever the window, and one beside it does not.
const char* kButtonLayout = R"(<layout><coords value="0,0,640,480"/><instant_input/>
    <item id="button"><alpha value="1"/><size value="40,40"/></item>
    <animation><item value="button"><on_click id="clicked" value="+1"/><key value="0"><position value="460,300"/></key></item>
    </animation></layout>)";

TEST_P(PointerMapping, AClickReachesTheItemUnderIt) {
    const MappingCase& c = GetParam();
    ApplyViewport(c);
    // The window point over layout position (480, 320), found from the case's
    // own figures (a point of the case is at view (vx, vy)).
    const float sx = static_cast<float>(c.windowW) / c.drawableW, sy = static_cast<float>(c.windowH) / c.drawableH;
    const RAL_Viewport& v = RAL::CurrentViewport();
    const float over[2] = {static_cast<float>((v.x + 0.75 * v.width) * sx),
                           static_cast<float>((v.y + (320.0 / 480.0) * v.height) * sy)};
    const float beside[2] = {static_cast<float>((v.x + 0.5 * v.width) * sx), over[1]};

    for (int attempt = 0; attempt < 2; ++attempt) {
        const float* at = attempt == 0 ? over : beside;
        Input input(settings);
        Layout_Scene layout;
        ASSERT_TRUE(layout.LoadFromText(kButtonLayout, "button.xml", false));
        layout.Start();
        // A click shorter than a frame: press and release arrive together.
        input.Update(0.02f);
        input.AddPointerEvent(At(c, PointerPressed, at[0], at[1]));
        input.AddPointerEvent(At(c, PointerReleased, at[0], at[1]));
        for (int frame = 0; frame < 3; ++frame) {
            LayoutInput li;
            input.FillLayoutInput(li);
            layout.Update(0.02f, &li);
            input.FrameConsumed();
            input.Update(0.02f);
        }
        EXPECT_EQ(layout.VariableInt(HashName("clicked")), attempt == 0 ? 1 : 0)
            << c.name << (attempt == 0 ? ": over the button" : ": beside it");
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PointerMapping, ::testing::ValuesIn(kCases));

TEST(PointerMappingHelpers, PointsToPixelsScalesOnlyWithSizes) {
    struct {
        int ww, wh, dw, dh;
        float x, y, ex, ey;
    } cases[] = {
        {800, 600, 1600, 1200, 10.0f, 20.0f, 20.0f, 40.0f},
        {800, 600, 800, 600, 10.0f, 20.0f, 10.0f, 20.0f},
        {800, 600, 1200, 600, 10.0f, 20.0f, 15.0f, 20.0f},
        {0, 600, 1600, 1200, 10.0f, 20.0f, 10.0f, 20.0f},  // no size: left alone
        {800, 600, 0, 0, 10.0f, 20.0f, 10.0f, 20.0f},
    };
    for (const auto& c : cases) {
        float x = c.x, y = c.y;
        platform::SdlInputDevices::PointsToPixels(c.ww, c.wh, c.dw, c.dh, x, y);
        EXPECT_FLOAT_EQ(x, c.ex);
        EXPECT_FLOAT_EQ(y, c.ey);
    }
}

TEST(PointerMappingHelpers, HoverHeldAndReleasedAsTheLayoutsSeeThem) {
    Settings settings;
    Input input(settings);
    input.SetViewport(0.0f, 0.0f, 100.0f, 100.0f);
    PointerEvent e;
    e.pointerId = 1;
    e.kind = PointerMoved;
    e.x = 10.0f;
    input.AddPointerEvent(e);
    input.AddWheel(2);
    LayoutInput li;
    input.FillLayoutInput(li);
    ASSERT_EQ(li.pointerCount, 1);
    EXPECT_TRUE(li.pointers[0].hover);
    EXPECT_FALSE(li.pointers[0].down || li.pointers[0].pressed);
    EXPECT_EQ(li.wheel, 2);
    input.FrameConsumed();

    // Nothing new and nothing held: no pointer, no wheel.
    li = LayoutInput();
    input.FillLayoutInput(li);
    EXPECT_EQ(li.pointerCount, 0);
    EXPECT_EQ(li.wheel, 0);

    // Held over several frames: down, pressed in the first only.
    e.kind = PointerPressed;
    input.AddPointerEvent(e);
    input.FillLayoutInput(li);
    EXPECT_TRUE(li.pointers[0].pressed && li.pointers[0].down);
    input.FrameConsumed();
    input.FillLayoutInput(li);
    ASSERT_EQ(li.pointerCount, 1);
    EXPECT_FALSE(li.pointers[0].pressed);
    EXPECT_TRUE(li.pointers[0].down);
    input.FrameConsumed();
    e.kind = PointerReleased;
    input.AddPointerEvent(e);
    input.FillLayoutInput(li);
    EXPECT_EQ(li.pointerCount, 0) << "released: gone for the layouts";

    // Three pointers held: the layouts take the first two.
    for (int id = 1; id <= 3; ++id) {
        e.kind = PointerPressed;
        e.pointerId = id;
        input.AddPointerEvent(e);
    }
    input.FillLayoutInput(li);
    ASSERT_EQ(li.pointerCount, LayoutInput::kMaxPointers);
    EXPECT_EQ(li.pointers[0].id, 1);
    EXPECT_EQ(li.pointers[1].id, 2);

    // A wheel spun wildly is capped.
    input.AddWheel(1 << 30);
    input.AddWheel(1 << 30);
    EXPECT_EQ(input.Wheel(), 1000);
}

}  // namespace
