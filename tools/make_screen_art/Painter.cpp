/*
 * Implements the painter declared in Painter.h: colour helpers, signed distance functions for
 * boxes, circles, capsules, polygons and stars, a float coverage Mask with a separable box blur,
 * and a Picture that stores premultiplied RGBA floats. Every drawing call walks all pixels,
 * samples the shape at the pixel centre and turns the distance d into coverage with Clamp01(0.5 -
 * d), so d = 0 gives half cover and d = -0.5 gives full cover. Blend composites "over"; ToRgba
 * converts back to straight 8-bit RGBA at the end.
 */
#include "Painter.h"

#include <algorithm>
#include <cmath>

namespace ScreenArt {

Colour Rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Colour Lerp(const Colour& x, const Colour& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Colour Scaled(const Colour& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float SmoothStep(float e0, float e1, float x) {
    // With e0 greater than e1 the curve runs backwards: SmoothStep(0.5, 0.36, x) is 1 for x at or
    // below 0.36 and 0 from 0.5 up.
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float RoundBox(float x, float y, float x0, float y0, float x1, float y1, const float radii[4]) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
    // The corner radius is picked by quadrant, in the order top-left, top-right, bottom-right,
    // bottom-left, with y growing downwards.
    float r = x < cx ? (y < cy ? radii[0] : radii[3]) : (y < cy ? radii[1] : radii[2]);
    // The radius is capped at half the shorter side. For example, a 10 by 4 box asked for radius 5
    // uses 2, and its centre point then gives qx = -3, qy = 0 and a distance of -2.
    r = std::min(r, std::min(hx, hy));
    const float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::min(std::max(qx, qy), 0.0f) + std::sqrt(ox * ox + oy * oy) - r;
}

float RoundBox(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float r[4] = {radius, radius, radius, radius};
    return RoundBox(x, y, x0, y0, x1, y1, r);
}

float Circle(float x, float y, float cx, float cy, float r) {
    const float dx = x - cx, dy = y - cy;
    return std::sqrt(dx * dx + dy * dy) - r;
}

float Segment(float x, float y, float ax, float ay, float bx, float by, float r) {
    const float px = x - ax, py = y - ay, ex = bx - ax, ey = by - ay;
    const float len2 = ex * ex + ey * ey;
    // h is the projection of the point onto the segment, clamped to 0..1 so the ends are rounded
    // caps. A zero-length segment becomes a circle around a.
    const float h = len2 > 0.0f ? Clamp01((px * ex + py * ey) / len2) : 0.0f;
    const float dx = px - ex * h, dy = py - ey * h;
    return std::sqrt(dx * dx + dy * dy) - r;
}

float Polygon(float x, float y, const std::vector<float>& v) {
    const size_t n = v.size() / 2;
    // Fewer than three points give a far-outside distance, so the shape draws nothing.
    if (n < 3) return 1e9f;
    float d = 1e30f;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = v[i * 2], yi = v[i * 2 + 1], xj = v[j * 2], yj = v[j * 2 + 1];
        const float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
        const float len2 = ex * ex + ey * ey;
        const float h = len2 > 0.0f ? Clamp01((wx * ex + wy * ey) / len2) : 0.0f;
        const float bx = wx - ex * h, by = wy - ey * h;
        d = std::min(d, bx * bx + by * by);
        // Even-odd crossing test on a ray towards +x; it only sets the sign. The distance itself
        // is the nearest edge found through the squared minimum d.
        if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) inside = !inside;
    }
    const float dist = std::sqrt(d);
    return inside ? -dist : dist;
}

std::vector<float> StarPoints(float cx, float cy, float r0, float r1, int points, float rotationDegrees) {
    std::vector<float> out;
    const float pi = 3.14159265f;
    for (int i = 0; i < points * 2; ++i) {
        // Vertices are 180/points degrees apart, alternating r0 and r1. The first one sits at
        // rotationDegrees - 90, so a rotation of 0 puts an outer tip straight up, because y grows
        // downwards.
        const float a = (rotationDegrees - 90.0f) * pi / 180.0f + static_cast<float>(i) * pi / points;
        const float r = (i % 2 == 0) ? r0 : r1;
        out.push_back(cx + std::cos(a) * r);
        out.push_back(cy + std::sin(a) * r);
    }
    return out;
}

void Mask::Add(const Shape& shape, float grow) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A positive grow subtracts from the distance, so the shape covers grow more pixels on
            // every side.
            const float d = shape(x + 0.5f, y + 0.5f) - grow;
            const float c = Clamp01(0.5f - d);
            float& m = v[static_cast<size_t>(y) * width + x];
            // Taking the maximum means that overlapping shapes never add up past full coverage.
            if (c > m) m = c;
        }
}

void Mask::Blur(int radius, int passes) {
    if (radius <= 0) return;
    std::vector<float> tmp(v.size());
    // Each pass blurs rows into tmp, then columns back into v. Outside samples count as zero but
    // the divisor stays 2r+1, so coverage fades near the borders. Repeated passes soften the box
    // into a bell shape.
    const float k = 1.0f / static_cast<float>(2 * radius + 1);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < height; ++y) {
            const float* row = &v[static_cast<size_t>(y) * width];
            for (int x = 0; x < width; ++x) {
                float s = 0.0f;
                for (int i = -radius; i <= radius; ++i) {
                    const int xx = x + i;
                    if (xx >= 0 && xx < width) s += row[xx];
                }
                tmp[static_cast<size_t>(y) * width + x] = s * k;
            }
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float s = 0.0f;
                for (int i = -radius; i <= radius; ++i) {
                    const int yy = y + i;
                    if (yy >= 0 && yy < height) s += tmp[static_cast<size_t>(yy) * width + x];
                }
                v[static_cast<size_t>(y) * width + x] = s * k;
            }
    }
}

Picture::Picture(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h * 4, 0.0f) {}

void Picture::Blend(int x, int y, const Colour& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // Both colour alpha and coverage are clamped, and their product is the amount composited.
    const float a = Clamp01(c.a) * Clamp01(coverage);
    if (a <= 0.0f) return;
    float* p = &px[(static_cast<size_t>(y) * width + x) * 4];
    const float keep = 1.0f - a;
    // Premultiplied over: new = colour*a + old*(1-a). For example, white at a = 0.5 over opaque
    // red gives (1, 0.5, 0.5, 1).
    p[0] = Clamp01(c.r) * a + p[0] * keep;
    p[1] = Clamp01(c.g) * a + p[1] * keep;
    p[2] = Clamp01(c.b) * a + p[2] * keep;
    p[3] = a + p[3] * keep;
}

void Picture::Draw(const Shape& shape, const Fill& fill) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float d = shape(fx, fy);
            const float cover = Clamp01(0.5f - d);
            if (cover <= 0.0f) continue;
            Blend(x, y, fill(fx, fy, d), cover);
        }
}

void Picture::Draw(const Shape& shape, const Colour& colour) {
    Draw(shape, [&](float, float, float) { return colour; });
}

void Picture::DrawOutlined(const Shape& shape, const Fill& fill, float outline, const Colour& outlineColour) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float d = shape(fx, fy);
            // The rim is the shape grown by outline pixels. It is blended first, so the fill drawn
            // after it covers it everywhere except the outer band.
            const float rim = Clamp01(0.5f - (d - outline));
            if (rim <= 0.0f) continue;
            Blend(x, y, outlineColour, rim);
            const float cover = Clamp01(0.5f - d);
            if (cover > 0.0f) Blend(x, y, fill(fx, fy, d), cover);
        }
}

void Picture::DrawMask(const Mask& mask, const Colour& colour, int dx, int dy) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The mask is shifted: picture pixel (x, y) reads mask pixel (x - dx, y - dy), which
            // moves the mask right by dx and down by dy.
            const int mx = x - dx, my = y - dy;
            if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) continue;
            const float m = mask.v[static_cast<size_t>(my) * mask.width + mx];
            if (m > 0.0f) Blend(x, y, colour, m);
        }
}

void Picture::Put(int x, int y, const uint8_t* rgba) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float* p = &px[(static_cast<size_t>(y) * width + x) * 4];
    // Put overwrites the pixel instead of compositing, and it premultiplies the incoming straight
    // colour.
    const float a = rgba[3] / 255.0f;
    p[0] = rgba[0] / 255.0f * a;
    p[1] = rgba[1] / 255.0f * a;
    p[2] = rgba[2] / 255.0f * a;
    p[3] = a;
}

GAME::RgbaImage Picture::ToRgba() const {
    GAME::RgbaImage out;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const float* p = &px[i * 4];
        const float a = p[3];
        uint8_t* o = &out.pixels[i * 4];
        // Fully transparent pixels become all zero, which also avoids dividing by a zero alpha
        // below.
        if (a <= 0.0f) {
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        // Colour is divided by alpha to undo the premultiplication, clamped, then rounded to the
        // nearest of 0..255.
        for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(std::lround(Clamp01(p[k] / a) * 255.0f));
        o[3] = static_cast<uint8_t>(std::lround(Clamp01(a) * 255.0f));
    }
    return out;
}

}  // namespace ScreenArt
