// The manager's frame through the render layer: the display size becomes the
// viewport (letterboxed to 4:3 or stretched), each frame is cleared to
// transparent black, counted when a state drew, and swapped on the surface.
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/render/RAL.h"
#include "engine/render/RAL_FrameRenderer.h"

namespace {

using rendertest::Rgba;

class DrawnState : public Orvel::GameState {
public:
    DrawnState() : Orvel::GameState(1) {}
    void Draw() override { ++draws; }
    int draws = 0;
};

class FrameRendererTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        manager = Orvel::GameManager::Create(nullptr);
        manager->SetRenderer(&Orvel::RAL_FrameRenderer::Instance());
    }
    void TearDown() override {
        Orvel::SetDisplayAspect(Orvel::kDisplayAspectNormal);
        Orvel::GameManager::Destroy();
        rendertest::RenderTest::TearDown();
    }
    Orvel::GameManager* manager = nullptr;
};

TEST_F(FrameRendererTest, DisplaySizeSetsTheViewportForTheAspect) {
    struct Case {
        float aspect;
        int x, y, w, h;
    };
    // 400 x 256 picks 16:10, a virtual screen of 400 x 250: letterboxed to
    // 4:3 it is 333 wide and centred; stretched it takes all of it.
    const Case cases[] = {
        {Orvel::kDisplayAspectNormal, 33, 3, 333, 250},
        {Orvel::kDisplayAspectStretch, 0, 3, 400, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        Orvel::SetDisplayAspect(c.aspect);
        manager->SetDisplaySize(400, 256, c.aspect, 1.0f, 1.0f);
        const Orvel::RAL_Viewport& v = Orvel::RAL::CurrentViewport();
        EXPECT_EQ(v.glX, c.x);
        EXPECT_EQ(v.glY, c.y);
        EXPECT_EQ(v.glWidth, c.w);
        EXPECT_EQ(v.glHeight, c.h);
        // The projection maps the view's pixels, y downwards.
        const Orvel::Matrix4& p = Orvel::RAL::CurrentMatrix(Orvel::RAL::MatrixProjection);
        EXPECT_NEAR(p.m[0], 2.0f / c.w, 1e-4);
        EXPECT_NEAR(p.m[5], -2.0f / c.h, 1e-4);
    }
}

TEST_F(FrameRendererTest, FramesAreClearedCountedAndSwapped) {
    manager->SetDisplaySize(rendertest::kWindowWidth, rendertest::kWindowHeight, 0.0f, 1.0f, 1.0f);
    Orvel::RAL::SetClearColour(1.0f, 0.0f, 0.0f, 1.0f);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    // The size change asked for a transparent black clear colour; the frame uses it.
    manager->SetDisplaySize(rendertest::kWindowWidth, rendertest::kWindowHeight, 0.0f, 1.0f, 1.0f);
    const uint32_t counted = Orvel::RAL::FramesCounted();
    manager->Draw();
    EXPECT_EQ(gl->swaps, 1);
    EXPECT_EQ(Orvel::RAL::FramesCounted(), counted);  // no state: nothing drawn, nothing counted
    // The swap leaves the back buffer undefined; clear again and read before swapping.
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    EXPECT_EQ(gl->PixelAtTop(5, 5), Rgba(0, 0, 0, 0));

    DrawnState* state = new DrawnState;
    manager->RegisterState(state);
    manager->Update();
    manager->Draw();
    EXPECT_EQ(state->draws, 1);
    EXPECT_EQ(Orvel::RAL::FramesCounted(), counted + 1);
    EXPECT_EQ(gl->swaps, 2);
}

}  // namespace
