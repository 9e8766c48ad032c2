/*
 * Draws filled shapes into a supersampled buffer and reduces them to 16-bit pictures. Ellipse,
 * Capsule, Polygon and Box each build a signed-distance lambda and a colour lambda in drawing
 * space, and Star draws through Polygon. Each shape hands its lambdas to Fill, which maps a padded
 * box through the top transform, scans the samples it covers and maps each sample back through the
 * inverse. Shade uses the same scan with a caller's per-sample function, and each later paint
 * overwrites the samples it touches. Resolve averages each ss x ss block into a Pixel. ToPicture16
 * then packs pixels to x1r5g5b5, putting team pixels in the team family and moving plain ones out
 * of the team and see-through families.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

#include "DetMath.h"

namespace FreeData {

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Light from the upper left, towards the viewer.
const float kLightX = -0.45f, kLightY = -0.62f, kLightZ = 0.64f;

// (nx, ny) are the x and y of a unit sphere normal, and nz is recovered from them. The colour is
// scaled by 1 + strength * (1.5 * lambert - 0.85). With strength 0.45, a normal facing away from
// the light (lambert 0) gives 0.62 and lambert 1 gives 1.29, clamped per channel. Gloss blends up
// to 85% white into a spot of radius 0.28 centred on the normal (-0.38, -0.42).
Rgb Lit(const Rgb& base, const Paint& paint, float nx, float ny) {
    float nz2 = 1.0f - nx * nx - ny * ny;
    float nz = nz2 > 0 ? std::sqrt(nz2) : 0;
    float lambert = std::max(0.0f, nx * kLightX + ny * kLightY + nz * kLightZ);
    float k = 1.0f + paint.strength * (1.5f * lambert - 0.85f);
    Rgb c{Clamp01(base.r * k), Clamp01(base.g * k), Clamp01(base.b * k)};
    if (paint.gloss) {
        float dx = nx + 0.38f, dy = ny + 0.42f;
        float spot = 1.0f - std::sqrt(dx * dx + dy * dy) / 0.28f;
        if (spot > 0) c = Mix(c, Rgb{1, 1, 1}, std::min(1.0f, spot * 1.6f) * 0.85f);
    }
    return c;
}

// Returns the distance from p to segment ab. It also sets t to the projection of p onto the
// segment, clamped to 0..1; a zero-length segment gives t=0 and the distance to a.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b, float& t) {
    float vx = b.x - a.x, vy = b.y - a.y;
    float len2 = vx * vx + vy * vy;
    t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
    t = Clamp01(t);
    float dx = p.x - (a.x + vx * t), dy = p.y - (a.y + vy * t);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Rgb MakeRgb(int r, int g, int b) { return Rgb{r / 255.0f, g / 255.0f, b / 255.0f}; }

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
    // t is not clamped, so values outside 0..1 extrapolate past a or b.
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Brighten(const Rgb& a, float k) { return Rgb{Clamp01(a.r * k), Clamp01(a.g * k), Clamp01(a.b * k)}; }

Paint Flat(const Rgb& c, bool team) {
    Paint p;
    p.colour = c;
    p.team = team;
    return p;
}

Paint Ball(const Rgb& c, bool team, bool gloss) {
    Paint p;
    p.colour = c;
    p.team = team;
    p.shading = ShadeSphere;
    p.gloss = gloss;
    return p;
}

// Composes so that the result's Apply(p) equals o.Apply(this->Apply(p)). The linear part is o's
// 2x2 times this one's, and this translation is passed through o's linear part before o's
// translation is added.
Affine Affine::Then(const Affine& o) const {
    Affine r;
    r.a = o.a * a + o.c * b;
    r.b = o.b * a + o.d * b;
    r.c = o.a * c + o.c * d;
    r.d = o.b * c + o.d * d;
    r.tx = o.a * tx + o.c * ty + o.tx;
    r.ty = o.b * tx + o.d * ty + o.ty;
    return r;
}

Affine Affine::Inverse() const {
    float det = a * d - b * c;
    Affine r;
    // A near-singular transform (|det| < 1e-9) returns the zero scaling, which sends every point
    // to the origin.
    if (std::fabs(det) < 1e-9f) return Affine::Scaling(0, 0);
    float inv = 1.0f / det;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    // The inverse translation is the inverse linear part applied to the negated translation.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

Affine Affine::Translation(float x, float y) {
    Affine r;
    r.tx = x;
    r.ty = y;
    return r;
}

Affine Affine::Rotation(float radians) {
    Affine r;
    r.a = Cos(radians);
    r.b = Sin(radians);
    r.c = -r.b;
    r.d = r.a;
    return r;
}

Affine Affine::Scaling(float sx, float sy) {
    Affine r;
    r.a = sx;
    r.d = sy;
    return r;
}

// The sample buffer is (w*ss) by (h*ss), row-major. The transform stack starts with one identity
// entry, which Pop never removes.
Canvas::Canvas(int w, int h, int supersample)
    : width(w),
      height(h),
      ss(supersample),
      samples(static_cast<size_t>(w * supersample) * h * supersample),
      transforms(1),
      outlineColour{0.06f, 0.05f, 0.08f} {
    // Every sample starts uncovered and black.
    for (Sample& s : samples) s = Sample{0, 0, 0, 0, 0};
}

void Canvas::Push() { transforms.push_back(transforms.back()); }

void Canvas::Pop() {
    // Keeping the base entry means transforms.back() is always valid.
    if (transforms.size() > 1) transforms.pop_back();
}

// Each operation applies before the current transform (like a matrix stack).
void Canvas::Translate(float x, float y) { transforms.back() = Affine::Translation(x, y).Then(transforms.back()); }
void Canvas::Rotate(float radians) { transforms.back() = Affine::Rotation(radians).Then(transforms.back()); }
void Canvas::Scale(float sx, float sy) { transforms.back() = Affine::Scaling(sx, sy).Then(transforms.back()); }

void Canvas::Put(int sx, int sy, const Rgb& c, bool team) {
    // The index assumes sx and sy lie inside the buffer; Fill and Shade clamp their ranges before
    // calling.
    Sample& s = samples[static_cast<size_t>(sy) * width * ss + sx];
    s.r = c.r;
    s.g = c.g;
    s.b = c.b;
    s.covered = 1;
    s.team = team ? 1 : 0;
}

void Canvas::Fill(Vec2 lo, Vec2 hi, float outline, const Inside& distance, const Paint& paint,
                  const std::function<Rgb(Vec2)>& colourAt) {
    // The box grows by the outline width plus one unit, because the rim lies outside the shape (0
    // < d <= outline) and must be scanned too.
    lo.x -= outline + 1;
    lo.y -= outline + 1;
    hi.x += outline + 1;
    hi.y += outline + 1;
    const Affine& m = transforms.back();
    Vec2 corners[4] = {m.Apply({lo.x, lo.y}), m.Apply({hi.x, lo.y}), m.Apply({lo.x, hi.y}), m.Apply({hi.x, hi.y})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // The bottom clip is applied twice: here to the range, and per row below, because ceil can
    // overshoot the clip row.
    if (clipBottom >= 0) maxY = std::min(maxY, clipBottom);
    // Device bounds are scaled by ss into sample indices and clamped to the buffer. With ss=3, a
    // device span of 2.0..5.0 covers samples 6..15.
    int x0 = std::max(0, static_cast<int>(std::floor(minX * ss)));
    int x1 = std::min(width * ss - 1, static_cast<int>(std::ceil(maxX * ss)));
    int y0 = std::max(0, static_cast<int>(std::floor(minY * ss)));
    int y1 = std::min(height * ss - 1, static_cast<int>(std::ceil(maxY * ss)));
    if (x0 > x1 || y0 > y1) return;
    Affine inv = m.Inverse();
    for (int sy = y0; sy <= y1; ++sy) {
        float dy = (sy + 0.5f) / ss;
        if (clipBottom >= 0 && dy > clipBottom) break;
        for (int sx = x0; sx <= x1; ++sx) {
            // Each sample centre, (sx + 0.5) / ss in device space, is mapped back to drawing
            // space, where distance and colourAt are defined.
            Vec2 local = inv.Apply({(sx + 0.5f) / ss, dy});
            float d = distance(local);
            // d <= 0 paints the shape's colour with its team flag. 0 < d <= outline paints the
            // outline colour, never as team; with outline 0 only the inside is painted.
            if (d <= 0)
                Put(sx, sy, colourAt(local), paint.team);
            else if (d <= outline)
                Put(sx, sy, outlineColour, false);
        }
    }
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, const Paint& paint, float outline) {
    if (rx <= 0 || ry <= 0) return;
    auto distance = [=](Vec2 p) {
        float x = p.x - cx, y = p.y - cy;
        // f divided by the length of its gradient estimates the signed distance to the edge. For a
        // circle of radius r this is (d² - r²) / (2d), which is close to d - r near the edge. At
        // the exact centre the gradient vanishes and the point counts as deep inside.
        float f = x * x / (rx * rx) + y * y / (ry * ry) - 1.0f;
        float gx = 2 * x / (rx * rx), gy = 2 * y / (ry * ry);
        float g = std::sqrt(gx * gx + gy * gy);
        return g > 1e-6f ? f / g : -1e6f;
    };
    auto colourAt = [=, &paint](Vec2 p) {
        // Sphere shading uses the offset from the centre, normalised by the radii, as the normal.
        // Vertical shading runs from colour at the top (cy - ry) to colour2 at the bottom.
        if (paint.shading == ShadeSphere) return Lit(paint.colour, paint, (p.x - cx) / rx, (p.y - cy) / ry);
        if (paint.shading == ShadeVertical)
            return Mix(paint.colour, paint.colour2, Clamp01((p.y - cy + ry) / (2 * ry)));
        return paint.colour;
    };
    Fill({cx - rx, cy - ry}, {cx + rx, cy + ry}, outline, distance, paint, colourAt);
}

void Canvas::Capsule(float x0, float y0, float x1, float y1, float r0, float r1, const Paint& paint, float outline) {
    Vec2 a{x0, y0}, b{x1, y1};
    float vx = x1 - x0, vy = y1 - y0;
    float len = std::sqrt(vx * vx + vy * vy);
    // (px, py) is the unit perpendicular to the axis; a zero-length capsule falls back to (0, 1).
    float px = len > 0 ? -vy / len : 0, py = len > 0 ? vx / len : 1;
    auto distance = [=](Vec2 p) {
        float t;
        float d = SegmentDistance(p, a, b, t);
        // Subtracting the radius interpolated at t gives a limb that tapers from r0 to r1.
        return d - (r0 + (r1 - r0) * t);
    };
    auto colourAt = [=, &paint](Vec2 p) {
        if (paint.shading == ShadeFlat) return paint.colour;
        float t;
        SegmentDistance(p, a, b, t);
        float r = r0 + (r1 - r0) * t;
        float cxp = x0 + vx * t, cyp = y0 + vy * t;
        // u is the signed offset across the limb, scaled to -1..1 by the local radius. Lighting it
        // as a normal along the perpendicular shades the limb like a cylinder.
        float u = r > 0 ? ((p.x - cxp) * px + (p.y - cyp) * py) / r : 0;
        u = std::max(-1.0f, std::min(1.0f, u));
        if (paint.shading == ShadeVertical) return Mix(paint.colour, paint.colour2, (u + 1) * 0.5f);
        return Lit(paint.colour, paint, u * px, u * py);
    };
    float r = std::max(r0, r1);
    // The box is padded by the larger of the two radii so both round ends are scanned.
    Fill({std::min(x0, x1) - r, std::min(y0, y1) - r}, {std::max(x0, x1) + r, std::max(y0, y1) + r}, outline, distance,
         paint, colourAt);
}

void Canvas::Polygon(const std::vector<Vec2>& pts, const Paint& paint, float outline) {
    if (pts.size() < 3) return;
    Vec2 lo = pts[0], hi = pts[0];
    for (const Vec2& p : pts) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
    }
    // Builds a signed distance: the sign comes from an even-odd crossing test and the size from
    // the nearest edge. Self-crossing outlines follow the even-odd rule.
    auto distance = [&pts](Vec2 p) {
        bool inside = false;
        float best = 1e9f;
        // j starts at the last point, so the first edge checked is the closing edge from the last
        // point back to the first.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Vec2& a = pts[i];
            const Vec2& b = pts[j];
            if (((a.y > p.y) != (b.y > p.y)) && (p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)) inside = !inside;
            float t;
            best = std::min(best, SegmentDistance(p, a, b, t));
        }
        return inside ? -best : best;
    };
    float h = hi.y - lo.y;
    auto colourAt = [=, &paint](Vec2 p) {
        float t = h > 0 ? (p.y - lo.y) / h : 0;
        if (paint.shading == ShadeVertical) return Mix(paint.colour, paint.colour2, t);
        // The brightness factor is 1 + 0.5 * strength at the top (t=0) and 1 - 0.5 * strength at
        // the bottom.
        if (paint.shading == ShadeSphere) return Brighten(paint.colour, 1.0f + paint.strength * (0.5f - t));
        return paint.colour;
    };
    Fill(lo, hi, outline, distance, paint, colourAt);
}

void Canvas::Box(float x, float y, float w, float h, const Paint& paint, float outline, float radius) {
    float cx = x + w / 2, cy = y + h / 2, hx = w / 2, hy = h / 2;
    // The corner radius is capped at half the shorter side.
    radius = std::min(radius, std::min(hx, hy));
    auto distance = [=](Vec2 p) {
        float qx = std::fabs(p.x - cx) - (hx - radius), qy = std::fabs(p.y - cy) - (hy - radius);
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // Rounded-rectangle distance: q is how far p lies past the inner rectangle on each axis.
        // For Box(0, 0, 10, 10) with radius 0 and p = (12, 5): qx = 2, qy = -5, so ox = 2, oy = 0,
        // and the result is 2 + 0 - 0 = 2.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
    auto colourAt = [=, &paint](Vec2 p) {
        float t = Clamp01((p.y - y) / h);
        if (paint.shading == ShadeVertical) return Mix(paint.colour, paint.colour2, t);
        if (paint.shading == ShadeSphere) {
            // A bevelled block: lighter towards the top left, darker bottom right.
            float u = Clamp01((p.x - x) / w);
            // The factor is 1 + 0.5 * strength at the top-left corner (t = u = 0) and 1 - 0.5 *
            // strength at the bottom-right.
            return Brighten(paint.colour, 1.0f + paint.strength * (0.5f - 0.5f * (t + u)));
        }
        return paint.colour;
    };
    Fill({x, y}, {x + w, y + h}, outline, distance, paint, colourAt);
}

void Canvas::Star(float cx, float cy, float r0, float r1, int points, float rotation, const Paint& paint,
                  float outline) {
    std::vector<Vec2> pts;
    // Makes 2 * points vertices spaced π / points apart, alternating r0 and r1; angle 0 points up,
    // since y uses -cos. points = 4 gives 8 vertices 45° apart.
    for (int i = 0; i < points * 2; ++i) {
        float ang = rotation + static_cast<float>(M_PI) * i / points;
        float r = (i % 2 == 0) ? r0 : r1;
        pts.push_back({cx + Sin(ang) * r, cy - Cos(ang) * r});
    }
    Polygon(pts, paint, outline);
}

// Uses the same scan as Fill, but with no padding or outline. Samples whose drawing-space position
// falls outside the box (possible under rotation) are skipped. Every sample the shader paints gets
// this call's team flag.
void Canvas::Shade(float x0, float y0, float x1, float y1, const std::function<bool(float, float, Rgb&)>& shader,
                   bool team) {
    Rgb out;
    const Affine& m = transforms.back();
    Affine inv = m.Inverse();
    Vec2 corners[4] = {m.Apply({x0, y0}), m.Apply({x1, y0}), m.Apply({x0, y1}), m.Apply({x1, y1})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    int sx0 = std::max(0, static_cast<int>(std::floor(minX * ss)));
    int sx1 = std::min(width * ss - 1, static_cast<int>(std::ceil(maxX * ss)));
    int sy0 = std::max(0, static_cast<int>(std::floor(minY * ss)));
    int sy1 = std::min(height * ss - 1, static_cast<int>(std::ceil(maxY * ss)));
    for (int sy = sy0; sy <= sy1; ++sy) {
        float dy = (sy + 0.5f) / ss;
        if (clipBottom >= 0 && dy > clipBottom) break;
        for (int sx = sx0; sx <= sx1; ++sx) {
            Vec2 p = inv.Apply({(sx + 0.5f) / ss, dy});
            if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) continue;
            if (shader(p.x, p.y, out)) Put(sx, sy, out, team);
        }
    }
}

std::vector<Pixel> Canvas::Resolve() const {
    std::vector<Pixel> out(static_cast<size_t>(width) * height);
    const int n = ss * ss;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // All covered samples, and apart from them the samples of plain paint.
            float r = 0, g = 0, b = 0, pr = 0, pg = 0, pb = 0;
            int covered = 0, team = 0;
            for (int j = 0; j < ss; ++j) {
                const Sample* row = &samples[static_cast<size_t>(y * ss + j) * width * ss + x * ss];
                for (int i = 0; i < ss; ++i) {
                    if (!row[i].covered) continue;
                    r += row[i].r;
                    g += row[i].g;
                    b += row[i].b;
                    ++covered;
                    if (row[i].team) {
                        ++team;
                    } else {
                        pr += row[i].r;
                        pg += row[i].g;
                        pb += row[i].b;
                    }
                }
            }
            Pixel& p = out[static_cast<size_t>(y) * width + x];
            // With ss = 3, n = 9, so a pixel needs 5 covered samples to be painted; otherwise it
            // keeps opaque = false. For the team test, 5 covered with 3 team makes a team pixel
            // averaged over all 5. With 2 team, the pixel is plain and averages its 3 plain
            // samples.
            if (covered * 2 >= n) {
                p.opaque = true;
                p.team = team * 2 > covered;
                if (p.team || team == 0) {
                    p.colour = Rgb{r / covered, g / covered, b / covered};
                } else {
                    // A plain pixel on the edge of the team colour takes only the
                    // plain samples: averaged with the team green it would stay
                    // greenish in the base layer, a green seam on every player
                    // whose colour is not green.
                    const int plain = covered - team;
                    p.colour = Rgb{pr / plain, pg / plain, pb / plain};
                }
            }
        }
    }
    return out;
}

uint8_t Expand5(uint32_t c5) {
    // Computes round(c5 * 255 / 31) from the low five bits; 16 gives 131.6 + 0.5 = 132.1, so 132.
    // volatile makes each step be stored as a float rather than kept at wider precision.
    volatile float f = static_cast<float>(c5 & 31) / 31.0f;
    f = f * 255.0f;
    f = f + 0.5f;
    return static_cast<uint8_t>(static_cast<int>(f));
}

// True when red is below green and either red equals blue, or blue is at most 16 and red at most
// 66.
bool IsTeamColour(uint8_t r, uint8_t g, uint8_t b) { return r < g && (r == b || (b <= 16 && r <= 66)); }

namespace {

// Blue above 220, green below 50, and red and blue with the same top two bits (bits above 63 are
// compared, the low six ignored). r=255, b=255 passes; r=100, b=230 fails.
bool IsSeeThrough(uint8_t r, uint8_t g, uint8_t b) { return b > 220 && g < 50 && (r | 63) == (b | 63); }

// Red goes in bits 10-14, green in 5-9 and blue in 0-4; the top bit stays 0.
uint16_t Pack(int r5, int g5, int b5) { return static_cast<uint16_t>((r5 << 10) | (g5 << 5) | b5); }

int To5(float v) { return std::max(0, std::min(31, static_cast<int>(std::lround(Clamp01(v) * 31.0f)))); }

uint16_t TeamPixel(const Rgb& c) {
    // Green is kept, and red and blue both become the smaller of the two, forced below green so
    // that r == b < g. For example (0.2, 0.8, 0.3) → (6, 25, 9) → Pack(6, 25, 6). Zero green gives
    // black.
    int g5 = To5(c.g), rb = std::min(To5(c.r), To5(c.b));
    if (g5 == 0) return Pack(0, 0, 0);
    if (rb >= g5) rb = g5 - 1;
    return Pack(rb, g5, rb);
}

uint16_t PlainPixel(const Rgb& c) {
    int r5 = To5(c.r), g5 = To5(c.g), b5 = To5(c.b);
    auto bad = [](int r, int g, int b) {
        uint8_t R = Expand5(r), G = Expand5(g), B = Expand5(b);
        return IsTeamColour(R, G, B) || IsSeeThrough(R, G, B);
    };
    // bad checks the decoded 8-bit values, so the test matches how the 16-bit colour reads back.
    if (!bad(r5, g5, b5)) return Pack(r5, g5, b5);
    // The smallest change that leaves both special families.
    for (int step = 1; step <= 9; ++step) {
        for (int dr = -3; dr <= 3; ++dr)
            for (int dg = -3; dg <= 3; ++dg)
                for (int db = -3; db <= 3; ++db) {
                    if (std::abs(dr) + std::abs(dg) + std::abs(db) != step) continue;
                    int r = r5 + dr, g = g5 + dg, b = b5 + db;
                    if (r < 0 || g < 0 || b < 0 || r > 31 || g > 31 || b > 31) continue;
                    if (!bad(r, g, b)) return Pack(r, g, b);
                }
    }
    // An equal-channel grey is never team (red is not below green) and never see-through (green
    // below 50 but blue above 220 cannot both hold).
    return Pack(g5, g5, g5);
}

}  // namespace

Picture16 ToPicture16(const std::vector<Pixel>& pixels, int width, int height, const ToPictureOptions& options) {
    Picture16 pic;
    pic.width = static_cast<uint32_t>(width);
    pic.height = static_cast<uint32_t>(height);
    // Every pixel starts as the key colour, and only opaque pixels are overwritten.
    pic.pixels.assign(static_cast<size_t>(width) * height, kKeyColour);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[static_cast<size_t>(y) * width + x];
            if (p.opaque)
                pic.pixels[static_cast<size_t>(y) * width + x] = p.team ? TeamPixel(p.colour) : PlainPixel(p.colour);
        }
    if (options.autoOutline) {
        const uint16_t rim = PlainPixel(options.outline);
        // Edges are read from the copy, so rim pixels just written do not count as neighbours and
        // the rim stays one pixel wide.
        std::vector<uint16_t> copy = pic.pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (copy[static_cast<size_t>(y) * width + x] != kKeyColour) continue;
                bool edge = (x > 0 && copy[static_cast<size_t>(y) * width + x - 1] != kKeyColour) ||
                            (x + 1 < width && copy[static_cast<size_t>(y) * width + x + 1] != kKeyColour) ||
                            (y > 0 && copy[static_cast<size_t>(y - 1) * width + x] != kKeyColour) ||
                            (y + 1 < height && copy[static_cast<size_t>(y + 1) * width + x] != kKeyColour);
                // A key pixel with any non-key 4-neighbour becomes the rim colour. The rim is made
                // through PlainPixel, so it never lands in the team family.
                if (edge) pic.pixels[static_cast<size_t>(y) * width + x] = rim;
            }
    }
    return pic;
}

std::vector<uint8_t> Picture16ToRgba(const Picture16& picture) {
    std::vector<uint8_t> out(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        uint16_t v = picture.pixels[i];
        uint8_t b = Expand5(v & 31), g = Expand5((v >> 5) & 31), r = Expand5((v >> 10) & 31);
        uint8_t* p = &out[i * 4];
        // A pixel is transparent when its decoded colour is in the see-through family or its raw
        // value equals kKeyColour; all others are opaque with alpha 255.
        if (IsSeeThrough(r, g, b) || v == kKeyColour) {
            p[0] = p[1] = p[2] = p[3] = 0;
        } else {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    }
    return out;
}

}  // namespace FreeData
