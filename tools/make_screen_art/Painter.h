#pragma once
// A small anti-aliased painter for the menu pictures: shapes are signed
// distance functions in pixels (negative inside), filled with a colour
// function and composited "over" with a one-pixel soft edge. Soft glows and
// drop shadows come from blurred coverage masks. Float arithmetic only in a
// fixed order, so the same program writes the same bytes every time.
#include <cstdint>
#include <functional>
#include <vector>

#include "game/legacy/Image.h"

namespace ScreenArt {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};
Colour Rgb(int r, int g, int b, float a = 1.0f);
Colour Lerp(const Colour& x, const Colour& y, float t);
Colour Scaled(const Colour& c, float k);  // rgb times k, alpha kept

float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// Distance in pixels at (x, y); negative inside the shape.
using Shape = std::function<float(float x, float y)>;
using Fill = std::function<Colour(float x, float y, float distance)>;

// Shapes (pixel coordinates, y down).
float RoundBox(float x, float y, float x0, float y0, float x1, float y1, const float radii[4]);  // tl tr br bl
float RoundBox(float x, float y, float x0, float y0, float x1, float y1, float radius);
float Circle(float x, float y, float cx, float cy, float r);
float Segment(float x, float y, float ax, float ay, float bx, float by, float r);
// A closed polygon (any winding, not self-intersecting).
float Polygon(float x, float y, const std::vector<float>& xy);
// Points of a star: alternating outer and inner radius.
std::vector<float> StarPoints(float cx, float cy, float r0, float r1, int points, float rotationDegrees);

// A single-channel coverage mask of the picture's size.
struct Mask {
    int width = 0, height = 0;
    std::vector<float> v;
    Mask(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0f) {}
    void Add(const Shape& shape, float grow = 0.0f);  // max of coverage with shape grown by `grow` pixels
    void Blur(int radius, int passes = 3);            // repeated box blur
};

class Picture {
public:
    Picture(int width, int height);
    int Width() const { return width; }
    int Height() const { return height; }

    // Composites the fill over the picture where the shape covers it.
    void Draw(const Shape& shape, const Fill& fill);
    void Draw(const Shape& shape, const Colour& colour);
    // The shape with an outline of `outline` pixels in outlineColour, then the fill.
    void DrawOutlined(const Shape& shape, const Fill& fill, float outline, const Colour& outlineColour);
    // A colour through a mask (shadows and glows), moved by dx, dy whole pixels.
    void DrawMask(const Mask& mask, const Colour& colour, int dx = 0, int dy = 0);
    // Per-pixel over-compositing of a colour with the given coverage.
    void Blend(int x, int y, const Colour& c, float coverage);
    // Straight (not premultiplied) RGBA, 8 bits per channel.
    GAME::RgbaImage ToRgba() const;
    // Sets a pixel from straight 8-bit RGBA (for copying pictures in).
    void Put(int x, int y, const uint8_t* rgba);

private:
    int width, height;
    std::vector<float> px;  // premultiplied RGBA
};

}  // namespace ScreenArt
