#include "Viewport.h"

#include <cmath>

namespace Orvel {

namespace {
// Truncation, but a figure a hair below a whole number is that number: the
// display aspect 4/3 is a float (1.3333334), and 1280 / 1.3333334 must give
// 960 pixels, not 959, nor 1920 - 1440.0001 a bar of 239.
int Truncate(double value) {
    const double whole = std::floor(value + 1e-3);
    return static_cast<int>(value >= 0.0 && whole > value ? whole : value);
}
}  // namespace

RAL_Viewport ComputeViewport(const ViewportInputs& in, double aspect, bool exact) {
    RAL_Viewport v;
    const double vw = in.virtualWidth, vh = in.virtualHeight, s = in.horizontalFactor;
    v.virtualWidth = static_cast<int>(in.virtualWidth);
    v.virtualHeight = static_cast<int>(in.virtualHeight);
    double w, h;
    if (exact) {
        w = vw * s;
        h = vh;
    } else if (aspect < 0.0) {
        w = vw * s;
        h = vh;
    } else {
        w = aspect * vh;
        h = vh;
        if (w > vw) {
            w = vw;
            h = aspect > 0.0 ? vw / aspect : vh;
        }
        if (w < 1.0) w = 1.0;
        if (h < 1.0) h = 1.0;
        w *= s;
    }
    v.x = (in.windowWidth - w) / 2.0;
    v.y = (in.windowHeight - h) / 2.0;
    if (w < 1.0) w = 1.0;
    if (h < 1.0) h = 1.0;
    v.width = w;
    v.height = h;
    v.glX = Truncate(v.x);
    v.glY = Truncate(v.y);
    v.glWidth = Truncate(v.width);
    v.glHeight = Truncate(v.height);
    return v;
}

ScissorBox ComputeScissor(const RAL_Viewport& view, float x, float y, float w, float h) {
    // Each product is rounded to single precision first, as the drawing code
    // that computes the rectangles does.
    const float vw = static_cast<float>(view.width), vh = static_cast<float>(view.height);
    const float xs = x * vw, ys = y * vh, ws = w * vw, hs = h * vh;
    ScissorBox box;
    box.x = static_cast<int>(xs + view.x);
    box.y = static_cast<int>(view.y + view.height - (static_cast<double>(ys) + hs));
    box.width = static_cast<int>(ws);
    box.height = static_cast<int>(hs);
    return box;
}

void WindowToView(const RAL_Viewport& view, float& x, float& y, bool relative) {
    const double ox = relative ? 0.0 : view.x, oy = relative ? 0.0 : view.y;
    x = static_cast<float>((x - ox) / view.width);
    y = static_cast<float>((y - oy) / view.height);
}

}  // namespace Orvel
