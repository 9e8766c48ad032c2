#pragma once
// The player figure: a round-headed bomber in the green team colour (the game
// re-tints it per player), drawn from a pose so walking, kicking, punching,
// panicking and dying share one body.
#include "Canvas.h"

namespace FreeData {

enum Facing { FaceDown = 0, FaceUp = 1, FaceLeft = 2, FaceRight = 3 };

enum Expression { LookNormal, LookScared, LookDead, LookHappy, LookShock, LookDizzy, LookClosed };

enum BodyStyle {
    StyleNormal,
    StyleBurnt,   // charcoal all over, white eyes
    StyleStone,   // grey stone
    StyleFrozen,  // pale blue
    StyleFlash,   // almost white (a blast of light)
};

struct Limb {
    float dx = 0, dy = 0;  // offset of the hand or foot from its resting place
};

struct Pose {
    Facing facing = FaceDown;
    float bob = 0;      // body height offset (negative is up)
    Limb footL, footR;  // left/right as seen on screen
    Limb handL, handR;
    float handSize = 1.0f;  // glove scale (punching)
    int bigHand = -1;       // 0 left, 1 right: that glove drawn large and in front
    float footSize = 1.0f;
    int bigFoot = -1;
    Expression expression = LookNormal;
    BodyStyle style = StyleNormal;
    bool carryBomb = false;  // arms up, bomb over the head
    float headTurn = 0;      // -1..1: face looks left..right (front view only)
    bool sweat = false;
    bool hideFace = false;  // hands over the eyes
};

// Draws the figure with its feet at the canvas origin of the current transform
// (y grows downwards; the figure stands about 50 units tall).
void DrawFigure(Canvas& canvas, const Pose& pose);

// Single parts, for deaths where the figure falls apart.
void DrawHead(Canvas& canvas, const Pose& pose, float x, float y);
void DrawTorso(Canvas& canvas, const Pose& pose, float x, float y);
void DrawLeg(Canvas& canvas, const Pose& pose, float x0, float y0, float x1, float y1);
void DrawArm(Canvas& canvas, const Pose& pose, float x0, float y0, float x1, float y1);

// Colours of the figure for a body style.
struct FigureColours {
    Rgb team, teamDark, skin, glove, boot, belt, buckle, antenna, eye;
    bool teamPaint = true;
};
FigureColours ColoursFor(BodyStyle style);

// The standard bomb as held or thrown (also used for the bomb animations).
void DrawBombBody(Canvas& canvas, float cx, float cy, float r, const Rgb& body, float sparkPhase, bool fuse);

}  // namespace FreeData
