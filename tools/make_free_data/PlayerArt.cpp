/*
 * Builds the bomber figure out of canvas primitives from a Pose. Every colour comes from
 * ColoursFor, so a body style recolours all parts the same way. DrawFigure places legs, arms,
 * torso, head and an optional carried bomb relative to feet at the origin. It picks a
 * back-to-front drawing order for each facing, so later parts cover earlier ones, and it draws a
 * right-facing pose as a mirrored left-facing one. The part functions can also be called on their
 * own with their own positions, and DrawBombBody draws the bomb that the bomb animations share.
 */
#include "PlayerArt.h"
#include "DetMath.h"

#include <cmath>

namespace FreeData {

namespace {

const float kPi = 3.14159265f;

// Team-coloured ball paint, using the darker team shade when dark is set; c.teamPaint is passed on
// to Ball unchanged, and ColoursFor sets it false for every style except StyleNormal.
Paint TeamBall(const FigureColours& c, bool dark = false) {
    Paint p = Ball(dark ? c.teamDark : c.team, c.teamPaint);
    p.strength = 0.5f;
    return p;
}

// Draws one eye centred on (x, y); the head calls it once in side views and twice in the front
// view. Scared and shock put a dark pupil on a white ellipse (scared's pupil larger and lower),
// dead draws an X, happy an arch peaking above y because y grows downwards, closed a flat bar,
// dizzy an off-centre pupil on a white disc, and any other expression a tall oval with a highlight
// up and to the right.
void DrawEye(Canvas& cv, const FigureColours& c, Expression e, float x, float y) {
    Paint eye = Flat(c.eye);
    Paint white = Flat(MakeRgb(250, 250, 250));
    switch (e) {
        case LookScared:
        case LookShock:
            cv.Ellipse(x, y, 2.3f, 3.0f, white, 0.7f);
            cv.Circle(x, y + (e == LookShock ? 0.0f : 0.6f), e == LookShock ? 0.8f : 1.2f, eye, 0);
            break;
        case LookDead:
            cv.Capsule(x - 1.8f, y - 1.8f, x + 1.8f, y + 1.8f, 0.6f, 0.6f, eye, 0);
            cv.Capsule(x - 1.8f, y + 1.8f, x + 1.8f, y - 1.8f, 0.6f, 0.6f, eye, 0);
            break;
        case LookHappy:
            cv.Capsule(x - 1.7f, y + 0.6f, x, y - 1.0f, 0.6f, 0.6f, eye, 0);
            cv.Capsule(x, y - 1.0f, x + 1.7f, y + 0.6f, 0.6f, 0.6f, eye, 0);
            break;
        case LookClosed: cv.Capsule(x - 1.8f, y + 0.4f, x + 1.8f, y + 0.4f, 0.6f, 0.6f, eye, 0); break;
        case LookDizzy:
            cv.Circle(x, y, 2.2f, white, 0.7f);
            cv.Circle(x + 0.5f, y - 0.3f, 0.8f, eye, 0);
            break;
        default:
            cv.Ellipse(x, y, 1.5f, 2.6f, eye, 0);
            cv.Circle(x + 0.5f, y - 1.1f, 0.6f, white, 0);
            break;
    }
}

// Scared and shock open an oval, shock's taller and lower; dead and dizzy share one slanted bar;
// any other expression joins two capsules at (x, y + 0.6), their lowest point, giving a V-shaped
// smile because y grows downwards.
void DrawMouth(Canvas& cv, Expression e, float x, float y) {
    Paint mouth = Flat(MakeRgb(120, 30, 40));
    switch (e) {
        case LookScared: cv.Ellipse(x, y + 0.3f, 1.6f, 1.3f, mouth, 0.5f); break;
        case LookShock: cv.Ellipse(x, y + 0.5f, 1.8f, 2.2f, mouth, 0.5f); break;
        case LookDead:
        case LookDizzy: cv.Capsule(x - 2.0f, y + 0.8f, x + 2.0f, y - 0.2f, 0.55f, 0.55f, mouth, 0); break;
        default:
            cv.Capsule(x - 2.2f, y - 0.4f, x, y + 0.6f, 0.55f, 0.55f, mouth, 0);
            cv.Capsule(x, y + 0.6f, x + 2.2f, y - 0.4f, 0.55f, 0.55f, mouth, 0);
            break;
    }
}

// The stalk rises 4.5 units from (x, y) and leans sideways by lean; the ball sits at 1.2 times
// lean and 5.8 units up, so it overhangs the stalk tip. Example: lean -2 puts the tip at x - 2 and
// the ball at x - 2.4.
void DrawAntenna(Canvas& cv, const FigureColours& c, float x, float y, float lean) {
    cv.Capsule(x, y, x + lean, y - 4.5f, 0.9f, 0.8f, Flat(MakeRgb(60, 60, 70)), 0.6f);
    cv.Circle(x + lean * 1.2f, y - 5.8f, 2.6f, Ball(c.antenna, false, true), 0.9f);
}

}  // namespace

// Starts from the normal green palette and overwrites fields per style, so StyleNormal and any
// style without a case keep these defaults and teamPaint stays true. Chained assignments such as
// boot = belt give several parts one colour. Every draw function calls this afresh from
// pose.style, so a palette change here reaches all parts.
FigureColours ColoursFor(BodyStyle style) {
    FigureColours c;
    c.team = MakeRgb(40, 205, 40);
    c.teamDark = MakeRgb(24, 150, 24);
    c.skin = MakeRgb(255, 212, 172);
    c.glove = MakeRgb(248, 248, 242);
    c.boot = MakeRgb(112, 58, 40);
    c.belt = MakeRgb(58, 40, 30);
    c.buckle = MakeRgb(255, 210, 60);
    c.antenna = MakeRgb(255, 90, 110);
    c.eye = MakeRgb(14, 12, 22);
    switch (style) {
        case StyleBurnt:
            c.team = MakeRgb(52, 46, 44);
            c.teamDark = MakeRgb(34, 30, 30);
            c.skin = MakeRgb(70, 60, 56);
            c.glove = MakeRgb(84, 80, 78);
            c.boot = c.belt = MakeRgb(26, 22, 22);
            c.buckle = MakeRgb(90, 80, 60);
            c.antenna = MakeRgb(110, 70, 60);
            c.eye = MakeRgb(250, 250, 250);
            c.teamPaint = false;
            break;
        case StyleStone:
            c.team = MakeRgb(150, 148, 142);
            c.teamDark = MakeRgb(110, 108, 104);
            c.skin = MakeRgb(176, 172, 164);
            c.glove = MakeRgb(190, 188, 182);
            c.boot = c.belt = MakeRgb(96, 94, 90);
            c.buckle = MakeRgb(140, 138, 130);
            c.antenna = MakeRgb(160, 150, 146);
            c.eye = MakeRgb(60, 60, 62);
            c.teamPaint = false;
            break;
        case StyleFrozen:
            c.team = MakeRgb(150, 205, 250);
            c.teamDark = MakeRgb(110, 170, 230);
            c.skin = MakeRgb(215, 235, 255);
            c.glove = MakeRgb(235, 245, 255);
            c.boot = MakeRgb(100, 130, 180);
            c.belt = MakeRgb(90, 120, 170);
            c.buckle = MakeRgb(200, 230, 255);
            c.antenna = MakeRgb(180, 200, 255);
            c.eye = MakeRgb(30, 50, 90);
            c.teamPaint = false;
            break;
        case StyleFlash:
            c.team = c.teamDark = MakeRgb(255, 255, 225);
            c.skin = c.glove = MakeRgb(255, 255, 245);
            c.boot = c.belt = c.buckle = c.antenna = MakeRgb(255, 240, 190);
            c.eye = MakeRgb(255, 200, 120);
            c.teamPaint = false;
            break;
        default: break;
    }
    return c;
}

// Thigh and shin are one capsule from the hip (x0, y0) to the foot (x1, y1), tapering from 3.6 to
// 3.2 in the dark team shade; the boot ellipse sits 0.8 below the foot point and covers the
// capsule end.
void DrawLeg(Canvas& cv, const Pose& pose, float x0, float y0, float x1, float y1) {
    FigureColours c = ColoursFor(pose.style);
    cv.Capsule(x0, y0, x1, y1, 3.6f, 3.2f, TeamBall(c, true));
    Paint boot = Ball(c.boot);
    boot.strength = 0.4f;
    // Side views: the boot points the way the figure looks (left before mirroring).
    bool side = pose.facing == FaceLeft || pose.facing == FaceRight;
    // Front boot: 4.8 by 3.2 centred on the foot; side boot: 5.4 by 3.0 centred 1.8 to its left.
    cv.Ellipse(x1 - (side ? 1.8f : 0.0f), y1 + 0.8f, side ? 5.4f : 4.8f, side ? 3.0f : 3.2f, boot);
}

void DrawArm(Canvas& cv, const Pose& pose, float x0, float y0, float x1, float y1) {
    FigureColours c = ColoursFor(pose.style);
    // Upper and lower arm are one capsule from the shoulder (x0, y0) to the hand (x1, y1); the
    // glove comes after it, so it covers the capsule end.
    cv.Capsule(x0, y0, x1, y1, 2.9f, 2.5f, TeamBall(c));
    cv.Circle(x1, y1, 3.5f, Ball(c.glove, false, true));
}

// The body ellipse spans 9.6 to each side in front and back views and 7.8 in side views; the belt
// sits 5 units below its centre and spans 1 unit less than that half-width on each side.
void DrawTorso(Canvas& cv, const Pose& pose, float x, float y) {
    FigureColours c = ColoursFor(pose.style);
    bool side = pose.facing == FaceLeft || pose.facing == FaceRight;
    cv.Ellipse(x, y, side ? 7.8f : 9.6f, 8.6f, TeamBall(c));
    // Belt with a buckle: gives the body a waist and a front.
    float bw = side ? 6.8f : 8.6f;
    cv.Capsule(x - bw, y + 5.0f, x + bw, y + 5.0f, 1.5f, 1.5f, Flat(c.belt), 0.6f);
    // The buckle marks the front: centred for FaceDown, near the left end for FaceLeft, near the
    // right end for FaceRight, and absent for FaceUp.
    if (pose.facing == FaceDown) cv.Box(x - 2.0f, y + 3.6f, 4.0f, 2.8f, Flat(c.buckle), 0.6f, 0.6f);
    if (pose.facing == FaceLeft) cv.Box(x - 7.5f, y + 3.6f, 3.0f, 2.8f, Flat(c.buckle), 0.6f, 0.6f);
    if (pose.facing == FaceRight) cv.Box(x + 4.5f, y + 3.6f, 3.0f, 2.8f, Flat(c.buckle), 0.6f, 0.6f);
}

// The helmet disc of radius 12.5 comes first, then face and antenna per facing, then an optional
// sweat drop; the skin ellipse is painted over the helmet so it shows as the face opening.
void DrawHead(Canvas& cv, const Pose& pose, float x, float y) {
    FigureColours c = ColoursFor(pose.style);
    Paint helmet = TeamBall(c);
    helmet.gloss = true;
    helmet.strength = 0.55f;
    const float r = 12.5f;
    cv.Circle(x, y, r, helmet, 1.1f);
    Paint skin = Ball(c.skin);
    skin.strength = 0.25f;
    switch (pose.facing) {
        case FaceUp:
            // The back of the helmet: a darker ridge.
            cv.Capsule(x, y - 9.5f, x, y + 9.0f, 1.6f, 1.6f, TeamBall(c, true), 0);
            DrawAntenna(cv, c, x, y - 11.0f, -1.0f);
            break;
        case FaceLeft:
        case FaceRight: {
            // s mirrors every horizontal face offset. DrawFigure turns FaceRight into FaceLeft
            // before calling here, so through DrawFigure s is always -1; the +1 case serves direct
            // calls.
            float s = pose.facing == FaceLeft ? -1.0f : 1.0f;
            cv.Ellipse(x + s * 4.6f, y + 1.4f, 7.2f, 7.4f, skin, 0.9f);
            // With hideFace, eyes and mouth are skipped and DrawFigure paints the near arm over
            // the head.
            if (!pose.hideFace) {
                DrawEye(cv, c, pose.expression, x + s * 7.0f, y + 0.4f);
                DrawMouth(cv, pose.expression, x + s * 8.3f, y + 5.2f);
            }
            cv.Circle(x + s * 3.2f, y + 4.0f, 1.2f, Flat(MakeRgb(255, 150, 150)), 0);
            DrawAntenna(cv, c, x - s * 1.0f, y - 11.0f, -s * 2.0f);
            break;
        }
        default: {
            // FaceDown also lands here. headTurn shifts the face by up to 3.5 units and the
            // antenna base follows at 0.3 of that. Example: headTurn 0.5 moves the face 1.75 right
            // and the antenna base about 0.53.
            float t = pose.headTurn * 3.5f;
            cv.Ellipse(x + t, y + 1.6f, 8.6f, 7.4f, skin, 0.9f);
            if (!pose.hideFace) {
                DrawEye(cv, c, pose.expression, x + t - 3.4f, y + 0.6f);
                DrawEye(cv, c, pose.expression, x + t + 3.4f, y + 0.6f);
                DrawMouth(cv, pose.expression, x + t, y + 5.4f);
            }
            cv.Circle(x + t - 6.0f, y + 4.2f, 1.2f, Flat(MakeRgb(255, 150, 150)), 0);
            cv.Circle(x + t + 6.0f, y + 4.2f, 1.2f, Flat(MakeRgb(255, 150, 150)), 0);
            DrawAntenna(cv, c, x + t * 0.3f, y - 11.0f, 1.0f);
            break;
        }
    }
    // The drop is a triangle tip over a circle at the helmet's upper right, at fixed offsets that
    // do not change with facing.
    if (pose.sweat) {
        Paint drop = Ball(MakeRgb(150, 210, 255), false, true);
        cv.Polygon({{x + 10.5f, y - 7.0f}, {x + 12.5f, y - 3.0f}, {x + 8.5f, y - 3.0f}}, drop, 0.7f);
        cv.Circle(x + 10.5f, y - 2.6f, 2.0f, drop, 0.7f);
    }
}

// Bomb of radius r centred on (cx, cy), with collar and fuse sizes scaled by r; body tints the
// shell, sparkPhase animates the spark, and fuse false stops after the shell.
void DrawBombBody(Canvas& cv, float cx, float cy, float r, const Rgb& body, float sparkPhase, bool fuse) {
    Paint shell = Ball(body, false, true);
    shell.strength = 0.75f;
    // Fuse collar on the upper right.
    float ax = cx + r * 0.55f, ay = cy - r * 0.72f;
    // Push and Pop confine the translate and the 0.6 rotation to the collar box, which is drawn
    // before the shell so the shell hides its lower part.
    cv.Push();
    cv.Translate(ax, ay);
    cv.Rotate(0.6f);
    cv.Box(-r * 0.28f, -r * 0.3f, r * 0.56f, r * 0.45f, Ball(MakeRgb(150, 150, 165)), 1.0f, 1.0f);
    cv.Pop();
    cv.Circle(cx, cy, r, shell, 1.2f);
    if (!fuse) return;
    // A curling fuse and its spark.
    float fx0 = ax + r * 0.12f, fy0 = ay - r * 0.22f;
    float fx1 = fx0 + r * 0.22f, fy1 = fy0 - r * 0.36f;
    float fx2 = fx1 + r * 0.34f, fy2 = fy1 - r * 0.08f;
    Paint rope = Flat(MakeRgb(222, 190, 130));
    cv.Capsule(fx0, fy0, fx1, fy1, r * 0.09f + 0.4f, r * 0.09f + 0.4f, rope, 0.7f);
    cv.Capsule(fx1, fy1, fx2, fy2, r * 0.09f + 0.4f, r * 0.08f + 0.4f, rope, 0.7f);
    // big scales both stars as 0.75 plus 0.35 times the sine term, so a sine value of 1 gives 1.1
    // and -1 gives 0.4; the two stars also turn in opposite directions at different rates as
    // sparkPhase grows.
    float big = 0.75f + 0.35f * Sin(sparkPhase * 2 * kPi);
    Paint outer = Flat(MakeRgb(255, 150, 30));
    Paint inner = Flat(MakeRgb(255, 250, 190));
    cv.Star(fx2, fy2, r * 0.55f * big, r * 0.2f * big, 6, sparkPhase * 2.1f, outer, 0);
    cv.Star(fx2, fy2, r * 0.32f * big, r * 0.12f * big, 4, -sparkPhase * 1.7f, inner, 0);
}

// Positions are relative to the feet at the origin, with negative y upwards. bob moves every body
// height by the same amount, but the feet rest at y -3 plus their own offsets, so they stay on the
// ground.
void DrawFigure(Canvas& cv, const Pose& pose) {
    FigureColours c = ColoursFor(pose.style);
    const float b = pose.bob;
    const float hipY = -13.0f + b, torsoY = -20.5f + b, shoulderY = -24.5f + b, headY = -38.5f + b;
    const bool side = pose.facing == FaceLeft || pose.facing == FaceRight;

    cv.Push();
    if (pose.facing == FaceRight) cv.Scale(-1, 1);  // right is the mirrored left view
    // Offsets are given on screen; the mirrored view needs them mirrored back.
    // In side views limb 0 is the near one, limb 1 the far one.
    Pose p = pose;
    // p gets FaceLeft and negated x offsets so that, after the -1 x scale, each offset still
    // points the way it does on screen. Example: handR.dx of +4 becomes -4 here and is drawn 4
    // units to the right.
    if (pose.facing == FaceRight) {
        p.facing = FaceLeft;
        p.footL.dx = -p.footL.dx;
        p.footR.dx = -p.footR.dx;
        p.handL.dx = -p.handL.dx;
        p.handR.dx = -p.handR.dx;
    }

    // Hands' resting places (or up above the head when carrying a bomb).
    float hlx = side ? -3.0f : -12.0f, hly = -15.5f + b;
    float hrx = side ? 3.0f : 12.0f, hry = -15.5f + b;
    // A carried bomb lifts both hands to y -51 plus bob, level with the top of the helmet (centre
    // -38.5, radius 12.5).
    if (p.carryBomb) {
        hlx = side ? -5.5f : -11.0f;
        hrx = side ? 1.5f : 11.0f;
        hly = hry = -51.0f + b;
    }
    hlx += p.handL.dx;
    hly += p.handL.dy;
    hrx += p.handR.dx;
    hry += p.handR.dy;
    const float flx = (side ? -1.0f : -5.5f) + p.footL.dx, fly = -3.0f + p.footL.dy;
    const float frx = (side ? 1.0f : 5.5f) + p.footR.dx, fry = -3.0f + p.footR.dy;

    // Draws leg which (0 left or near, 1 right or far) from hip to foot. For the bigFoot leg the
    // scale is applied about the foot point, so the foot stays in place while boot and leg grow by
    // footSize; Push and Pop keep the scale away from later parts.
    auto leg = [&](int which) {
        Pose lp = p;
        float fx = which == 0 ? flx : frx, fy = which == 0 ? fly : fry;
        float hx = side ? (which == 0 ? -1.0f : 1.0f) : (which == 0 ? -4.2f : 4.2f);
        cv.Push();
        if (p.bigFoot == which) {
            cv.Translate(fx, fy);
            cv.Scale(p.footSize, p.footSize);
            cv.Translate(-fx, -fy);
        }
        DrawLeg(cv, lp, hx, hipY, fx, fy);
        cv.Pop();
    };
    // Draws arm which from shoulder to hand. The bigHand arm is drawn here directly, with only the
    // glove radius multiplied by handSize, instead of through DrawArm; handSize 1.6 gives a glove
    // radius of 5.6.
    auto arm = [&](int which) {
        float hx = which == 0 ? hlx : hrx, hy = which == 0 ? hly : hry;
        float sx = side ? (which == 0 ? -1.5f : 1.5f) : (which == 0 ? -8.0f : 8.0f);
        cv.Push();
        if (p.bigHand == which) {
            cv.Capsule(sx, shoulderY, hx, hy, 2.9f, 2.6f, TeamBall(c));
            cv.Circle(hx, hy, 3.5f * p.handSize, Ball(c.glove, false, true), 1.1f);
        } else {
            DrawArm(cv, p, sx, shoulderY, hx, hy);
        }
        cv.Pop();
    };

    // Parts are painted back to front, each covering those before it; the branches below only
    // change that order.
    if (side) {
        // Far limbs first, in a darker shade of the same colours.
        leg(1);
        arm(1);
        leg(0);
        DrawTorso(cv, p, 0, torsoY);
        // When carrying, the near arm goes over the bomb; with hideFace it goes over the head to
        // cover the face; otherwise the head comes last and covers the shoulder end of the arm.
        if (p.carryBomb) {
            DrawHead(cv, p, 0, headY);
            DrawBombBody(cv, -1.0f, -60.0f + b, 8.5f, MakeRgb(45, 45, 70), 0.3f, true);
            arm(0);
        } else if (p.hideFace) {
            DrawHead(cv, p, 0, headY);
            arm(0);
        } else {
            arm(0);
            DrawHead(cv, p, 0, headY);
        }
    } else {
        bool back = p.facing == FaceUp;
        leg(0);
        leg(1);
        if (back) {
            // Seen from behind the arms are partly hidden by the body.
            if (!p.carryBomb) {
                arm(0);
                arm(1);
            }
            DrawTorso(cv, p, 0, torsoY);
            DrawHead(cv, p, 0, headY);
            // With a bomb, both arms come after torso, head and bomb, so they show holding it; a
            // big hand without a bomb is drawn a second time, on top of the head.
            if (p.carryBomb) {
                DrawBombBody(cv, 0, -59.5f + b, 8.5f, MakeRgb(45, 45, 70), 0.3f, true);
                arm(0);
                arm(1);
            } else if (p.bigHand >= 0) {
                arm(p.bigHand);  // a punch away from the viewer shows beside the head
            }
        } else {
            // Front view: torso, head and bomb first, then both arms in front of them.
            DrawTorso(cv, p, 0, torsoY);
            DrawHead(cv, p, 0, headY);
            if (p.carryBomb) DrawBombBody(cv, 0, -59.5f + b, 8.5f, MakeRgb(45, 45, 70), 0.3f, true);
            arm(0);
            arm(1);
        }
    }
    // Matches the Push above, undoing the mirror scale for FaceRight.
    cv.Pop();
}

}  // namespace FreeData
