#include "RAL_FrameRenderer.h"

#include "BlockLetters.h"
#include "RAL.h"

namespace Orvel {

namespace {

// The projection covers the viewport in its own pixels, y downwards; screens
// that draw in another unit (the 640 x 480 arena) set theirs when they draw.
void SetViewProjection() {
    int w = 0, h = 0;
    RAL::ViewSize(w, h);
    RAL::SetPixelProjection(static_cast<float>(w > 0 ? w : 1), static_cast<float>(h > 0 ? h : 1));
}

}  // namespace

RAL_FrameRenderer& RAL_FrameRenderer::Instance() {
    static RAL_FrameRenderer renderer;
    return renderer;
}

void RAL_FrameRenderer::ClearFrame() {
    // The window has no depth or stencil buffer (platform/PlatformWindow.cpp).
    if (RAL::IsStarted()) RAL::Clear(RAL::ClearColourBit);
}

void RAL_FrameRenderer::CountFrame() { RAL::CountFrame(); }

void RAL_FrameRenderer::PresentFrame() {
    if (RAL::IsStarted()) RAL::Swap();
}

void RAL_FrameRenderer::ApplyDisplay(float displayAspect) {
    if (!RAL::IsStarted()) return;
    RAL::SetClearColour(0.0f, 0.0f, 0.0f, 0.0f);
    RAL::SetViewport(displayAspect, false);
    SetViewProjection();
}

void RAL_FrameRenderer::ApplyStateViewport(float displayAspect, bool screenFormatArea) {
    if (!RAL::IsStarted()) return;
    RAL::SetViewport(displayAspect, screenFormatArea);
    SetViewProjection();
}

void RAL_FrameRenderer::DrawNotice(const char* text) {
    if (!RAL::IsStarted()) return;
    int w = 0, h = 0;
    RAL::ViewSize(w, h);
    BlockLetters::DrawNotice(text, w, h);
    SetViewProjection();
}

}  // namespace Orvel
