#pragma once
// Fitting the picture into the window: the viewport for the display aspect
// (letterboxed, stretched, or the exact screen-format area), the scissor
// rectangle and the mapping of window pixels to view coordinates. Pure
// arithmetic; RAL hands the results to GL.
#include <cstdint>

namespace Orvel {

struct ViewportInputs {
    int windowWidth = 1;
    int windowHeight = 1;
    float virtualWidth = 1.0f;
    float virtualHeight = 1.0f;
    float horizontalFactor = 1.0f;
};

struct RAL_Viewport {
    double x = 0.0, y = 0.0, width = 1.0, height = 1.0;
    int virtualWidth = 0, virtualHeight = 0;
    // What glViewport receives.
    int glX = 0, glY = 0, glWidth = 1, glHeight = 1;
};

// aspect > 0: the largest area of that aspect inside the virtual screen,
// centred in the window (letterbox). aspect < 0: the whole virtual screen
// (stretch). exact: the virtual screen with the horizontal factor applied,
// whatever the aspect.
RAL_Viewport ComputeViewport(const ViewportInputs& in, double aspect, bool exact);

struct ScissorBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// x, y, w, h in 0-1 view coordinates with y from the top, to a GL scissor
// box (y from the bottom) in window pixels.
ScissorBox ComputeScissor(const RAL_Viewport& view, float x, float y, float w, float h);

// A window pixel to 0-1 view coordinates; relative skips the offset (for
// movements rather than positions).
void WindowToView(const RAL_Viewport& view, float& x, float& y, bool relative);

}  // namespace Orvel
