// The extras lying on the floor (cell-sized tiles with an icon), the four
// floor specials, and the larger extras pictures of the information screen.
#include "ExtrasArt.h"
#include "DetMath.h"

#include <cmath>

#include "PlayerArt.h"

namespace FreeData {

namespace {

// Single-precision pi for the angle loops in this file.
const float kPi = 3.14159265f;

// A rounded tile with a dark rim. Its corners are left see-through; the
// reader fills every see-through pixel of the Spooge extra with opaque black,
// so there they join the dark rim and the tile keeps the shape of the others.
void Tile(Canvas& cv, const Rgb& top, const Rgb& bottom) {
    // A rounded box with a vertical gradient from top to bottom, inset half a pixel in the 40 x 36
    // cell; two strokes mixed 45 percent towards white run along its top and left edges as light.
    Paint frame;
    frame.colour = top;
    frame.colour2 = bottom;
    frame.shading = ShadeVertical;
    cv.Box(0.5f, 0.5f, 39.0f, 35.0f, frame, 0.8f, 3.5f);
    Paint light = Flat(Mix(top, Rgb{1, 1, 1}, 0.45f));
    cv.Capsule(4.0f, 3.0f, 35.0f, 3.0f, 0.7f, 0.7f, light, 0);
    cv.Capsule(2.8f, 4.5f, 2.8f, 30.0f, 0.7f, 0.7f, light, 0);
}

void FlameIcon(Canvas& cv, float cx, float cy, float s, const Rgb& outer, const Rgb& middle, const Rgb& inner) {
    // Each drop is a half circle for the round bottom (angles 0 to pi, where Sin is positive and y
    // grows downward) topped by four tip points. ordered starts at the right end of the arc, takes
    // the tip points from right to left, then walks the arc back from its left end, so the outline
    // goes round once without crossing itself.
    auto drop = [&](float w, float h, const Rgb& c, float out) {
        std::vector<Vec2> pts;
        for (int k = 0; k <= 20; ++k) {
            float a = kPi * k / 20;
            pts.push_back({cx + Cos(a) * w * s, cy + Sin(a) * w * s});
        }
        pts.push_back({cx - w * s * 0.6f, cy - h * s * 0.55f});
        pts.push_back({cx - w * s * 0.15f, cy - h * s * 0.3f});
        pts.push_back({cx + w * s * 0.1f, cy - h * s});
        pts.push_back({cx + w * s * 0.55f, cy - h * s * 0.45f});
        // Counter-clockwise order is not needed: the fill uses even-odd crossing.
        std::vector<Vec2> ordered;
        ordered.push_back(pts[0]);
        for (size_t k = pts.size() - 1; k > 20; --k) ordered.push_back(pts[k]);
        for (int k = 20; k >= 1; --k) ordered.push_back(pts[k]);
        cv.Polygon(ordered, Flat(c), out);
    };
    // Three nested drops, largest first, so middle and inner colours sit inside it; only the outer
    // one passes a nonzero final argument.
    drop(8.5f, 19.0f, outer, 0.9f);
    drop(6.0f, 13.0f, middle, 0);
    drop(3.5f, 7.5f, inner, 0);
}

void Skull(Canvas& cv, float cx, float cy, float s, const Rgb& eyes) {
    Paint bone = Ball(MakeRgb(245, 245, 230));
    bone.strength = 0.3f;
    // Jaw box first so the round cranium overlaps its top; s scales every measure, and the eye
    // holes take the given colour.
    cv.Box(cx - 5.0f * s, cy + 3.0f * s, 10.0f * s, 5.5f * s, bone, 0.9f, 1.5f * s);
    cv.Ellipse(cx, cy - 1.0f * s, 9.0f * s, 8.5f * s, bone, 0.9f);
    Paint hole = Flat(eyes);
    cv.Ellipse(cx - 3.5f * s, cy + 0.0f * s, 2.6f * s, 2.9f * s, hole, 0);
    cv.Ellipse(cx + 3.5f * s, cy + 0.0f * s, 2.6f * s, 2.9f * s, hole, 0);
    cv.Polygon({{cx, cy + 2.8f * s}, {cx - 1.4f * s, cy + 5.0f * s}, {cx + 1.4f * s, cy + 5.0f * s}},
               Flat(MakeRgb(40, 30, 40)), 0);
    for (int k = -1; k <= 1; ++k)
        cv.Capsule(cx + k * 2.4f * s, cy + 6.5f * s, cx + k * 2.4f * s, cy + 8.0f * s, 0.4f, 0.4f,
                   Flat(MakeRgb(60, 50, 60)), 0);
}

void Boot(Canvas& cv, float cx, float cy, bool skate) {
    // skate picks a red boot with three yellow wheels under the sole; otherwise a brown boot with
    // three white motion lines on its right, which the kick icon mirrors.
    Paint leather = Ball(skate ? MakeRgb(230, 60, 60) : MakeRgb(150, 80, 45));
    cv.Box(cx - 3.0f, cy - 11.0f, 8.0f, 12.0f, leather, 0.9f, 2.0f);
    cv.Ellipse(cx - 2.0f, cy + 1.5f, 10.0f, 4.5f, leather, 0.9f);
    cv.Box(cx - 12.0f, cy + 3.5f, 20.0f, 2.5f, Flat(MakeRgb(50, 40, 36)), 0.7f, 1.0f);
    if (skate) {
        for (int k = 0; k < 3; ++k) cv.Circle(cx - 9.0f + 7.5f * k, cy + 8.0f, 2.6f, Ball(MakeRgb(255, 220, 70)), 0.8f);
    } else {
        Paint line = Flat(MakeRgb(255, 255, 255));
        for (int k = 0; k < 3; ++k)
            cv.Capsule(cx + 9.0f, cy - 6.0f + 4.0f * k, cx + 14.0f, cy - 7.0f + 4.0f * k, 0.7f, 0.7f, line, 0);
    }
}

void Glove(Canvas& cv, float cx, float cy, const Rgb& colour, bool open) {
    Paint g = Ball(colour, false, true);
    if (open) {
        cv.Ellipse(cx, cy + 2.0f, 8.0f, 7.0f, g, 0.9f);
        // Four fingers fan out by (k - 1.5) * 0.8; the outer fingertips end 1.5 pixels lower than
        // the inner two.
        for (int k = 0; k < 4; ++k) {
            float x = cx - 5.5f + 3.6f * k;
            cv.Capsule(x, cy - 2.0f, x + (k - 1.5f) * 0.8f, cy - 10.0f + std::fabs(k - 1.5f) * 1.5f, 1.7f, 1.6f, g,
                       0.8f);
        }
        cv.Capsule(cx + 7.0f, cy + 3.0f, cx + 11.5f, cy - 3.0f, 1.8f, 1.6f, g, 0.8f);
        cv.Box(cx - 6.0f, cy + 8.0f, 12.0f, 4.0f, Flat(MakeRgb(220, 220, 210)), 0.8f, 1.0f);
    } else {
        // Closed: a cuff on the left with a fist of two ellipses drawn over it.
        cv.Box(cx - 10.0f, cy - 2.5f, 6.0f, 8.0f, Flat(MakeRgb(240, 240, 235)), 0.8f, 1.0f);
        cv.Ellipse(cx + 2.0f, cy + 0.5f, 9.5f, 8.0f, g, 0.9f);
        cv.Ellipse(cx + 0.5f, cy - 5.0f, 4.0f, 3.0f, g, 0.8f);
    }
}

void Remote(Canvas& cv, float cx, float cy) {
    // The antenna goes first so the body covers its lower end.
    cv.Capsule(cx + 4.0f, cy - 8.0f, cx + 8.0f, cy - 15.0f, 0.8f, 0.8f, Flat(MakeRgb(50, 50, 60)), 0.6f);
    cv.Circle(cx + 8.0f, cy - 15.0f, 1.5f, Ball(MakeRgb(255, 80, 60)), 0.6f);
    cv.Box(cx - 7.0f, cy - 9.0f, 14.0f, 20.0f, Ball(MakeRgb(150, 155, 170)), 0.9f, 2.5f);
    cv.Circle(cx, cy - 2.0f, 4.0f, Ball(MakeRgb(235, 40, 40), false, true), 0.8f);
    for (int k = 0; k < 3; ++k) cv.Box(cx - 4.5f + 3.5f * k, cy + 5.0f, 2.2f, 2.2f, Flat(MakeRgb(60, 60, 70)), 0.3f);
}

void Snail(Canvas& cv, float cx, float cy) {
    Paint body = Ball(MakeRgb(200, 180, 120));
    cv.Capsule(cx - 12.0f, cy + 6.0f, cx + 11.0f, cy + 6.0f, 3.0f, 3.0f, body, 0.8f);
    cv.Capsule(cx + 9.0f, cy + 5.0f, cx + 12.0f, cy - 4.0f, 2.5f, 2.2f, body, 0.8f);
    cv.Capsule(cx + 11.0f, cy - 4.0f, cx + 13.5f, cy - 9.0f, 0.6f, 0.6f, body, 0);
    cv.Circle(cx + 13.5f, cy - 9.5f, 1.2f, Flat(MakeRgb(30, 20, 20)), 0);
    Paint shell = Ball(MakeRgb(170, 95, 50), false, true);
    cv.Circle(cx - 2.0f, cy - 2.0f, 8.5f, shell, 0.9f);
    Paint swirl = Flat(MakeRgb(100, 50, 30));
    // Fourteen dots on an inward spiral, 0.6 radians apart, the radius falling from 6.5 to 1.04.
    for (int k = 0; k < 14; ++k) {
        float a = 0.6f * k, r = 6.5f - 0.42f * k;
        cv.Circle(cx - 2.0f + Cos(a) * r, cy - 2.0f + Sin(a) * r, 0.7f, swirl, 0);
    }
}

void QuestionMark(Canvas& cv, float cx, float cy) {
    // The hook from the left over the top to the lower right, then the stem:
    // one stroke, its dark rim drawn first so the pieces join without seams.
    std::vector<Vec2> stroke;
    for (int k = 0; k <= 16; ++k) {
        // Angles run from pi to 2.25 pi: from the left, over the top (y grows downward) and down
        // on the right, before the stem point below the centre.
        float a = kPi + 1.25f * kPi * k / 16;
        stroke.push_back({cx + Cos(a) * 6.0f, cy - 6.0f + Sin(a) * 5.5f});
    }
    stroke.push_back({cx, cy + 3.5f});
    // Pass 0 lays a dark stroke of radius 3.3, pass 1 a yellow one of 2.5 over it, so the dark
    // shows as a 0.8 rim; the dot takes the same two passes.
    for (int pass = 0; pass < 2; ++pass) {
        Paint p = pass == 0 ? Flat(MakeRgb(16, 12, 24)) : Ball(MakeRgb(255, 230, 60), false, false);
        float r = pass == 0 ? 3.3f : 2.5f;
        for (size_t k = 0; k + 1 < stroke.size(); ++k)
            cv.Capsule(stroke[k].x, stroke[k].y, stroke[k + 1].x, stroke[k + 1].y, r, r, p, 0);
        cv.Circle(cx, cy + 9.0f, r + 0.1f, p, 0);
    }
}

}  // namespace

// Draws in a 40 x 36 coordinate space; callers scale the canvas beforehand for larger pictures. An
// icon value matching no case draws nothing.
void DrawExtraIcon(Canvas& cv, int icon) {
    const Rgb blueTop = MakeRgb(90, 150, 240), blueBottom = MakeRgb(30, 60, 150);
    const Rgb sickTop = MakeRgb(120, 70, 150), sickBottom = MakeRgb(45, 20, 70);
    switch (icon) {
        case IconBomb:
            Tile(cv, blueTop, blueBottom);
            DrawBombBody(cv, 18.5f, 20.5f, 9.5f, MakeRgb(44, 44, 72), 0.25f, true);
            break;
        case IconFlame:
            Tile(cv, blueTop, blueBottom);
            FlameIcon(cv, 20, 23, 1.0f, MakeRgb(230, 60, 20), MakeRgb(255, 160, 30), MakeRgb(255, 245, 170));
            break;
        case IconDisease:
            Tile(cv, sickTop, sickBottom);
            Skull(cv, 20, 16, 1.15f, MakeRgb(30, 10, 40));
            break;
        case IconKick:
            // The boot kicks to the right, its motion lines trailing behind.
            Tile(cv, blueTop, blueBottom);
            cv.Push();
            // Mirrors about x = 20 (x becomes 40 - x), so the boot placed at 19 lands at 21 facing
            // the other way.
            cv.Translate(20, 0);
            cv.Scale(-1, 1);
            cv.Translate(-20, 0);
            Boot(cv, 19, 20, false);
            cv.Pop();
            break;
        case IconSkate:
            Tile(cv, blueTop, blueBottom);
            Boot(cv, 20, 17, true);
            break;
        case IconPunch:
            Tile(cv, blueTop, blueBottom);
            Glove(cv, 21, 18, MakeRgb(230, 40, 40), false);
            break;
        case IconGrab:
            Tile(cv, blueTop, blueBottom);
            Glove(cv, 19, 19, MakeRgb(250, 250, 245), true);
            break;
        case IconSpooge:
            // A whole tile like its neighbours: the inside must not be
            // see-through, or the reader would paint it black.
            Tile(cv, blueTop, blueBottom);
            // Three small bombs stepping up to the right, each shaded 0.3 more than the last; only
            // the top one gets true for the final argument.
            for (int k = 0; k < 3; ++k)
                DrawBombBody(cv, 10.0f + 9.5f * k, 26.0f - 7.0f * k, 5.2f, MakeRgb(44, 44, 72), 0.3f * k, k == 2);
            break;
        case IconGold:
            Tile(cv, MakeRgb(200, 70, 50), MakeRgb(90, 20, 20));
            FlameIcon(cv, 20, 23, 1.0f, MakeRgb(200, 140, 20), MakeRgb(255, 215, 60), MakeRgb(255, 255, 220));
            cv.Star(9, 9, 3.5f, 1.2f, 4, 0, Flat(MakeRgb(255, 255, 200)), 0);
            cv.Star(31, 27, 3.0f, 1.0f, 4, 0.4f, Flat(MakeRgb(255, 255, 200)), 0);
            break;
        case IconTrigger:
            Tile(cv, blueTop, blueBottom);
            Remote(cv, 19, 19);
            break;
        case IconJelly:
            Tile(cv, blueTop, blueBottom);
            cv.Push();
            // Scales about (20, 29), 1.15 wider and 0.88 as tall, with that point fixed, so the
            // bomb sags onto its base.
            cv.Translate(20, 29);
            cv.Scale(1.15f, 0.88f);
            cv.Translate(-20, -29);
            DrawBombBody(cv, 19.0f, 20.0f, 9.5f, MakeRgb(150, 70, 215), 0.5f, true);
            cv.Pop();
            cv.Capsule(7, 30, 12, 30, 0.6f, 0.6f, Flat(MakeRgb(255, 255, 255)), 0);
            cv.Capsule(27, 31, 33, 31, 0.6f, 0.6f, Flat(MakeRgb(255, 255, 255)), 0);
            break;
        case IconEbola:
            Tile(cv, MakeRgb(150, 160, 60), MakeRgb(60, 70, 20));
            Skull(cv, 20, 16, 1.15f, MakeRgb(220, 20, 20));
            cv.Capsule(6, 30, 34, 6, 1.3f, 1.3f, Flat(MakeRgb(245, 245, 230)), 0.8f);
            // The second skull is painted over the crossing bone.
            Skull(cv, 20, 16, 1.15f, MakeRgb(220, 20, 20));
            break;
        case IconRandom:
            Tile(cv, MakeRgb(120, 90, 220), MakeRgb(50, 30, 120));
            QuestionMark(cv, 20, 18);
            break;
        case IconSlow:
            Tile(cv, sickTop, sickBottom);
            Snail(cv, 19, 19);
            break;
        default: break;
    }
}

Picture16 RenderExtraSprite(int icon) {
    // The canvas is the 40 x 36 cell that Tile fills.
    Canvas cv(40, 36, 3);
    DrawExtraIcon(cv, icon);
    ToPictureOptions options;
    options.autoOutline = false;  // the tile has its own frame
    return ToPicture16(cv.Resolve(), 40, 36, options);
}

RgbImage RenderExtraPicture(int icon, int scale) {
    const int w = 40 * scale, h = 36 * scale;
    // The drawing is scaled by scale, so scale 3 gives a 120 x 108 picture.
    Canvas cv(w, h, 2);
    cv.Scale(static_cast<float>(scale), static_cast<float>(scale));
    DrawExtraIcon(cv, icon);
    std::vector<Pixel> px = cv.Resolve();
    RgbImage out;
    out.width = w;
    out.height = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel& p = px[static_cast<size_t>(y) * w + x];
            // RgbImage has no transparency, so see-through pixels become a dark blue-black
            // background; channels round to nearest, so 0.5 becomes 128.
            Rgb c = p.opaque ? p.colour : MakeRgb(10, 10, 16);
            out.Set(x, y, static_cast<uint8_t>(c.r * 255 + 0.5f), static_cast<uint8_t>(c.g * 255 + 0.5f),
                    static_cast<uint8_t>(c.b * 255 + 0.5f));
        }
    return out;
}

namespace {

Picture16 Teleporter() {
    Canvas cv(40, 36, 3);
    // This ellipse is larger than the region the shader colours, so its outer band stays as a rim
    // round the swirl.
    cv.Ellipse(20, 18, 17.5f, 15.0f, Ball(MakeRgb(120, 140, 200)), 1.0f);
    // Returns false for pixels outside an ellipse of radii 15 and 12.5. Inside, the colour goes
    // from deep to violet by swirl * r and then towards glow over the outer 15 percent: r = 0.9
    // gives a glow share of 0.33. Atan2 and Sin are the DetMath ones.
    cv.Shade(0, 0, 40, 36, [](float x, float y, Rgb& out) {
        float dx = (x - 20) / 15.0f, dy = (y - 18) / 12.5f;
        float r = std::sqrt(dx * dx + dy * dy);
        if (r > 1) return false;
        float a = Atan2(dy, dx);
        float swirl = 0.5f + 0.5f * Sin(3 * a + 9 * r);
        Rgb deep = MakeRgb(10, 4, 30), violet = MakeRgb(120, 60, 220), glow = MakeRgb(170, 220, 255);
        out = Mix(Mix(deep, violet, swirl * r), glow, r > 0.85f ? (r - 0.85f) / 0.15f : 0);
        return true;
    });
    return ToPicture16(cv.Resolve(), 40, 36);
}

Picture16 Trampoline() {
    Canvas cv(40, 36, 3);
    // Sixteen springs as short radial strokes from the ring out to the frame's edge.
    for (int k = 0; k < 16; ++k) {
        float a = 2 * kPi * k / 16;
        cv.Capsule(20 + Cos(a) * 15.0f, 19 + Sin(a) * 12.0f, 20 + Cos(a) * 17.5f, 19 + Sin(a) * 15.0f, 1.0f, 1.0f,
                   Flat(MakeRgb(170, 170, 180)), 0.6f);
    }
    // Eight ring segments in alternating red and white; each polygon runs along the outer arc and
    // back along the inner one.
    for (int k = 0; k < 8; ++k) {
        float a0 = 2 * kPi * k / 8, a1 = 2 * kPi * (k + 1) / 8;
        std::vector<Vec2> seg;
        for (int j = 0; j <= 6; ++j) {
            float a = a0 + (a1 - a0) * j / 6;
            seg.push_back({20 + Cos(a) * 16.0f, 18 + Sin(a) * 13.5f});
        }
        for (int j = 6; j >= 0; --j) {
            float a = a0 + (a1 - a0) * j / 6;
            seg.push_back({20 + Cos(a) * 12.5f, 18 + Sin(a) * 10.0f});
        }
        cv.Polygon(seg, Ball(k % 2 ? MakeRgb(240, 240, 240) : MakeRgb(225, 40, 40)), 0.5f);
    }
    Paint mat;
    mat.colour = MakeRgb(70, 70, 90);
    mat.colour2 = MakeRgb(20, 20, 30);
    mat.shading = ShadeVertical;
    // The dark mat fills the inside of the ring with a vertical gradient; the stroke after it is
    // its shine.
    cv.Ellipse(20, 18, 12.5f, 10.0f, mat, 0.6f);
    cv.Capsule(13, 14, 20, 11.5f, 1.0f, 1.0f, Flat(MakeRgb(120, 120, 150)), 0);
    return ToPicture16(cv.Resolve(), 40, 36);
}

Picture16 Arrow() {
    Canvas cv(40, 36, 3);
    Paint p;
    p.colour = MakeRgb(255, 230, 80);
    p.colour2 = MakeRgb(240, 130, 20);
    p.shading = ShadeVertical;
    // Seven points: a shaft from x 5 to 21 and a head ending at (35, 18).
    cv.Polygon({{5, 13}, {21, 13}, {21, 6}, {35, 18}, {21, 30}, {21, 23}, {5, 23}}, p, 1.2f);
    cv.Capsule(7, 15, 20, 15, 0.8f, 0.8f, Flat(MakeRgb(255, 250, 200)), 0);
    return ToPicture16(cv.Resolve(), 40, 36);
}

// 41 columns: the last repeats the first, so the doubled picture the reader
// makes from it scrolls without a seam.
Picture16 Conveyor() {
    // The chevrons repeat every 20 columns, the rail ridges every 5 and the belt stripes every 4;
    // all divide 40, so column 40 matches column 0.
    Canvas cv(41, 36, 3);
    cv.Shade(0, 0, 41, 36, [](float x, float y, Rgb& out) {
        float u = std::fmod(x, 20.0f);
        // y below 4 or above 32 is the side rails, darker again below 2 and above 34.
        if (y < 4 || y > 32) {
            float ridge = std::fmod(x, 5.0f) < 2.5f ? 1.0f : 0.8f;
            out = Brighten(MakeRgb(150, 155, 165), ridge * (y < 2 || y > 34 ? 0.7f : 1.0f));
            return true;
        }
        Rgb belt = Brighten(MakeRgb(62, 62, 70), std::fmod(x, 4.0f) < 2.0f ? 1.0f : 0.85f);
        // A chevron pointing right.
        float d = std::fabs(y - 18.0f);
        // c is the depth into the chevron band along the row, shifted by half the distance from
        // the centre row: at the centre the band covers u from 9 to 14, at d = 8 from 5 to 10, so
        // the point faces right. The first unit of the band is darker.
        float c = u - 9.0f + d * 0.5f;
        if (c > 0 && c < 5.0f && d < 10.0f) belt = (c < 1.0f ? MakeRgb(200, 150, 20) : MakeRgb(255, 210, 50));
        out = belt;
        return true;
    });
    ToPictureOptions options;
    options.autoOutline = false;
    return ToPicture16(cv.Resolve(), 41, 36, options);
}

}  // namespace

const char* const kExtraSpriteNames[13] = {"POWBOMB",  "POWFLAME", "POWDISEA", "POWKICK", "POWSKATE",
                                           "POWPUNCH", "POWGRAB",  "PWSPOOGE", "POWGOLD", "POWTRIG",
                                           "POWJELLY", "POWEBOLA", "PWRANDOM"};

void AddExtraContainers(std::vector<ContainerPlan>& out) {
    // Index k is passed as the icon, so the names must follow the icon numbering; k = 0 gives
    // XPOWBOMB.ANI holding POWBOMB.TGA.
    for (int k = 0; k < 13; ++k) {
        ContainerPlan plan;
        plan.fileName = Name("X%s.ANI", kExtraSpriteNames[k]);
        plan.frames.push_back({Name("%s.TGA", kExtraSpriteNames[k]), RenderExtraSprite(k)});
        out.push_back(plan);
    }
    // Each special is one container with one frame, made by its own function; they keep the
    // default asSequence and headerLength.
    const struct {
        const char* file;
        const char* frame;
        Picture16 (*make)();
    } specials[] = {
        {"SPOPEN.ANI", "OPENHOLE.TGA", Teleporter},
        {"SPTRAMP.ANI", "TRAMP1.TGA", Trampoline},
        {"SPARROW.ANI", "EXTARRE.TGA", Arrow},
        {"SPCONV.ANI", "CONL1.TGA", Conveyor},
    };
    for (const auto& s : specials) {
        ContainerPlan plan;
        plan.fileName = s.file;
        plan.frames.push_back({s.frame, s.make()});
        out.push_back(plan);
    }
}

}  // namespace FreeData
