// The render layer on a real GL context: lazy state, matrices uploaded only
// when changed, frame statistics, clear and scissor, the window requests, and
// capability detection.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "RecordingBackend.h"
#include "engine/core/DisplayFacts.h"
#include "engine/render/GLBackend.h"
#include "engine/render/RAL.h"
#include "engine/render/VertexList.h"

namespace {

using namespace Orvel;
using rendertest::GLTestContext;
using rendertest::RecordingBackend;
using rendertest::Rgba;

// Fixture for the render-layer tests: each test owns one vertex list, and AddRect and DrawList
// fill it, submit it and empty it, so every draw holds only the quads added since the previous
// draw.
class RALTest : public rendertest::RenderTest {
protected:
    // A quad over [x0, x1] x [y0, y1] in window pixels (y from the top), untextured.
    void AddRect(float x0, float y0, float x1, float y1, const float* colour) {
        // Texture coordinates span 0 to 1 over the quad; the colour pointer supplies the vertex
        // colour.
        list.AddQuad(x0, y0, x1, y1, 0, 0, 1, 1, colour);
    }
    // Reset after drawing is what keeps one quad per draw: without it a second DrawList would
    // resubmit earlier quads, and checks such as "DrawArrays 0 0 6" would see more vertices.
    void DrawList() {
        list.Bind();
        list.Draw();
        list.Reset();
    }
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        // ASSERT stops the test in SetUp if the reservation fails, so no test body adds quads to
        // an unreserved list.
        ASSERT_TRUE(list.Reserve(64));
    }
    VertexListPTC list;
};

TEST_F(RALTest, TwoIdenticalBlendSettingsAndTwoDrawsIssueOneBlendFunc) {
    // The recording backend wraps the current one; calls are logged and still reach GL, as the
    // glGetIntegerv checks below confirm.
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    const float white[4] = {1, 1, 1, 1};
    RAL::Enable(CapBlend);
    RAL::SetBlend(BlendOne, BlendOneMinusSrcAlpha);
    RAL::SetBlend(BlendOne, BlendOneMinusSrcAlpha);
    AddRect(0, 0, 10, 10, white);
    DrawList();
    AddRect(20, 0, 30, 10, white);
    DrawList();
    // The duplicate SetBlend and the second draw with unchanged state add nothing, so BlendFunc
    // and the single capability record each appear once.
    EXPECT_EQ(counter.Count("BlendFunc"), 1);
    EXPECT_EQ(counter.Count("Capability 0 1"), 1);
    EXPECT_EQ(counter.Count("DrawArrays"), 2);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
}

// Enable, SetColour and SetDepthFunc only change pending state; nothing reaches the backend, or
// GL, until a draw flushes it.
TEST_F(RALTest, StateSettersDoNotReachGlBeforeADraw) {
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    RAL::Enable(CapBlend);
    RAL::Enable(CapTexture2D);
    RAL::SetColour(0.5f, 0.5f, 0.5f, 1.0f);
    RAL::SetDepthFunc(3);
    EXPECT_TRUE(counter.calls.empty());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    const float white[4] = {1, 1, 1, 1};
    AddRect(0, 0, 4, 4, white);
    DrawList();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Enabling and disabling again before a draw costs nothing.
    counter.calls.clear();
    // Disable then Enable leaves the pending state equal to the applied state, so the flush at the
    // next draw sends no capability call.
    RAL::Disable(CapTexture2D);
    RAL::Enable(CapTexture2D);
    AddRect(0, 0, 4, 4, white);
    DrawList();
    EXPECT_EQ(counter.Count("Capability"), 0);
}

TEST_F(RALTest, MatricesAreUploadedOnlyWhenChanged) {
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    const float white[4] = {1, 1, 1, 1};
    AddRect(0, 0, 4, 4, white);
    DrawList();
    const int first = counter.Count("LoadMatrix");
    EXPECT_GE(first, 1);  // the projection set at start-up
    AddRect(0, 0, 4, 4, white);
    DrawList();
    // With no matrix changed since the first draw, the second draw uploads nothing.
    EXPECT_EQ(counter.Count("LoadMatrix"), first);
    RAL::Translate(10.0f, 20.0f);
    AddRect(0, 0, 4, 4, white);
    DrawList();
    // Translate changes only the model-view matrix, so exactly one more upload goes out.
    EXPECT_EQ(counter.Count("LoadMatrix"), first + 1);
    // One quad is drawn as two triangles, hence 6 vertices.
    EXPECT_EQ(counter.calls.back(), "DrawArrays 0 0 6");
    // The translated quad lands 10 pixels right and 20 down.
    EXPECT_EQ(gl->PixelAtTop(12, 22), Rgba(255, 255, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(2, 2), Rgba(255, 255, 255, 255));  // from the earlier draws
    // The translated 4-pixel quad covers rows 20 to 23, so row 30 stays at the black clear colour.
    EXPECT_EQ(gl->PixelAtTop(12, 30), Rgba(0, 0, 0, 255));
    RAL::LoadIdentity();
    EXPECT_TRUE(RAL::CurrentMatrix(RAL::MatrixModelView).IsIdentity());
}

// Worked totals: two quads give 12 vertices and 4 triangles, the strip 4 vertices and 2 triangles,
// and the indexed draw 6 indices and 2 triangles, so 3 draws, 22 vertices and 8 primitives. Swap
// copies these into LastFrameStats and zeroes the running counters.
TEST_F(RALTest, FrameStatisticsCountDrawsVerticesAndPrimitives) {
    const float white[4] = {1, 1, 1, 1};
    AddRect(0, 0, 4, 4, white);
    AddRect(8, 0, 12, 4, white);
    DrawList();  // 12 vertices, 4 triangles
    static const float strip[8] = {0, 0, 4, 0, 0, 4, 4, 4};
    RAL::SetClientArray(ArrayVertex, true, strip, 2, TypeFloat, 8);
    // Texture-coordinate and colour arrays are turned off so that the strip draw reads positions
    // only.
    RAL::SetClientArray(ArrayTexCoord, false, nullptr, 0, TypeFloat, 0);
    RAL::SetClientArray(ArrayColour, false, nullptr, 0, TypeFloat, 0);
    RAL::DrawArrays(PrimTriangleStrip, 0, 4);  // 2 triangles
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    RAL::DrawElements(PrimTriangles, 6, indices);  // 2 triangles
    EXPECT_EQ(RAL::Stats().drawCalls, 3u);
    EXPECT_EQ(RAL::Stats().vertices, 22u);
    EXPECT_EQ(RAL::Stats().primitives, 8u);
    RAL::Swap();
    EXPECT_EQ(gl->swaps, 1);
    EXPECT_EQ(RAL::Stats().drawCalls, 0u);
    EXPECT_EQ(RAL::Stats().vertices, 0u);
    EXPECT_EQ(RAL::LastFrameStats().drawCalls, 3u);
    EXPECT_EQ(RAL::LastFrameStats().primitives, 8u);
}

TEST(RALPrimitives, CountsPerPrimitiveKind) {
    struct Case {
        int primitive;
        uint32_t vertices, primitives;
    };
    // Leftover vertices are dropped (7 triangle vertices make 2), a strip of n vertices gives n
    // minus 2 and never goes negative (1 gives 0), quads count two triangles each (8 gives 4), and
    // lines are pairs.
    const Case cases[] = {{PrimTriangles, 6, 2},     {PrimTriangles, 7, 2}, {PrimTriangleStrip, 6, 4},
                          {PrimTriangleStrip, 1, 0}, {PrimQuads, 8, 4},     {PrimLines, 6, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(RAL::CountPrimitives(c.primitive, c.vertices), c.primitives) << c.primitive << " " << c.vertices;
}

// The scissor box covers only the middle of the window, so the full-window quad paints (128, 128)
// but not (10, 10); Clear must then fill every corner and leave scissor testing off in the pending
// state, the applied state and GL.
TEST_F(RALTest, ClearIgnoresAnActiveScissorRectangle) {
    const float white[4] = {1, 1, 1, 1};
    RAL::Enable(CapScissorTest);
    RAL::SetScissor(0.25f, 0.25f, 0.5f, 0.5f);
    AddRect(0, 0, 256, 256, white);
    DrawList();
    EXPECT_EQ(gl->PixelAtTop(128, 128), Rgba(255, 255, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(10, 10), Rgba(0, 0, 0, 255));  // outside the scissor box
    RAL::SetClearColour(0.0f, 0.0f, 1.0f, 1.0f);
    RAL::Clear(RAL::ClearColourBit);
    EXPECT_EQ(gl->PixelAtTop(128, 128), Rgba(0, 0, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(0, 0), Rgba(0, 0, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(255, 255), Rgba(0, 0, 255, 255));
    EXPECT_FALSE(RAL::IsEnabled(CapScissorTest));
    EXPECT_FALSE(RAL::AppliedState().IsEnabled(CapScissorTest));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(RALTest, ClearHonoursTheProcessClearMask) {
    RAL::SetClearColour(1.0f, 0.0f, 0.0f, 1.0f);
    // The process mask excludes the colour bit, so this clear cannot touch colour and the pixel
    // stays black.
    RAL::SetClearMask(RAL::ClearDepthBit | RAL::ClearStencilBit);
    RAL::Clear(RAL::ClearColourBit | RAL::ClearDepthBit);
    // Restoring the full mask before the next clear lets ClearColourBit through, so the pixel
    // turns red.
    RAL::SetClearMask(0xFFFFFFFFu);
    EXPECT_EQ(gl->PixelAtTop(5, 5), Rgba(0, 0, 0, 255));
    RAL::Clear(RAL::ClearColourBit);
    EXPECT_EQ(gl->PixelAtTop(5, 5), Rgba(255, 0, 0, 255));
}

// GL's depth write mask also limits glClear, so Clear switches depth writes on just around the
// clear and then restores the off state the draw applied.
TEST_F(RALTest, DepthIsClearedEvenWhileDepthWritesAreOff) {
    RAL::Disable(FlagDepthWrites);
    const float white[4] = {1, 1, 1, 1};
    AddRect(0, 0, 1, 1, white);
    DrawList();  // depth writes now off in GL
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    RAL::Clear(RAL::ClearDepthBit);
    const std::vector<std::string> expected = {"DepthMask 1", "Clear 2", "DepthMask 0"};
    EXPECT_EQ(counter.calls, expected);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
}

TEST_F(RALTest, ScissorOfTheWholeViewCoversTheLetterboxedViewportExactly) {
    ViewportInputs in;
    in.windowWidth = 256;
    in.windowHeight = 256;
    in.virtualWidth = 256;
    in.virtualHeight = 256;
    // A 4:3 view in a 256-pixel square window is 256 wide and 256 × 3/4 = 192 high, leaving (256 -
    // 192) / 2 = 32-pixel bars above and below, so rows 32 to 223 are inside.
    RAL::SetViewport(in, 4.0 / 3.0, false);  // 256 x 192 at (0, 32)
    RAL::SetPixelProjection(256, 192);
    RAL::Enable(CapScissorTest);
    RAL::SetScissor(0.0f, 0.0f, 1.0f, 1.0f);
    GLint box[4], view[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetIntegerv(GL_VIEWPORT, view);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], view[i]) << i;
    const float red[4] = {1, 0, 0, 1};
    // The quad overshoots the window on every side, so only the scissor box limits what is
    // painted.
    AddRect(-50, -50, 400, 400, red);
    DrawList();
    EXPECT_EQ(gl->PixelAtTop(128, 32), Rgba(255, 0, 0, 255));   // first row of the viewport
    EXPECT_EQ(gl->PixelAtTop(128, 223), Rgba(255, 0, 0, 255));  // its last row
    EXPECT_EQ(gl->PixelAtTop(128, 31), Rgba(0, 0, 0, 255));     // letterbox bars stay clear
    EXPECT_EQ(gl->PixelAtTop(128, 224), Rgba(0, 0, 0, 255));
}

TEST_F(RALTest, VerticalSyncCursorAndFullscreenRequestsGoOutOnlyOnChange) {
    // The swap interval is set once at start-up; repeating the current value sends no request.
    ASSERT_EQ(gl->swapIntervals.size(), 1u);  // switched on at start
    EXPECT_EQ(gl->swapIntervals[0], 1);
    RAL::SetVSync(true);
    EXPECT_EQ(gl->swapIntervals.size(), 1u);
    RAL::SetVSync(false);
    RAL::SetVSync(false);
    ASSERT_EQ(gl->swapIntervals.size(), 2u);
    EXPECT_EQ(gl->swapIntervals[1], 0);

    // Repeated fullscreen requests with the same value are dropped, leaving one per change.
    RAL::RequestFullscreen(true);
    RAL::RequestFullscreen(true);
    RAL::RequestFullscreen(false);
    EXPECT_EQ(gl->fullscreenRequests, (std::vector<bool>{true, false}));

    // Each of these three calls sends a visibility change: modes 1 and 4 hide the cursor and mode
    // 0 shows it, but only modes 1 and 0 become the remembered mode.
    RAL::SetCursorMode(1);
    RAL::SetCursorMode(4);  // hides without becoming the remembered mode
    EXPECT_EQ(RAL::RememberedCursorMode(), 1);
    RAL::SetCursorMode(0);
    EXPECT_EQ(RAL::RememberedCursorMode(), 0);
    EXPECT_EQ(gl->cursorVisibility, (std::vector<bool>{false, false, true}));
}

TEST_F(RALTest, DetectionOnTheSoftwareRendererPublishesItsBits) {
    const uint32_t caps = RAL::Capabilities();
    EXPECT_TRUE(caps & RAL::Capability10);
    EXPECT_TRUE(caps & RAL::PremultipliedAlpha);
    EXPECT_TRUE(RAL::PremultipliedMode());
    // Detection publishes its bits into DisplayFacts as well as returning them.
    EXPECT_EQ(DisplayFacts::Instance().rendererCaps, caps);
    EXPECT_GE(RAL::MaxTextureSize(), 64);
    EXPECT_NE(RAL::InfoText().CStr()[0], 0);
    // An accelerated driver may set further bits, so exact checks run only on the software
    // renderer, where no bit above the low seven may be set.
    if (!gl->Accelerated()) {
        // Without acceleration the bits are exactly what detection finds.
        const bool npot = glewIsSupported("GL_ARB_texture_non_power_of_two");
        EXPECT_EQ((caps & RAL::NpotTextures) != 0, npot);
        EXPECT_EQ(caps & ~0x7Fu, 0u);
    }
}

// Only an NPOT extension adds the NPOT group; the two test-upload results then add NpotRepeat and
// GenerateMipmap, and they count for nothing without such an extension (the first case). Names are
// matched anywhere in the list, and an empty list gives the base bits.
TEST(RALCapabilities, DetectedBitsFromExtensionsAndTestUploads) {
    struct Case {
        const char* extensions;
        bool repeatOk, mipmapOk;
        uint32_t caps;
    };
    const uint32_t base = RAL::Capability10 | RAL::PremultipliedAlpha;
    const uint32_t npot = RAL::NpotTextures | RAL::MipmapDefault | RAL::Capability20;
    const Case cases[] = {
        {"GL_EXT_bgra GL_ARB_multitexture", true, true, base},
        {"GL_ARB_texture_non_power_of_two", false, false, base | npot},
        {"GL_APPLE_texture_2D_limited_npot", true, false, base | npot | RAL::NpotRepeat},
        {"GL_X GL_ARB_texture_non_power_of_two GL_Y", true, true, base | npot | RAL::NpotRepeat | RAL::GenerateMipmap},
        {"", true, true, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RAL::DetectedCapabilities(c.extensions, c.repeatOk, c.mipmapOk), c.caps) << c.extensions;
}

}  // namespace
