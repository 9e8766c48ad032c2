// Seventeen ways to leave a round, eight frames each. The game fades the last
// frame out and raises the ghost of die10 by itself.
#include <cmath>

#include "DataSet.h"
#include "DetMath.h"
#include "PlayerArt.h"

namespace FreeData {

namespace {

// Single-precision pi for every angle in this file; the angles go through the Sin and Cos of
// DetMath rather than the C library.
const float kPi = 3.14159265f;
// Every death kind has this many frames; Frame maps frame i to t = i / 7, so t runs 0, 0.143 and
// so on up to 1.
const int kFrames = 8;

// Smoothstep with the input clamped to [0, 1] first, so callers may pass t scaled past 1 (such as
// t * 1.6) and the motion simply holds at its end once the product passes 1. Ease(0.5) = 0.5,
// Ease(0.25) = 0.156.
float Ease(float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

// Mixes a cell position with a seed; unsigned arithmetic wraps modulo 2^32, so the overflowing
// products are defined and give the same value on every build.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Keeps the low 16 bits and maps them onto [0, 1], both ends included.
float Hash01(uint32_t x, uint32_t y, uint32_t seed) { return (Hash(x, y, seed) & 0xFFFF) / 65535.0f; }

// Removes a share of the painted pixels, in a fixed pattern per seed.
Picture16 Dissolve(Picture16 pic, float share, uint32_t seed) {
    // Tests x / 2 and y / 2, so pixels go in 2 x 2 blocks. A block goes when its value is below
    // share, so for one seed the set removed at a larger share holds every block removed at a
    // smaller one: later frames only ever lose more. The picture is taken by value and returned
    // changed.
    for (uint32_t y = 0; y < pic.height; ++y)
        for (uint32_t x = 0; x < pic.width; ++x)
            if (Hash01(x / 2, y / 2, seed) < share) pic.pixels[y * pic.width + x] = kKeyColour;
    return pic;
}

void Smoke(Canvas& cv, float x, float y, float r, float grey = 0.78f) {
    // Grey ball with a slight blue lift; the low strength keeps its shading soft.
    Paint p = Ball(Rgb{grey, grey, grey + 0.03f});
    p.strength = 0.35f;
    cv.Circle(x, y, r, p, 0.8f);
}

void Stars(Canvas& cv, float cx, float cy, float radius, float phase, int count) {
    // Spaces count stars evenly round a flattened orbit whose vertical radius is 0.45 of the
    // horizontal; advancing phase between frames turns the whole ring.
    for (int k = 0; k < count; ++k) {
        float a = phase + 2 * kPi * k / count;
        cv.Star(cx + Cos(a) * radius, cy + Sin(a) * radius * 0.45f, 3.6f, 1.5f, 5, a, Ball(MakeRgb(255, 230, 60)),
                0.7f);
    }
}

// Lies the figure down, turning about its middle so it stays on its cell.
void Topple(Canvas& cv, float angle) {
    // The pivot is (0, -16): shifting up, rotating, then shifting back turns the drawing about
    // that point instead of the origin.
    cv.Translate(0, -16.0f);
    cv.Rotate(angle);
    cv.Translate(0, 16.0f);
}

// Dark silhouette of body and head first, bones over it. bob moves the upper body and the upper
// ends of the legs; the feet stay where they are.
void Skeleton(Canvas& cv, float bob) {
    Paint dark = Flat(MakeRgb(40, 40, 70));
    Paint bone = Ball(MakeRgb(250, 250, 235));
    bone.strength = 0.25f;
    cv.Ellipse(0, -20.5f + bob, 9.6f, 8.6f, dark, 1.0f);
    cv.Circle(0, -38.5f + bob, 12.5f, dark, 1.0f);
    for (int s = -1; s <= 1; s += 2) {
        cv.Capsule(s * 4.2f, -13.0f + bob, s * 5.5f, -3.0f, 1.2f, 1.1f, bone, 0.5f);
        cv.Capsule(s * 8.0f, -24.5f + bob, s * 12.0f, -15.5f + bob, 1.0f, 1.0f, bone, 0.5f);
        cv.Circle(s * 12.0f, -15.5f + bob, 1.8f, bone, 0.5f);
        cv.Ellipse(s * 5.5f, -2.0f, 2.5f, 1.4f, bone, 0.5f);
    }
    cv.Capsule(0, -28.0f + bob, 0, -12.0f + bob, 1.1f, 1.1f, bone, 0.5f);
    for (int k = 0; k < 3; ++k) {
        float y = -25.0f + 3.5f * k + bob;
        cv.Capsule(-6.0f + k, y, 6.0f - k, y, 0.9f, 0.9f, bone, 0.4f);
    }
    cv.Ellipse(0, -39.0f + bob, 8.5f, 9.0f, bone, 0.8f);
    Paint hole = Flat(MakeRgb(20, 20, 40));
    cv.Ellipse(-3.4f, -39.5f + bob, 2.2f, 2.6f, hole, 0);
    cv.Ellipse(3.4f, -39.5f + bob, 2.2f, 2.6f, hole, 0);
    cv.Polygon({{0, -36.0f + bob}, {-1.2f, -33.8f + bob}, {1.2f, -33.8f + bob}}, hole, 0);
    for (int k = -2; k <= 2; ++k) cv.Box(k * 1.6f - 0.6f, -32.5f + bob, 1.2f, 2.4f, Flat(MakeRgb(235, 235, 220)), 0.3f);
}

void Lightning(Canvas& cv, float x, float y, float len, float angle) {
    // Push and Pop keep the translate and rotate local, so the caller's transform is unchanged
    // afterwards.
    cv.Push();
    cv.Translate(x, y);
    cv.Rotate(angle);
    Paint bolt = Flat(MakeRgb(255, 255, 120));
    cv.Polygon({{0, 0}, {2.5f, len * 0.45f}, {0.5f, len * 0.45f}, {2.0f, len}, {-1.5f, len * 0.4f}, {0.8f, len * 0.4f}},
               bolt, 0.6f);
    cv.Pop();
}

// The Pose p is shared by reference with each drawing lambda, which sets its fields before
// DrawFigure. Kinds 11, 14 and the default wrap the render in an immediately called lambda so the
// finished picture can pass through Dissolve.
Picture16 Frame(int kind, int i) {
    const float t = i / static_cast<float>(kFrames - 1);
    Pose p;
    p.facing = FaceDown;
    p.expression = LookShock;
    switch (kind) {
        case 0:  // spins and shrinks away
            // Shift, rotate, scale and shift back turn and shrink the figure about (0, -24); the
            // angle reaches 4 pi, two full turns, and the scale falls from 1 to 0.25 at frame 7.
            return RenderPlayerFrame([&](Canvas& cv) {
                p.expression = LookDizzy;
                cv.Translate(0, -24);
                cv.Rotate(t * 4 * kPi);
                float s = 1 - 0.75f * t;
                cv.Scale(s, s);
                cv.Translate(0, 24);
                DrawFigure(cv, p);
            });
        case 1:  // burnt to ashes
            return RenderPlayerFrame([&](Canvas& cv) {
                // Frames 0 and 1 show the flash only. From frame 5 the figure squashes by 0.28 a
                // step (0.72, 0.44, 0.16) and widens a little, while the ash pile grows 4 across
                // and 1.2 down per step and the smoke climbs 4 a frame.
                if (i < 2) {
                    p.style = StyleFlash;
                    DrawFigure(cv, p);
                    return;
                }
                p.style = StyleBurnt;
                p.expression = i < 4 ? LookShock : LookDead;
                float squash = i < 5 ? 1.0f : 1.0f - (i - 4) * 0.28f;
                cv.Ellipse(0, -1.0f, 6.0f + (i > 4 ? (i - 4) * 4.0f : 0.0f), 2.5f + (i > 4 ? (i - 4) * 1.2f : 0.0f),
                           Ball(MakeRgb(70, 66, 64)), 0.8f);
                cv.Push();
                cv.Scale(1.0f + (1 - squash) * 0.3f, squash);
                DrawFigure(cv, p);
                cv.Pop();
                for (int k = 0; k < 3; ++k)
                    Smoke(cv, -6.0f + 6 * k + (i % 2) * 2.0f, -56.0f - 4.0f * i - 3 * k + 40 * (1 - squash),
                          3.0f + 0.5f * i, 0.45f + 0.05f * k);
            });
        case 2:  // flattened
            return RenderPlayerFrame([&](Canvas& cv) {
                // Ease(t * 1.6) reaches 1 from frame 5 (t = 0.714) and is about 0.98 at frame 4,
                // so the last frames hold the figure at 1.8 wide and 0.18 high.
                float e = Ease(t * 1.6f);
                p.expression = i < 2 ? LookShock : LookDead;
                cv.Scale(1.0f + 0.8f * e, 1.0f - 0.82f * e);
                DrawFigure(cv, p);
            });
        case 3:  // melts into a puddle
            return RenderPlayerFrame([&](Canvas& cv) {
                // The puddle is drawn before the figure so the melting body stands in it; it takes
                // the team colour of the normal style and widens from 6 to 23 as t goes from 0 to
                // 1.
                FigureColours c = ColoursFor(StyleNormal);
                Paint goo = Ball(c.team, true);
                goo.strength = 0.4f;
                cv.Ellipse(0, -1.0f, 6.0f + 17.0f * t, 2.5f + 3.5f * t, goo, 1.0f);
                if (i < 6) {
                    p.expression = LookScared;
                    cv.Push();
                    cv.Scale(1.0f + 0.25f * t, 1.0f - 0.85f * Ease(t * 1.2f));
                    DrawFigure(cv, p);
                    cv.Pop();
                    cv.Ellipse(-9.0f - 3 * t, -4.0f, 2.0f, 3.0f, goo, 0.8f);
                    cv.Ellipse(8.0f + 4 * t, -3.0f, 1.8f, 2.6f, goo, 0.8f);
                } else {
                    // From frame 6 the body is gone and only a pair of eyes looks out of the
                    // puddle.
                    Paint white = Flat(MakeRgb(250, 250, 250));
                    cv.Ellipse(-3.5f, -3.0f, 2.2f, 2.6f, white, 0.7f);
                    cv.Ellipse(3.5f, -3.0f, 2.2f, 2.6f, white, 0.7f);
                    cv.Circle(-3.5f, -2.2f, 1.0f, Flat(MakeRgb(10, 10, 20)), 0);
                    cv.Circle(3.5f, -2.2f, 1.0f, Flat(MakeRgb(10, 10, 20)), 0);
                }
            });
        case 4:  // blown apart
            return RenderPlayerFrame([&](Canvas& cv) {
                // Frame 0 is the flash. After it d spreads the parts apart, up to 22 pixels once t
                // passes about 0.77, and fall pulls them down with t squared, up to 14.
                if (i == 0) {
                    p.style = StyleFlash;
                    DrawFigure(cv, p);
                    return;
                }
                float d = Ease(t * 1.3f) * 22.0f;
                float fall = t * t * 14.0f;
                p.expression = LookDead;
                DrawLeg(cv, p, -4.0f - d * 0.5f, -12.0f + fall * 0.3f, -7.0f - d * 0.8f, -2.0f + fall * 0.1f);
                DrawLeg(cv, p, 4.0f + d * 0.6f, -12.0f + fall * 0.3f, 8.0f + d * 0.9f, -2.0f + fall * 0.1f);
                cv.Push();
                cv.Translate(0, -20.5f + d * 0.2f + fall * 0.5f);
                cv.Rotate(t * 1.2f);
                DrawTorso(cv, p, 0, 0);
                cv.Pop();
                DrawArm(cv, p, -10.0f - d, -25.0f - d * 0.3f + fall, -15.0f - d * 1.2f, -20.0f - d * 0.2f + fall);
                DrawArm(cv, p, 10.0f + d, -26.0f - d * 0.4f + fall, 16.0f + d * 1.2f, -29.0f - d * 0.2f + fall);
                cv.Push();
                cv.Translate(d * 0.3f, -38.5f - d * 0.9f + fall);
                cv.Rotate(-t * 2.5f);
                DrawHead(cv, p, 0, 0);
                cv.Pop();
                for (int k = 0; k < 4; ++k)
                    Smoke(cv, -8.0f + 5.3f * k, -20.0f - 3.0f * (k % 2) - 4 * t, (1.0f - t) * (5.0f + k % 2), 0.85f);
            });
        case 5:  // falls on its back
        case 6:  // falls on its face
            return RenderPlayerFrame([&](Canvas& cv) {
                float e = Ease(t * 1.5f);
                // The test is on i, not kind: at frame 5 Ease already returns 1, so the angle is
                // 0.92 of a quarter turn, an overshoot back before frames 6 and 7 settle at the
                // full quarter turn. Kind 5 turns the negative way, kind 6 the positive way.
                float bounce = (i == 5) ? -0.08f : 0.0f;
                p.facing = kind == 5 ? FaceDown : FaceUp;
                p.expression = i < 2 ? LookShock : LookDead;
                p.handL = {-3.0f * e, -6.0f * e};
                p.handR = {3.0f * e, -6.0f * e};
                Topple(cv, (kind == 5 ? -1.0f : 1.0f) * (kPi / 2) * (e + bounce));
                DrawFigure(cv, p);
            });
        case 7:  // jumps with fright, then drops
            return RenderPlayerFrame([&](Canvas& cv) {
                if (i < 4) {
                    // The jump height goes in as a canvas translation and bob is reset before
                    // drawing so DrawFigure does not add it a second time; frame 0 is on the
                    // ground and frame 2 is the top at -9.
                    p.bob = -9.0f * Sin(kPi * i / 4);
                    cv.Translate(0, p.bob);
                    p.bob = 0;
                    p.handL = {0, -30.0f};
                    p.handR = {0, -30.0f};
                    DrawFigure(cv, p);
                } else {
                    p.expression = LookDead;
                    // Frames 4 to 7 fall: Ease((i - 3) / 3) gives 0.26, 0.74, then 1 at frames 6
                    // and 7.
                    Topple(cv, (kPi / 2) * Ease((i - 3) / 3.0f));
                    DrawFigure(cv, p);
                }
            });
        case 8:  // shrinks to nothing under spinning stars
            return RenderPlayerFrame([&](Canvas& cv) {
                p.expression = LookDizzy;
                float s = 1.0f - 0.88f * t;
                cv.Push();
                cv.Scale(s, s);
                DrawFigure(cv, p);
                cv.Pop();
                // The star ring sits at -52 * s - 4, so it follows the top of the head down as the
                // figure shrinks to 0.12 of its size.
                Stars(cv, 0, -52.0f * s - 4, 13.0f, t * 6.0f, 3);
            });
        case 9:  // blows up like a balloon and pops
            return RenderPlayerFrame([&](Canvas& cv) {
                if (i < 5) {
                    // Inflates by 0.16 a frame about (0, -24), a little wider than tall: at frame
                    // 4 the scale is 1.77 across and 1.64 high.
                    float k = 1.0f + 0.16f * i;
                    cv.Translate(0, -24);
                    cv.Scale(k * 1.08f, k);
                    cv.Translate(0, 24);
                    p.expression = i < 2 ? LookShock : LookScared;
                    DrawFigure(cv, p);
                    return;
                }
                FigureColours c = ColoursFor(StyleNormal);
                // Frame 5 alone has the burst star; the nine pieces fly out on radius 10, 16, 22
                // over frames 5 to 7 and drop 0, 4, 16 pixels as 4 * (i - 5) squared.
                if (i == 5) cv.Star(0, -28, 26, 12, 10, 0.2f, Flat(MakeRgb(255, 250, 220)), 1.0f);
                for (int k = 0; k < 9; ++k) {
                    float a = 2 * kPi * k / 9 + 0.3f;
                    float r = 10.0f + 6.0f * (i - 5);
                    float x = Cos(a) * r, y = -28.0f + Sin(a) * r + 4.0f * (i - 5) * (i - 5);
                    cv.Push();
                    cv.Translate(x, y);
                    cv.Rotate(a * 3 + i);
                    cv.Polygon({{-3, -2}, {3, -1.5f}, {2, 2.5f}, {-2.5f, 1.5f}}, Ball(c.team, true), 0.8f);
                    cv.Pop();
                }
            });
        case 10:  // the ghost leaves the body
            return RenderPlayerFrame([&](Canvas& cv) {
                if (i < 2) {
                    p.expression = LookClosed;
                    DrawFigure(cv, p);
                    return;
                }
                float up = 4.0f * (i - 2);
                // a runs from 1 at frame 2 down to 1/6 at frame 7 and narrows the hem slightly as
                // it falls.
                float a = 1.0f - (i - 2) / 6.0f;
                cv.Push();
                cv.Translate(0, -up * 0.5f);
                Paint sheet = Ball(MakeRgb(236, 240, 255));
                sheet.strength = 0.3f;
                std::vector<Vec2> body;
                // Angles pi to 2 pi give negative Sin, and y grows downward, so this traces the
                // upper half of an ellipse: the rounded head of the sheet.
                for (int k = 0; k <= 12; ++k) {
                    float ang = kPi + kPi * k / 12;
                    body.push_back({Cos(ang) * 11.0f, -36.0f + Sin(ang) * 13.0f});
                }
                // The hem is a zigzag whose peaks swap each frame through (k + i) % 2, so the edge
                // ripples.
                for (int k = 0; k <= 8; ++k) {
                    float x = 11.0f - 22.0f * k / 8;
                    body.push_back({x * (0.9f + 0.1f * a), -8.0f + ((k + i) % 2 == 0 ? 3.0f : -1.0f)});
                }
                cv.Polygon(body, sheet, 1.0f);
                Paint eye = Flat(MakeRgb(30, 30, 60));
                cv.Ellipse(-4.0f, -36.0f, 2.0f, 3.0f, eye, 0);
                cv.Ellipse(4.0f, -36.0f, 2.0f, 3.0f, eye, 0);
                cv.Ellipse(0, -28.0f, 2.2f, 1.6f, eye, 0);
                // The halo: a ring of small golden beads.
                for (int k = 0; k < 16; ++k) {
                    float ang = 2 * kPi * k / 16;
                    cv.Circle(Cos(ang) * 8.0f, -55.0f + Sin(ang) * 2.5f, 1.4f, Flat(MakeRgb(255, 220, 70)), 0.4f);
                }
                // Its antenna ball keeps the player's colour.
                FigureColours c = ColoursFor(StyleNormal);
                cv.Circle(0, -50.5f, 2.4f, Ball(c.team, true, true), 0.8f);
                cv.Pop();
            });
        case 11:  // turns to stone and crumbles
            return [&]() {
                // Frame 0 is still normal, stone from frame 1, cracks from frame 3; frame 4 is the
                // last whole figure.
                Picture16 pic = RenderPlayerFrame([&](Canvas& cv) {
                    p.style = i == 0 ? StyleNormal : StyleStone;
                    p.expression = i < 3 ? LookShock : LookDead;
                    if (i < 5) {
                        DrawFigure(cv, p);
                        if (i >= 3) {
                            Paint crack = Flat(MakeRgb(50, 48, 46));
                            cv.Capsule(-4, -48, 2, -38, 0.5f, 0.5f, crack, 0);
                            cv.Capsule(2, -38, -3, -26, 0.5f, 0.5f, crack, 0);
                            cv.Capsule(-3, -26, 4, -14, 0.5f, 0.5f, crack, 0);
                            cv.Capsule(6, -40, 10, -34, 0.4f, 0.4f, crack, 0);
                        }
                        return;
                    }
                    // From frame 5 the figure is flattened to 0.7, 0.4 and 0.1 of its height while
                    // rubble gathers at its base.
                    float s = 1.0f - 0.3f * (i - 4);
                    cv.Push();
                    cv.Scale(1.0f, s);
                    DrawFigure(cv, p);
                    cv.Pop();
                    for (int k = 0; k < 8; ++k) {
                        float x = -14.0f + 4.0f * k + (k % 2) * (i - 4) * 2.0f;
                        float y = -2.0f - (k % 3) * 2.0f;
                        cv.Polygon({{x - 2.5f, y + 1.5f}, {x, y - 2.5f}, {x + 2.5f, y + 1.0f}},
                                   Ball(MakeRgb(140 + 8 * (k % 3), 138 + 8 * (k % 3), 132)), 0.7f);
                    }
                });
                // Dissolve shares are 0.15, 0.3 and 0.45 at frames 5 to 7, with a fixed seed so
                // the pattern is the same on every run.
                return i >= 5 ? Dissolve(pic, 0.15f * (i - 4), 11) : pic;
            }();
        case 12:  // dizzy, then topples over
            return RenderPlayerFrame([&](Canvas& cv) {
                p.expression = LookDizzy;
                if (i < 5) {
                    // Frames 0 to 4 wobble by up to 0.18 radians with stars circling above; frames
                    // 5 to 7 topple through Ease((i - 4) / 3) = 0.26, 0.74, 1.
                    Topple(cv, 0.18f * Sin(i * 1.6f));
                    DrawFigure(cv, p);
                    Stars(cv, 0, -56.0f, 11.0f, i * 0.9f, 3);
                } else {
                    Topple(cv, (kPi / 2) * Ease((i - 4) / 3.0f));
                    DrawFigure(cv, p);
                }
            });
        case 13:  // electrocuted (this one keeps its own colours)
            return RenderPlayerFrame([&](Canvas& cv) {
                if (i < 6) {
                    // Even frames show the skeleton, odd ones the flash figure; the two bolts
                    // shift with i % 3 and i % 2 so they flicker.
                    if (i % 2 == 0) {
                        Skeleton(cv, 0);
                    } else {
                        p.style = StyleFlash;
                        DrawFigure(cv, p);
                    }
                    Lightning(cv, -16.0f, -52.0f + (i % 3) * 4.0f, 16.0f, -0.3f);
                    Lightning(cv, 15.0f, -44.0f - (i % 2) * 5.0f, 14.0f, 0.4f);
                } else {
                    // From frame 6 only a scorch mark is left, with smoke climbing 6 pixels a
                    // frame.
                    cv.Ellipse(0, -2.0f, 12.0f, 4.0f, Ball(MakeRgb(60, 56, 54)), 0.8f);
                    for (int k = 0; k < 3; ++k) Smoke(cv, -5.0f + 5 * k, -10.0f - 6.0f * (i - 5) - 4 * k, 3.5f, 0.5f);
                }
            });
        case 14:  // frozen solid, then shattered
            return [&]() {
                Picture16 pic = RenderPlayerFrame([&](Canvas& cv) {
                    p.style = i == 0 ? StyleNormal : StyleFrozen;
                    p.expression = LookShock;
                    if (i < 5) {
                        // The ice block appears from frame 2 behind the figure; the shine strokes
                        // come after the figure so they lie over it, and frame 4 adds a crack.
                        if (i >= 2) {
                            Paint ice = Flat(MakeRgb(190, 230, 250));
                            cv.Box(-17.0f, -56.0f, 34.0f, 56.0f, ice, 1.0f, 3.0f);
                        }
                        DrawFigure(cv, p);
                        if (i >= 2) {
                            Paint shine = Flat(MakeRgb(250, 255, 255));
                            cv.Capsule(-13, -30, -5, -52, 1.0f, 1.0f, shine, 0);
                            cv.Capsule(8, -8, 13, -20, 0.8f, 0.8f, shine, 0);
                            if (i == 4) {
                                Paint crack = Flat(MakeRgb(90, 140, 180));
                                cv.Capsule(-6, -56, 2, -34, 0.5f, 0.5f, crack, 0);
                                cv.Capsule(2, -34, -4, -14, 0.5f, 0.5f, crack, 0);
                            }
                        }
                        return;
                    }
                    // From frame 5 twelve shards fly out, their radius growing 7 a frame and their
                    // drop growing with the square of (i - 4).
                    for (int k = 0; k < 12; ++k) {
                        float a = 2 * kPi * k / 12 + 0.2f * k;
                        float r = 8.0f + 7.0f * (i - 4) + (k % 3) * 3.0f;
                        float x = Cos(a) * r, y = -26.0f + Sin(a) * r * 0.8f + 3.0f * (i - 4) * (i - 4);
                        cv.Push();
                        cv.Translate(x, y);
                        cv.Rotate(a + i);
                        cv.Polygon({{-3.5f, 2}, {0, -4}, {3.0f, 2.5f}}, Ball(MakeRgb(170 + 5 * k, 220, 250)), 0.7f);
                        cv.Pop();
                    }
                });
                // Frame 5 shows the shards whole; frames 6 and 7 lose 0.3 and 0.6 of them.
                return i >= 6 ? Dissolve(pic, 0.3f * (i - 5), 14) : pic;
            }();
        case 15:  // drops into a hole in the floor
            return RenderPlayerFrame([&](Canvas& cv) {
                // The hole is fully open from frame 3 (3 t passes 1 at t = 0.33, frame 2 gives
                // 0.86); at frame 7 it narrows to 0.6 and no figure is drawn.
                float open = std::min(1.0f, 3.0f * t) * (i == 7 ? 0.6f : 1.0f);
                cv.Ellipse(0, -1.0f, 4.0f + 12.0f * open, 1.8f + 4.5f * open, Flat(MakeRgb(90, 60, 40)), 0.8f);
                cv.Ellipse(0, -0.5f, 2.8f + 10.5f * open, 1.2f + 3.6f * open, Flat(MakeRgb(8, 6, 10)), 0);
                if (i == 7) return;
                // sink stays 0 until t passes 0.15 and reaches about 51.6 pixels at frame 6; the
                // clip at the feet row hides what sinks below floor level, so the figure drops
                // into the hole.
                float sink = 52.0f * Ease((t - 0.15f) / 0.75f);
                cv.SetClipBottom(kFeetY - 0.5f);
                p.expression = LookScared;
                p.handL = {0, -30.0f};
                p.handR = {0, -30.0f};
                cv.Translate(0, sink);
                DrawFigure(cv, p);
            });
        default:  // vanishes in a puff of smoke
            return [&]() {
                Picture16 pic = RenderPlayerFrame([&](Canvas& cv) {
                    if (i < 4) {
                        p.expression = LookScared;
                        DrawFigure(cv, p);
                    }
                    // The figure shows for frames 0 to 3 while the puffs number 2, 4, 6, 8; from
                    // frame 4 there are nine and no figure. Puffs sit 14 lower for frames 0 to 2,
                    // and from frame 5 spread out and rise 3 a frame.
                    int puffs = i < 4 ? 2 + 2 * i : 9;
                    for (int k = 0; k < puffs; ++k) {
                        float a = 2.4f * k;
                        float r = 4.0f + 2.0f * (k % 4) + (i > 4 ? 2.0f * (i - 4) : 0.0f);
                        cv.Push();
                        cv.Translate(0, i > 4 ? -3.0f * (i - 4) : 0.0f);
                        Smoke(cv, Cos(a) * r * 1.2f, -22.0f + Sin(a) * r * 1.6f + (i < 3 ? 14.0f : 0.0f),
                              5.0f + (k % 3), 0.8f - 0.04f * (k % 3));
                        cv.Pop();
                    }
                });
                // Shares 0.25, 0.5 and 0.75 over frames 5 to 7.
                return i >= 5 ? Dissolve(pic, 0.25f * (i - 4), 16) : pic;
            }();
    }
}

}  // namespace

// One container per kind, DIE00.ANI to DIE16.ANI, its frames named by kind and frame (kind 5,
// frame 3 gives DIE05_03.TGA); odd kinds set asSequence. Kind 16 takes the default case of Frame.
void AddDeathContainers(std::vector<ContainerPlan>& out) {
    for (int kind = 0; kind < 17; ++kind) {
        ContainerPlan plan;
        plan.fileName = Name("DIE%02d.ANI", kind);
        plan.asSequence = kind % 2 == 1;
        for (int i = 0; i < kFrames; ++i) plan.frames.push_back({Name("DIE%02d_%02d.TGA", kind, i), Frame(kind, i)});
        out.push_back(plan);
    }
}

}  // namespace FreeData
