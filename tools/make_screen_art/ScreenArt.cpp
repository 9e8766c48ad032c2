/*
 * Paints the menu pictures (logo, highlight, panel, arrows, sparkle, trophies, the draw picture
 * and a darkened arena backdrop) and the program icon at several sizes plus a matching SVG, and
 * writes them as PNG files. Everything is built from Painter shapes. Letters are defined in unit
 * letter space and mapped to pixels through LetterSpace. The same Bomb drawing (ball, cap, fuse
 * and spark) serves the logo, the draw picture and the icon. AllPictures pairs each file with its
 * expected size and render function; WriteAll renders, checks the size and writes them in that
 * order. WriteIcons does the same for the icon sizes.
 */
#include "ScreenArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Painter.h"
#include "game/view/MatchView.h"
#include "tools/make_free_data/DataSet.h"
#include "tools/make_free_data/ExtrasArt.h"
#include "tools/make_free_data/FreeData.h"
#include "tools/make_free_data/WorldArt.h"

namespace ScreenArt {

namespace {

constexpr float kPi = 3.14159265f;

// The logo's palette: hot yellow to flame orange letters with a dark brown rim.
const Colour kInk = Rgb(34, 16, 8);
const Colour kGoldTop = Rgb(255, 246, 150);
const Colour kGoldMid = Rgb(255, 186, 40);
const Colour kGoldLow = Rgb(232, 84, 20);

// Placement of one letter: its top-left corner, its height in pixels and a
// small tilt, so the word looks hand-set rather than typed.
struct LetterPlace {
    float x, y, height, degrees;
};

// Maps a pixel into the letter's own units (height 1, y down) and turns the
// distance back into pixels.
struct LetterSpace {
    LetterPlace at;
    float width;  // in letter units
    // Rotates the pixel by minus the tilt about the letter box's centre, divides by the height,
    // and shifts so the box spans 0..width across and 0..1 down. The box centre therefore maps to
    // (width/2, 0.5). Rotation keeps distances, so a local distance times the height is a distance
    // in pixels.
    void Local(float x, float y, float& lx, float& ly) const {
        const float a = -at.degrees * kPi / 180.0f;
        const float cx = at.x + width * at.height * 0.5f, cy = at.y + at.height * 0.5f;
        const float dx = x - cx, dy = y - cy;
        lx = (dx * std::cos(a) - dy * std::sin(a)) / at.height + width * 0.5f;
        ly = (dx * std::sin(a) + dy * std::cos(a)) / at.height + 0.5f;
    }
};

constexpr float kStroke = 0.27f;  // stroke width of the letters, in letter heights

// max(outer, -inner) is the outer shape with the inner one removed: it is negative only inside
// outer and outside inner.
float Ring(float outer, float inner) { return std::max(outer, -inner); }

// The letters of the word in letter units (height 1); negative inside.
float LetterD(float x, float y) {
    const float w = 0.78f, t = kStroke;
    const float ro[4] = {0.08f, 0.42f, 0.42f, 0.08f};
    const float ri[4] = {0.02f, 0.2f, 0.2f, 0.02f};
    // The D is a rounded box minus a smaller one inset by the stroke width. Its right corners are
    // rounded much more than its left ones.
    return Ring(RoundBox(x, y, 0, 0, w, 1, ro), RoundBox(x, y, t, t, w - t, 1 - t, ri));
}
float LetterE(float x, float y) {
    const float w = 0.66f, t = kStroke, r = 0.07f;
    // The E is the union (min) of a stem slightly wider than the stroke and three bars; the middle
    // bar reaches 0.86 of the width.
    float d = RoundBox(x, y, 0, 0, t + 0.02f, 1, r);
    d = std::min(d, RoundBox(x, y, 0, 0, w, t, r));
    d = std::min(d, RoundBox(x, y, 0, 0.5f - t * 0.45f, w * 0.86f, 0.5f + t * 0.45f, r));
    d = std::min(d, RoundBox(x, y, 0, 1 - t, w, 1, r));
    return d;
}
float LetterT(float x, float y) {
    const float w = 0.74f, t = kStroke, r = 0.07f;
    // The T is a full-width top bar and a stem of 1.1 strokes centred under it.
    return std::min(RoundBox(x, y, 0, 0, w, t, r), RoundBox(x, y, w * 0.5f - t * 0.55f, 0, w * 0.5f + t * 0.55f, 1, r));
}
float LetterN(float x, float y) {
    const float w = 0.8f, t = kStroke, r = 0.07f;
    float d = std::min(RoundBox(x, y, 0, 0, t, 1, r), RoundBox(x, y, w - t, 0, w, 1, r));
    // The diagonal capsule is intersected with the band 0 <= y <= 1, because -min(y, 1-y) is
    // positive outside it. This keeps the round ends from poking above or below the stems.
    const float diag =
        std::max(Segment(x, y, t * 0.5f, t * 0.45f, w - t * 0.5f, 1 - t * 0.45f, t * 0.56f), -std::min(y, 1 - y));
    return std::min(d, diag);
}
float LetterA(float x, float y) {
    const float w = 0.86f, t = kStroke;
    const std::vector<float> outer = {0, 1, w * 0.5f - 0.13f, 0, w * 0.5f + 0.13f, 0, w, 1};
    const std::vector<float> hole = {w * 0.5f, 0.3f, w * 0.5f + 0.09f, 0.56f, w * 0.5f - 0.09f, 0.56f};
    const std::vector<float> notch = {w * 0.5f, 0.78f, w * 0.5f + 0.19f, 1.05f, w * 0.5f - 0.19f, 1.05f};
    // The A is a trapezoid grown by 0.03 to soften its corners. A small triangular counter (also
    // grown slightly before it is cut) and a triangle between the legs are cut out with max(d,
    // -hole).
    float d = Polygon(x, y, outer) - 0.03f;
    d = std::max(d, -(Polygon(x, y, hole) - 0.015f));
    d = std::max(d, -Polygon(x, y, notch));
    (void)t;
    return d;
}
float LetterU(float x, float y) {
    const float w = 0.78f, t = kStroke;
    const float ro[4] = {0.07f, 0.07f, 0.39f, 0.39f};
    const float ri[4] = {0.0f, 0.0f, 0.16f, 0.16f};
    // The inner box starts at y = -0.5, past the top, so the ring is open upwards and forms a U.
    return Ring(RoundBox(x, y, 0, 0, w, 1, ro), RoundBox(x, y, t, -0.5f, w - t, 1 - t, ri));
}

struct LetterShape {
    // A null shape marks the slot where the bomb stands in for a letter.
    float (*shape)(float, float);
    float width;
};

// The glossy gradient fill of a letter, by its local height and the distance to its edge.
Colour LetterFill(float ly, float dPixels) {
    // Vertical gradient: top colour to middle colour over ly 0..0.5, then middle to low colour
    // over 0.5..1.
    Colour c = ly < 0.5f ? Lerp(kGoldTop, kGoldMid, Clamp01(ly / 0.5f))
                         : Lerp(kGoldMid, kGoldLow, Clamp01((ly - 0.5f) / 0.5f));
    // A lighter band across the upper half, like a plastic sheen.
    const float sheen = SmoothStep(0.5f, 0.36f, ly) * SmoothStep(0.02f, 0.14f, ly) * 0.35f;
    // The sheen is at most 35% towards near-white, highest for ly between about 0.14 and 0.36 and
    // fading to zero at 0.02 and 0.5.
    c = Lerp(c, Rgb(255, 255, 235), sheen);
    // Darker just inside the rim: the letters look rounded.
    const float rim = 1.0f - SmoothStep(-7.0f, 0.0f, dPixels) * 0.28f;
    return Scaled(c, rim);
}

// The bomb that stands for the O: a dark glossy ball, its cap, a curved fuse and a spark.
struct Bomb {
    // Centre and radius in pixels; every part of the bomb is placed as a fraction of r.
    float cx, cy, r;
};

float BombBall(const Bomb& b, float x, float y) { return Circle(x, y, b.cx, b.cy, b.r); }

void CapAndFuse(const Bomb& b, float& capX, float& capY, std::vector<float>& fuse) {
    // An angle of -45 degrees points up and right because y grows downwards. The cap centre sits
    // at 0.92 r along it, just inside the ball's edge.
    const float a = (45.0f - 90.0f) * kPi / 180.0f;  // up and to the right
    capX = b.cx + std::cos(a) * b.r * 0.92f;
    capY = b.cy + std::sin(a) * b.r * 0.92f;
    // A quadratic curve from the cap outward, bending up.
    const float p0x = capX + b.r * 0.12f, p0y = capY - b.r * 0.12f;
    const float p1x = p0x + b.r * 0.3f, p1y = p0y - b.r * 0.1f;
    const float p2x = p0x + b.r * 0.22f, p2y = p0y - b.r * 0.6f;
    // Samples a quadratic Bezier at t = 0, 1/12, ..., 1 and appends 13 x,y pairs to fuse. Callers
    // read its last pair as the spark position.
    for (int i = 0; i <= 12; ++i) {
        const float t = i / 12.0f, u = 1.0f - t;
        fuse.push_back(u * u * p0x + 2 * u * t * p1x + t * t * p2x);
        fuse.push_back(u * u * p0y + 2 * u * t * p1y + t * t * p2y);
    }
}

float FuseShape(const std::vector<float>& fuse, float width, float x, float y) {
    float d = 1e9f;
    // The fuse is the union of capsules between consecutive samples: 13 points give 12 segments.
    // With fewer than two points the distance stays 1e9.
    for (size_t i = 0; i + 3 < fuse.size(); i += 2)
        d = std::min(d, Segment(x, y, fuse[i], fuse[i + 1], fuse[i + 2], fuse[i + 3], width));
    return d;
}

float CapShape(const Bomb& b, float capX, float capY, float x, float y) {
    // A short cylinder turned along the bomb's radius.
    const float a = 45.0f * kPi / 180.0f;
    const float dx = x - capX, dy = y - capY;
    const float lx = dx * std::cos(a) + dy * std::sin(a), ly = -dx * std::sin(a) + dy * std::cos(a);
    return RoundBox(lx, ly, -b.r * 0.26f, -b.r * 0.2f, b.r * 0.26f, b.r * 0.2f, b.r * 0.06f);
}

// Draws the whole bomb with a rim of `outline` pixels; the spark glows.
void DrawBomb(Picture& pic, const Bomb& b, float outline, bool withSpark) {
    float capX, capY;
    std::vector<float> fuse;
    CapAndFuse(b, capX, capY, fuse);
    // The fuse is at least 2 pixels thick so it stays visible on small icons.
    const float fuseWidth = std::max(2.0f, b.r * 0.07f);
    // Drawing order matters: fuse, then cap, then ball, so the ball covers the lower part of the
    // cap and the cap covers the fuse's start.
    pic.DrawOutlined([&](float x, float y) { return FuseShape(fuse, fuseWidth, x, y); },
                     [&](float x, float y, float) {
                         // Twisted cord: light and dark bands along its length.
                         const float band = std::sin((x + y) * 0.9f / std::max(1.0f, b.r * 0.04f)) * 0.5f + 0.5f;
                         return Lerp(Rgb(150, 110, 60), Rgb(214, 178, 112), band);
                     },
                     outline * 0.7f, kInk);
    pic.DrawOutlined([&](float x, float y) { return CapShape(b, capX, capY, x, y); },
                     [&](float, float y, float) {
                         const float t = Clamp01((y - (capY - b.r * 0.3f)) / (b.r * 0.6f));
                         return Lerp(Rgb(190, 196, 210), Rgb(90, 96, 112), t);
                     },
                     outline, kInk);
    pic.DrawOutlined([&](float x, float y) { return BombBall(b, x, y); },
                     [&](float x, float y, float) {
                         // Lit from the upper left.
                         const float lx = (x - (b.cx - b.r * 0.35f)) / b.r, ly = (y - (b.cy - b.r * 0.4f)) / b.r;
                         // Brightness falls from 1 at a point up and left of the centre towards 0
                         // at 1.33 r from it. It is squared before mixing, giving a tighter
                         // highlight.
                         const float l = Clamp01(1.0f - std::sqrt(lx * lx + ly * ly) * 0.75f);
                         Colour c = Lerp(Rgb(18, 20, 34), Rgb(78, 88, 128), l * l);
                         // A cool reflected light along the lower right edge.
                         const float ex = (x - b.cx) / b.r, ey = (y - b.cy) / b.r;
                         // Nonzero only near the ball's edge (0.72..0.98 r from the centre) and on
                         // the side facing down and right, where ex*0.6 + ey*0.8 is positive.
                         const float edge =
                             SmoothStep(0.72f, 0.98f, std::sqrt(ex * ex + ey * ey)) * Clamp01(ex * 0.6f + ey * 0.8f);
                         return Lerp(c, Rgb(90, 120, 190), edge * 0.5f);
                     },
                     outline, kInk);
    // The gloss spot.
    pic.Draw(
        [&](float x, float y) {
            // Dividing dx by 1.35 stretches the circle into a horizontal ellipse, 1.35 times wider
            // than tall.
            const float dx = (x - (b.cx - b.r * 0.38f)) / 1.35f, dy = y - (b.cy - b.r * 0.45f);
            return std::sqrt(dx * dx + dy * dy) - b.r * 0.2f;
        },
        [&](float x, float y, float d) {
            (void)x;
            (void)y;
            // Alpha is 0.1 at the edge and rises to 0.85 once the point is 0.15 r inside.
            return Rgb(255, 255, 255, 0.75f * SmoothStep(0.0f, -b.r * 0.15f, d) + 0.1f);
        });
    if (!withSpark) return;
    // The spark sits at the fuse's last sample, the end of the curve.
    const float sx = fuse[fuse.size() - 2], sy = fuse[fuse.size() - 1];
    Mask glow(pic.Width(), pic.Height());
    glow.Add([&](float x, float y) { return Circle(x, y, sx, sy, b.r * 0.22f); });
    // Blur radius grows with the bomb and is at least 1.
    glow.Blur(static_cast<int>(b.r * 0.12f) + 1);
    pic.DrawMask(glow, Rgb(255, 210, 80, 0.9f));
    // An 8-pointed star, 0.36 r to the tips and 0.1 r to the notches, turned 10 degrees.
    const std::vector<float> star = StarPoints(sx, sy, b.r * 0.36f, b.r * 0.1f, 8, 10.0f);
    pic.Draw([&](float x, float y) { return Polygon(x, y, star); },
             [&](float x, float y, float) {
                 const float dx = x - sx, dy = y - sy;
                 return Lerp(Rgb(255, 255, 240), Rgb(255, 170, 30),
                             Clamp01(std::sqrt(dx * dx + dy * dy) / (b.r * 0.34f)));
             });
}

GAME::RgbaImage Finish(const Picture& p) { return p.ToRgba(); }

}  // namespace

GAME::RgbaImage RenderLogo() {
    // Canvas size, checked against the AllPictures entry for logo.png.
    const int W = 1120, H = 360;
    Picture pic(W, H);
    // Letters are 140 pixels tall with a gap of 0.1 letter height between slots.
    const float h = 140.0f, top = 140.0f, gap = 0.1f;
    // Slot 3 has no shape and is taken by the bomb; its 1.12 width gives the ball room.
    const LetterShape letters[8] = {{LetterD, 0.78f}, {LetterE, 0.66f}, {LetterT, 0.74f}, {nullptr, 1.12f},
                                    {LetterN, 0.8f},  {LetterA, 0.86f}, {LetterU, 0.78f}, {LetterT, 0.74f}};
    const float tilt[8] = {-4.0f, 3.0f, -2.5f, 0.0f, 3.5f, -3.0f, 2.5f, -4.0f};
    const float bob[8] = {4.0f, -3.0f, 2.0f, 0.0f, -2.0f, 3.0f, -4.0f, 2.0f};
    float total = 0.0f;
    for (const LetterShape& l : letters) total += l.width;
    total += gap * 7;
    // Centres the row: widths sum to 6.48, plus 7 gaps of 0.1 gives 7.18 letter heights = 1005.2
    // pixels, so the first slot starts at (1120 - 1005.2) / 2 = 57.4.
    float x = (W - total * h) * 0.5f;
    std::vector<LetterSpace> spaces;
    Bomb bomb{0, 0, 0};
    // Must stay the index of the null entry, or letterDistance would call a null shape.
    int bombIndex = 3;
    for (int i = 0; i < 8; ++i) {
        LetterSpace s;
        s.at = {x, top + bob[i], h, tilt[i]};
        s.width = letters[i].width;
        spaces.push_back(s);
        // The bomb is centred in its slot 0.56 h below the top, with radius 0.56 h (78.4 pixels).
        // It ignores that slot's bob and tilt.
        if (!letters[i].shape) bomb = {x + letters[i].width * h * 0.5f, top + h * 0.56f, h * 0.56f};
        x += (letters[i].width + gap) * h;
    }
    const float outline = 9.0f;
    // The local distance is multiplied by h to bring it back to pixels, as LetterSpace keeps
    // distances.
    auto letterDistance = [&](int i, float px, float py) {
        float lx, ly;
        spaces[i].Local(px, py, lx, ly);
        return letters[i].shape(lx, ly) * h;
    };
    // One soft shadow under the whole word.
    Mask shadow(W, H);
    for (int i = 0; i < 8; ++i) {
        if (i == bombIndex) continue;
        // Each shape is grown by the outline width so the shadow also lies under the dark rim.
        shadow.Add([&](float px, float py) { return letterDistance(i, px, py); }, outline);
    }
    shadow.Add([&](float px, float py) { return BombBall(bomb, px, py); }, outline);
    shadow.Blur(6);
    // Black at 70% alpha, moved 8 pixels right and 11 down.
    pic.DrawMask(shadow, Rgb(0, 0, 0, 0.7f), 8, 11);
    for (int i = 0; i < 8; ++i) {
        if (i == bombIndex) continue;
        // The fill recomputes local coordinates so the gradient follows each letter's own tilt and
        // bob.
        pic.DrawOutlined([&](float px, float py) { return letterDistance(i, px, py); },
                         [&](float px, float py, float d) {
                             float lx, ly;
                             spaces[i].Local(px, py, lx, ly);
                             return LetterFill(ly, d);
                         },
                         outline, kInk);
    }
    // The bomb last: its fuse reaches over its neighbour.
    DrawBomb(pic, bomb, outline, true);
    return Finish(pic);
}

GAME::RgbaImage RenderHighlight() {
    // 192 x 96: caps of 48 pixels each side, a plain middle that stretches.
    const int W = 192, H = 96;
    Picture pic(W, H);
    // The rounding and the glow stay inside the caps: x 0..47 and 144..191.
    const float x0 = 8, y0 = 20, x1 = 184, y1 = 76, r = 24;
    Mask glow(W, H);
    // The glow shape is grown by 3 pixels before blurring, so it spreads past the box.
    glow.Add([&](float x, float y) { return RoundBox(x, y, x0, y0, x1, y1, r); }, 3.0f);
    glow.Blur(3);
    pic.DrawMask(glow, Rgb(255, 170, 40, 0.55f));
    pic.Draw([&](float x, float y) { return RoundBox(x, y, x0, y0, x1, y1, r); },
             [&](float, float y, float d) {
                 // Vertical gradient from top to bottom edge, both at 78% alpha.
                 const float t = Clamp01((y - y0) / (y1 - y0));
                 Colour c = Lerp(Rgb(255, 206, 90, 0.78f), Rgb(214, 96, 20, 0.78f), t);
                 // A bright line along the inner top edge and a lit rim.
                 c = Lerp(c, Rgb(255, 244, 200, 0.9f), SmoothStep(y0 + 14.0f, y0 + 3.0f, y) * 0.55f);
                 // A lit band just inside the edge: full for d from -1 to 0, none deeper than -4.
                 c = Lerp(c, Rgb(255, 236, 170, 1.0f), SmoothStep(-4.0f, -1.0f, d) * 0.8f);
                 return c;
             });
    return Finish(pic);
}

GAME::RgbaImage RenderPanel() {
    // 96 x 96: corners of 32 pixels (16 layout units), a plain middle.
    const int W = 96, H = 96;
    Picture pic(W, H);
    // A 3 pixel margin. The fill has three bands by distance: dark translucent inside, gold from
    // about 2.5 to 5 pixels in, dark brown in the last 1.5 pixels.
    const float x0 = 3, y0 = 3, x1 = 93, y1 = 93, r = 22;
    pic.Draw([&](float x, float y) { return RoundBox(x, y, x0, y0, x1, y1, r); },
             [&](float, float, float d) {
                 Colour c = Rgb(16, 20, 36, 0.8f);
                 c = Lerp(c, Rgb(210, 160, 80, 0.95f), SmoothStep(-5.0f, -2.5f, d));
                 c = Lerp(c, Rgb(40, 24, 10, 0.95f), SmoothStep(-1.5f, 0.0f, d));
                 return c;
             });
    return Finish(pic);
}

GAME::RgbaImage RenderArrow(bool right) {
    const int W = 32, H = 48;
    Picture pic(W, H);
    // The triangles mirror each other, with the tip at x 27 or x 5 and the middle at y 24.
    std::vector<float> tri = right ? std::vector<float>{7, 7, 27, 24, 7, 41} : std::vector<float>{25, 7, 5, 24, 25, 41};
    pic.DrawOutlined(
        [&](float x, float y) { return Polygon(x, y, tri) + 1.5f; },
        [&](float, float y, float) { return Lerp(Rgb(255, 230, 140), Rgb(240, 140, 30), Clamp01((y - 8) / 32)); }, 3.0f,
        kInk);
    return Finish(pic);
}

GAME::RgbaImage RenderSparkle() {
    // A four-pointed star with a round glow, white in the middle; the
    // particles tint it and add it to what is below.
    const int W = 64, H = 64;
    Picture pic(W, H);
    Mask glow(W, H);
    // A blurred disc of radius 13 at the centre gives the round glow.
    glow.Add([&](float x, float y) { return Circle(x, y, 32, 32, 13); });
    glow.Blur(5);
    pic.DrawMask(glow, Rgb(255, 255, 255, 0.85f));
    // A faint diagonal cross behind the main one.
    const std::vector<float> small = StarPoints(32, 32, 18, 5, 4, 45);
    pic.Draw([&](float x, float y) { return Polygon(x, y, small); }, Rgb(255, 255, 255, 0.6f));
    const std::vector<float> star = StarPoints(32, 32, 31, 7, 4, 0);
    pic.Draw([&](float x, float y) { return Polygon(x, y, star); },
             [&](float x, float y, float) {
                 const float dx = x - 32, dy = y - 32;
                 // Alpha falls from 1 at the centre to 0.5 at the tips, 31 pixels out.
                 return Rgb(255, 255, 255, 1.0f - 0.5f * Clamp01(std::sqrt(dx * dx + dy * dy) / 31.0f));
             });
    pic.Draw([&](float x, float y) { return Circle(x, y, 32, 32, 7); }, Rgb(255, 255, 255));
    return Finish(pic);
}

namespace {

// A trophy cup in the given colour, 256 x 256, with a burst of rays behind.
GAME::RgbaImage Trophy(const float colour[4], int stars) {
    const int W = 256, H = 256;
    Picture pic(W, H);
    const Colour base{colour[0], colour[1], colour[2], 1.0f};
    // Rays.
    for (int i = 0; i < 12; ++i) {
        // Twelve wedges of 12 degrees, one every 30 degrees, from (128, 112) out to 130 pixels.
        const float a0 = (i * 30.0f - 6.0f) * kPi / 180.0f, a1 = (i * 30.0f + 6.0f) * kPi / 180.0f;
        const std::vector<float> ray = {128,
                                        112,
                                        128 + std::cos(a0) * 130,
                                        112 + std::sin(a0) * 130,
                                        128 + std::cos(a1) * 130,
                                        112 + std::sin(a1) * 130};
        pic.Draw([&](float x, float y) { return Polygon(x, y, ray); },
                 [&](float x, float y, float) {
                     const float dx = x - 128, dy = y - 112;
                     // Alpha falls from 0.45 at the centre to 0 at 128 pixels.
                     return Rgb(255, 236, 160, 0.45f * (1.0f - Clamp01(std::sqrt(dx * dx + dy * dy) / 128.0f)));
                 });
    }
    const float outline = 5.0f;
    // The light that shades the metal: bright on the left, darker to the right.
    auto metal = [&](float x, float y) {
        // t runs from 0 at x = 70 to 1 at x = 190: lighter at the left, the pure colour in the
        // middle and 55% of it at the right. y is unused.
        const float t = Clamp01((x - 70.0f) / 120.0f);
        Colour lit = Lerp(Lerp(base, Rgb(255, 255, 255), 0.55f), base, SmoothStep(0.0f, 0.45f, t));
        lit = Lerp(lit, Scaled(base, 0.55f), SmoothStep(0.45f, 1.0f, t));
        (void)y;
        return lit;
    };
    // Handles behind the cup.
    for (int side = -1; side <= 1; side += 2) {
        // Two rings of outer radius 26 and inner 14 at x 66 and 190, drawn before the cup so the
        // bowl covers their inner halves.
        const float cx = 128 + side * 62.0f;
        pic.DrawOutlined([&](float x, float y) { return Ring(Circle(x, y, cx, 92, 26), Circle(x, y, cx, 92, 14)); },
                         [&](float x, float y, float) { return metal(x, y); }, outline, kInk);
    }
    // Base, stem and cup.
    pic.DrawOutlined(
        [&](float x, float y) { return RoundBox(x, y, 78, 206, 178, 236, 6); },
        [&](float, float y, float) { return Lerp(Rgb(110, 66, 36), Rgb(62, 34, 18), Clamp01((y - 206) / 30)); },
        outline, kInk);
    pic.DrawOutlined(
        [&](float x, float y) {
            // A trapezoid widening from 32 pixels at y 150 to 48 at 208, so its foot reaches a
            // little into the base below.
            const std::vector<float> stem = {112, 150, 144, 150, 152, 208, 104, 208};
            return Polygon(x, y, stem);
        },
        [&](float x, float y, float) { return metal(x, y); }, outline, kInk);
    pic.DrawOutlined(
        [&](float x, float y) {
            // A bowl: a wide box rounded strongly at the bottom.
            const float r[4] = {6, 6, 54, 54};
            return RoundBox(x, y, 74, 50, 182, 158, r);
        },
        [&](float x, float y, float) { return metal(x, y); }, outline, kInk);
    // The rim's lit edge.
    pic.Draw([&](float x, float y) { return RoundBox(x, y, 78, 52, 178, 60, 3); }, Rgb(255, 255, 255, 0.55f));
    // Stars on the cup: one for a player, two for a team.
    for (int s = 0; s < stars; ++s) {
        // One star: centred at x 128 with radius 30. Two: at x 106 and 150 with radius 20.
        const float cx = stars == 1 ? 128.0f : 106.0f + s * 44.0f, r = stars == 1 ? 30.0f : 20.0f;
        const std::vector<float> star = StarPoints(cx, 104, r, r * 0.45f, 5, 0);
        pic.DrawOutlined(
            [&](float x, float y) { return Polygon(x, y, star); },
            [&](float, float y, float) { return Lerp(Rgb(255, 250, 200), Rgb(255, 190, 40), Clamp01((y - 80) / 50)); },
            3.0f, kInk);
    }
    return Finish(pic);
}

}  // namespace

GAME::RgbaImage RenderVictory(int slot) {
    float c[4];
    // Trophy reads only the first three components and sets alpha to 1.
    GAME::MatchView::SlotColour(slot, c);
    return Trophy(c, 1);
}

GAME::RgbaImage RenderTeamVictory(int team) {
    float c[4];
    GAME::MatchView::TeamColour(team, c);
    return Trophy(c, 2);
}

GAME::RgbaImage RenderDraw() {
    // Two bombs face to face with a flash between them: nobody won.
    const int W = 256, H = 256;
    Picture pic(W, H);
    // The glow goes first, behind both bombs and the flash.
    Mask glow(W, H);
    glow.Add([&](float x, float y) { return Circle(x, y, 128, 132, 30); });
    glow.Blur(10);
    pic.DrawMask(glow, Rgb(255, 220, 120, 0.8f));
    // The bombs are 112 pixels apart with radius 50, leaving a gap around x 128 for the flash.
    DrawBomb(pic, {72, 150, 50}, 5.0f, true);
    DrawBomb(pic, {184, 150, 50}, 5.0f, true);
    // A 7-pointed flash at the glow's centre, drawn last so it covers the bombs' edges.
    const std::vector<float> flash = StarPoints(128, 132, 34, 12, 7, 8);
    pic.DrawOutlined([&](float x, float y) { return Polygon(x, y, flash); },
                     [&](float x, float y, float) {
                         const float dx = x - 128, dy = y - 132;
                         return Lerp(Rgb(255, 255, 230), Rgb(255, 150, 30), Clamp01(std::sqrt(dx * dx + dy * dy) / 34));
                     },
                     3.0f, kInk);
    return Finish(pic);
}

namespace {

// Copies an RGBA picture over the painter at x, y (straight alpha, "over").
void Stamp(Picture& pic, const std::vector<uint8_t>& rgba, int w, int h, int x, int y) {
    // The source is straight RGBA. Fully transparent texels are skipped; the others go through
    // Blend with their alpha as the colour's alpha.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const uint8_t* p = &rgba[(static_cast<size_t>(j) * w + i) * 4];
            if (p[3] == 0) continue;
            pic.Blend(x + i, y + j, Rgb(p[0], p[1], p[2], p[3] / 255.0f), 1.0f);
        }
}

const FreeData::Picture16* FindFrame(const std::vector<FreeData::ContainerPlan>& plans, const char* name) {
    // Returns the first frame whose name matches, searching the plans in order. The pointer is
    // into plans, so plans must outlive its use; nullptr when no frame has that name.
    for (const FreeData::ContainerPlan& p : plans)
        for (const FreeData::AniFrame& f : p.frames)
            if (f.name == name) return &f.picture;
    return nullptr;
}

void StampCell(Picture& pic, const FreeData::Picture16* frame, int column, int row) {
    if (!frame) return;
    const std::vector<uint8_t> rgba = FreeData::Picture16ToRgba(*frame);
    const int w = static_cast<int>(frame->width), h = static_cast<int>(frame->height);
    // The game's arena: cell (c, r) at (40 c - 60, 36 r - 4); sprites centred on the cell.
    const int cx = column * 40 - 60 + 20, cy = row * 36 - 4 + 18;
    Stamp(pic, rgba, w, h, cx - w / 2, cy - h / 2);
}

}  // namespace

GAME::RgbaImage RenderBackdrop() {
    // A quiet moment of a match in the grassy world: blocks, bricks, a few
    // extras, two bombs and a burning cross, then darkened for the menus.
    const int world = 0;
    Picture scene(640, 480);
    // The background is copied in with Put, which overwrites, so the scene starts fully opaque.
    const FreeData::RgbImage bg = FreeData::RenderBackground(world);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = &bg.rgb[(static_cast<size_t>(y) * bg.width + x) * 3];
            const uint8_t px[4] = {p[0], p[1], p[2], 255};
            scene.Put(x, y, px);
        }
    std::vector<FreeData::ContainerPlan> plans;
    FreeData::AddWorldContainers(plans);
    FreeData::AddBombFlameContainers(plans);
    char name[32];
    // The world number is written as two digits into the frame name.
    std::snprintf(name, sizeof name, "SOLID%02d.TGA", world);
    const FreeData::Picture16* solid = FindFrame(plans, name);
    std::snprintf(name, sizeof name, "BRICK%02d.TGA", world);
    const FreeData::Picture16* brick = FindFrame(plans, name);
    // The score band at the top becomes more wall.
    for (int c = 1; c <= 17; ++c) StampCell(scene, solid, c, 1);
    for (int c = 1; c <= 17; ++c) StampCell(scene, solid, c, 0);
    // Inner cells (i, j), i 0..14, j 0..10; blocks where both are odd.
    uint32_t seed = 20261213u;
    auto next = [&seed]() {
        // A linear congruential step; only the upper 16 bits are returned.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    // One entry per inner cell, row-major: index j * 15 + i.
    std::vector<int> kind(15 * 11, 0);  // 0 floor, 1 block, 2 brick
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 15; ++i) {
            int& k = kind[j * 15 + i];
            // Pillars stand where i and j are both odd. Only the other cells call next(), so
            // changing this order changes the whole brick layout.
            if (i % 2 == 1 && j % 2 == 1)
                k = 1;
            else if (next() % 100 < 48)
                k = 2;
        }
    // Keep the corners and a cross in the middle open, where the action is.
    const int open[][2] = {{0, 0},  {1, 0}, {0, 1},   {14, 0},  {13, 0}, {14, 1}, {0, 10},
                           {1, 10}, {0, 9}, {14, 10}, {13, 10}, {14, 9}, {7, 5},  {6, 5},
                           {8, 5},  {5, 5}, {9, 5},   {7, 4},   {7, 6},  {7, 3},  {7, 7}};
    // Opening also clears pillars on the list, such as (7, 5), (5, 5), (9, 5), (7, 3) and (7, 7).
    for (const auto& o : open) kind[o[1] * 15 + o[0]] = 0;
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 15; ++i) {
            const int k = kind[j * 15 + i];
            // Inner cell (i, j) is arena column i + 2, row j + 2.
            if (k == 1) StampCell(scene, solid, i + 2, j + 2);
            if (k == 2) StampCell(scene, brick, i + 2, j + 2);
        }
    // Extras lying about.
    const int extras[][3] = {{2, 0, FreeData::IconFlame},
                             {12, 2, FreeData::IconBomb},
                             {3, 8, FreeData::IconKick},
                             {11, 9, FreeData::IconSkate},
                             {9, 2, FreeData::IconGold}};
    for (const auto& e : extras) {
        kind[e[1] * 15 + e[0]] = 0;
        // The icon is a local copy; StampCell only uses it during the call.
        const FreeData::Picture16 icon = FreeData::RenderExtraSprite(e[2]);
        StampCell(scene, &icon, e[0] + 2, e[1] + 2);
    }
    // A burning cross in the middle and two bombs ticking in the corners.
    StampCell(scene, FindFrame(plans, "FLCEN02.TGA"), 9, 7);
    StampCell(scene, FindFrame(plans, "FLMIDW02.TGA"), 8, 7);
    StampCell(scene, FindFrame(plans, "FLENDW02.TGA"), 7, 7);
    StampCell(scene, FindFrame(plans, "FLMIDE02.TGA"), 10, 7);
    StampCell(scene, FindFrame(plans, "FLENDE02.TGA"), 11, 7);
    StampCell(scene, FindFrame(plans, "FLMIDN02.TGA"), 9, 6);
    StampCell(scene, FindFrame(plans, "FLENDN02.TGA"), 9, 5);
    StampCell(scene, FindFrame(plans, "FLMIDS02.TGA"), 9, 8);
    StampCell(scene, FindFrame(plans, "FLENDS02.TGA"), 9, 9);
    // The first two bombs sit on opened corner cells: inner (1, 0) and (14, 10).
    StampCell(scene, FindFrame(plans, "BOMB00.TGA"), 3, 2);
    StampCell(scene, FindFrame(plans, "BOMB03.TGA"), 16, 12);
    StampCell(scene, FindFrame(plans, "BOMB05.TGA"), 13, 4);

    // Enlarge by a tenth (bilinear), a little out of focus, darken, cool the
    // colours a little and add a vignette: the menus' texts stand out in front of it.
    GAME::RgbaImage src = scene.ToRgba();
    {
        // A 3x3 box blur of the colour channels, rounded with +4, read from a copy so results do
        // not feed back. The outermost pixels and alpha are left as they are.
        const GAME::RgbaImage sharp = src;
        for (int y = 1; y < 479; ++y)
            for (int x = 1; x < 639; ++x)
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i)
                            sum += sharp.pixels[(static_cast<size_t>(y + j) * 640 + (x + i)) * 4 + k];
                    src.pixels[(static_cast<size_t>(y) * 640 + x) * 4 + k] = static_cast<uint8_t>((sum + 4) / 9);
                }
    }
    const int W = 704, H = 528;
    Picture out(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Maps pixel centres onto the source: the scale is 640/704 = 10/11, and x = 0 gives sx
            // of about -0.045, which clamps to ix 0 with fx 0.
            const float sx = (x + 0.5f) * 640.0f / W - 0.5f, sy = (y + 0.5f) * 480.0f / H - 0.5f;
            // ix stops at 638 and iy at 478 so that ix + 1 and iy + 1 stay inside the source.
            const int ix = std::max(0, std::min(638, static_cast<int>(std::floor(sx))));
            const int iy = std::max(0, std::min(478, static_cast<int>(std::floor(sy))));
            const float fx = Clamp01(sx - ix), fy = Clamp01(sy - iy);
            float c[3];
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int xx, int yy) {
                    return src.pixels[(static_cast<size_t>(yy) * 640 + xx) * 4 + k] / 255.0f;
                };
                const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx;
                const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx;
                c[k] = top + (bottom - top) * fy;
            }
            // Luma-weighted grey, mixed in at 25% below to take some of the colour out.
            const float grey = c[0] * 0.3f + c[1] * 0.59f + c[2] * 0.11f;
            const float dx = (x - W * 0.5f) / (W * 0.5f), dy = (y - H * 0.5f) / (H * 0.5f);
            // The vignette is 1 at the centre and 0.55 from (dx² + dy²) * 0.7 >= 1 on, which
            // includes the corners. dim is then 0.38 at the centre and about 0.21 at the corners.
            const float vignette = 1.0f - 0.45f * Clamp01((dx * dx + dy * dy) * 0.7f);
            const float dim = 0.38f * vignette;
            // Red and green are scaled down a little and blue up, plus a small blue lift, cooling
            // the picture.
            Colour o{(c[0] * 0.75f + grey * 0.25f) * dim * 0.92f, (c[1] * 0.75f + grey * 0.25f) * dim * 0.95f,
                     (c[2] * 0.75f + grey * 0.25f) * dim * 1.12f + 0.015f, 1.0f};
            // Full coverage at alpha 1 over a transparent pixel stores exactly the computed
            // colour.
            out.Blend(x, y, o, 1.0f);
        }
    return Finish(out);
}

// --- The program's icon ---------------------------------------------------

namespace {

// Proportions shared by the pictures and the scalable version (fractions of the side).
constexpr float kIconInset = 0.04f;  // margin around the tile
constexpr float kIconCorner = 0.2f;  // corner radius of the tile
// The bomb sits a little left of and below the tile's centre.
constexpr float kIconBombX = 0.45f, kIconBombY = 0.58f, kIconBombR = 0.29f;

}  // namespace

const std::vector<int>& IconSizes() {
    // Both WriteIcons and the size loop take their sizes from this list.
    static const std::vector<int> sizes = {48, 64, 128, 256};
    return sizes;
}

GAME::RgbaImage RenderIcon(int size) {
    const float s = static_cast<float>(size);
    Picture pic(size, size);
    // The tile is square, inset on every side. At size 48 the inset is 1.92 pixels and the outline
    // 1.2.
    const float x0 = s * kIconInset, x1 = s - s * kIconInset;
    const float outline = std::max(1.0f, s * 0.025f);
    auto tile = [&](float x, float y) { return RoundBox(x, y, x0, x0, x1, x1, s * kIconCorner); };
    // A flame-coloured tile, lighter towards the upper left where the light comes from.
    pic.DrawOutlined(
        tile,
        [&](float x, float y, float) {
            // A diagonal gradient mostly downwards, with x weighted 0.35. t runs 0..1 across the
            // tile from the upper left.
            const float t = Clamp01(((x - x0) * 0.35f + (y - x0)) / ((x1 - x0) * 1.35f));
            return t < 0.5f ? Lerp(kGoldTop, kGoldMid, t / 0.5f) : Lerp(kGoldMid, kGoldLow, (t - 0.5f) / 0.5f);
        },
        outline, kInk);
    // A soft shadow under the bomb so it stands off the tile.
    const Bomb bomb{s * kIconBombX, s * kIconBombY, s * kIconBombR};
    Mask shadow(size, size);
    shadow.Add([&](float x, float y) { return BombBall(bomb, x, y); }, outline);
    // Blur radius and drop are both size / 40, at least 1: 6 pixels at 256.
    shadow.Blur(std::max(1, size / 40));
    const int drop = std::max(1, size / 40);
    pic.DrawMask(shadow, Rgb(60, 20, 0, 0.45f), drop, drop);
    DrawBomb(pic, bomb, outline, true);
    return Finish(pic);
}

std::string IconSvg() {
    // The same picture as a vector drawing on a 256 unit square.
    const float S = 256.0f;
    // Built from the same constants and CapAndFuse as RenderIcon at 256, so the fuse, cap and
    // spark land where they do in the largest picture.
    const float x0 = S * kIconInset, w = S - 2 * x0;
    const float cx = S * kIconBombX, cy = S * kIconBombY, r = S * kIconBombR;
    const Bomb b{cx, cy, r};
    float capX, capY;
    std::vector<float> fuse;
    CapAndFuse(b, capX, capY, fuse);
    const float sx = fuse[fuse.size() - 2], sy = fuse[fuse.size() - 1];
    const std::vector<float> star = StarPoints(sx, sy, r * 0.36f, r * 0.1f, 8, 10.0f);
    std::string out;
    char line[512];
    // Every format below is a literal of this function.
    auto add = [&](const char* format, auto... values) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // Each piece must fit in line's 512 bytes; snprintf cuts off anything longer.
        std::snprintf(line, sizeof line, format, values...);
#pragma GCC diagnostic pop
        out += line;
    };
    add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n");
    add("  <defs>\n"
        "    <linearGradient id=\"tile\" x1=\"0.2\" y1=\"0\" x2=\"0.6\" y2=\"1\">\n"
        "      <stop offset=\"0\" stop-color=\"#fff696\"/><stop offset=\"0.5\" stop-color=\"#ffba28\"/>"
        "<stop offset=\"1\" stop-color=\"#e85414\"/>\n"
        "    </linearGradient>\n"
        "    <radialGradient id=\"ball\" cx=\"0.32\" cy=\"0.3\" r=\"0.75\">\n"
        "      <stop offset=\"0\" stop-color=\"#3c4468\"/><stop offset=\"1\" stop-color=\"#121422\"/>\n"
        "    </radialGradient>\n"
        "  </defs>\n");
    // 6.4 is the raster outline at 256 (0.025 * 256). Growing the rect by half of it (3.2) puts
    // the stroke's inner edge on the tile edge: x = 10.24 - 3.2 = 7.04, width 235.52 + 6.4 =
    // 241.92.
    add("  <rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" rx=\"%.2f\" fill=\"url(#tile)\" "
        "stroke=\"#221008\" stroke-width=\"%.2f\"/>\n",
        x0 - 3.2f, x0 - 3.2f, w + 6.4f, w + 6.4f, S * kIconCorner + 3.2f, 6.4f);
    // fuse[0] is the Bezier start, and adding (0.3 r, -0.1 r) gives its control point, so this is
    // the same curve ending at the spark. The dark stroke is 9 wider than the light one drawn over
    // it, leaving 4.5 of rim on each side.
    add("  <path d=\"M%.2f %.2f Q%.2f %.2f %.2f %.2f\" fill=\"none\" stroke=\"#221008\" stroke-width=\"%.2f\" "
        "stroke-linecap=\"round\"/>\n",
        fuse[0], fuse[1], fuse[0] + r * 0.3f, fuse[1] - r * 0.1f, sx, sy, r * 0.14f + 9.0f);
    add("  <path d=\"M%.2f %.2f Q%.2f %.2f %.2f %.2f\" fill=\"none\" stroke=\"#d6b270\" stroke-width=\"%.2f\" "
        "stroke-linecap=\"round\"/>\n",
        fuse[0], fuse[1], fuse[0] + r * 0.3f, fuse[1] - r * 0.1f, sx, sy, r * 0.14f);
    // The cap rect is centred on the cap point and rotated 45 degrees about it, like CapShape.
    add("  <rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" rx=\"%.2f\" fill=\"#a0a6b4\" stroke=\"#221008\" "
        "stroke-width=\"6.4\" transform=\"rotate(45 %.2f %.2f)\"/>\n",
        capX - r * 0.26f, capY - r * 0.2f, r * 0.52f, r * 0.4f, r * 0.06f, capX, capY);
    // Strokes are centred on the edge; the pictures' outlines lie outside it.
    add("  <circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"url(#ball)\" stroke=\"#221008\" stroke-width=\"6.4\"/>\n",
        cx, cy, r + 3.2f);
    // rx is 1.35 times ry, matching the stretched gloss spot in DrawBomb.
    add("  <ellipse cx=\"%.2f\" cy=\"%.2f\" rx=\"%.2f\" ry=\"%.2f\" fill=\"#ffffff\" fill-opacity=\"0.7\"/>\n",
        cx - r * 0.38f, cy - r * 0.45f, r * 0.2f * 1.35f, r * 0.2f);
    add("  <circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"#ffd250\" fill-opacity=\"0.6\"/>\n", sx, sy, r * 0.24f);
    out += "  <polygon fill=\"#fff4c0\" stroke=\"#ffaa1e\" stroke-width=\"2\" points=\"";
    // The first pair has no leading space, giving a space-separated list of x,y points.
    for (size_t i = 0; i + 1 < star.size(); i += 2) add(i ? " %.2f,%.2f" : "%.2f,%.2f", star[i], star[i + 1]);
    out += "\"/>\n</svg>\n";
    return out;
}

bool WriteIcons(const std::string& folder, const std::string& name, std::string& error) {
    // The name becomes a file name inside the theme's folders, nothing more.
    if (name.empty() || name[0] == '.' || name.find_first_of("/\\") != std::string::npos) {
        error = "the icon name '" + name + "' is not a plain file name";
        return false;
    }
    for (int size : IconSizes()) {
        // For example, size 48 writes folder/48x48/apps/<name>.png.
        const std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        const std::string path = dir + "/" + name + ".png";
        if (!FreeData::MakeFolders(dir)) {
            error = "cannot create " + dir;
            return false;
        }
        if (!GAME::WritePng(path.c_str(), RenderIcon(size), 9, true)) {
            error = "cannot write " + path;
            return false;
        }
    }
    const std::string dir = folder + "/scalable/apps";
    const std::string path = dir + "/" + name + ".svg";
    const std::string svg = IconSvg();
    // f stays null if the folder cannot be made. A failing fwrite or fclose both count as a
    // failure.
    FILE* f = FreeData::MakeFolders(dir) ? std::fopen(path.c_str(), "wb") : nullptr;
    bool ok = f && std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) error = "cannot write " + path;
    return ok;
}

const std::vector<ArtPicture>& AllPictures() {
    // Each entry is the file name, the expected width and height, and the render function.
    static const std::vector<ArtPicture> all = {
        {"logo.png", 1120, 360, RenderLogo},
        {"highlight.png", 192, 96, RenderHighlight},
        {"panel.png", 96, 96, RenderPanel},
        {"arrow_left.png", 32, 48, [] { return RenderArrow(false); }},
        {"arrow_right.png", 32, 48, [] { return RenderArrow(true); }},
        {"sparkle.png", 64, 64, RenderSparkle},
        {"victory0.png", 256, 256, [] { return RenderVictory(0); }},
        {"victory1.png", 256, 256, [] { return RenderVictory(1); }},
        {"victory2.png", 256, 256, [] { return RenderVictory(2); }},
        {"victory3.png", 256, 256, [] { return RenderVictory(3); }},
        {"victory4.png", 256, 256, [] { return RenderVictory(4); }},
        {"victory5.png", 256, 256, [] { return RenderVictory(5); }},
        {"victory6.png", 256, 256, [] { return RenderVictory(6); }},
        {"victory7.png", 256, 256, [] { return RenderVictory(7); }},
        {"victory8.png", 256, 256, [] { return RenderVictory(8); }},
        {"victory9.png", 256, 256, [] { return RenderVictory(9); }},
        {"team0.png", 256, 256, [] { return RenderTeamVictory(0); }},
        {"team1.png", 256, 256, [] { return RenderTeamVictory(1); }},
        {"drawtex.png", 256, 256, RenderDraw},
        {"backdrop.png", 704, 528, RenderBackdrop},
    };
    return all;
}

bool WriteAll(const std::string& folder, std::string& error) {
    if (!FreeData::MakeFolders(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    for (const ArtPicture& a : AllPictures()) {
        const GAME::RgbaImage img = a.render();
        const std::string path = folder + "/" + a.file;
        // The size check runs before writing, so a wrongly sized picture is never written. The
        // first failure stops the loop; files already written stay.
        if (static_cast<int>(img.width) != a.width || static_cast<int>(img.height) != a.height) {
            error = std::string("wrong size of ") + a.file;
            return false;
        }
        if (!GAME::WritePng(path.c_str(), img, 9, true)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace ScreenArt
