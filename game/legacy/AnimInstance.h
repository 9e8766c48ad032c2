#pragma once
// A game object's own playback of a shared animation: the time and the colours
// live here, the frames in the GAME::Anim. A player holds one per animation
// index, bombs and flames hold one each.
#include "engine/core/Fixed.h"

namespace GAME {

class Anim;
struct AnimDrawList;

struct AnimInstance {
    Orvel::Fixed time;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float baseColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Anim* anim = nullptr;  // not owned

    // Advances the animation by dt seconds from this instance's time; false
    // when a non-looping animation has reached its end (and once per pass of
    // a looping one). Without an animation nothing happens and the result is false.
    bool Advance(Orvel::Fixed dt);
    // The quads of the current frame at a position in field cells plus a
    // vertical pixel offset z: one cell is 40 x 36 pixels.
    bool PrepareDraw(Orvel::Fixed x, Orvel::Fixed y, float z, AnimDrawList& out);
    // The same with the position as floats in field cells.
    bool PrepareDrawAt(float x, float y, AnimDrawList& out);
};

// Field cell to pixel mapping of all sprite drawing.
constexpr float kCellPixelsX = 40.0f;
constexpr float kCellPixelsY = 36.0f;

}  // namespace GAME
