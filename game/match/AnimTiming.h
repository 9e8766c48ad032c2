#pragma once
// How long the animations last that the match rules wait for: a flame lives
// until its piece's animation ends, a breaking brick until the brick animation
// ends, a dead player leaves when its death animation ends, and kicks, punches
// and the "will die" loop hand back to walking when theirs end. Only the frame
// speeds matter to the rules, so this is all the simulation keeps; the drawing
// side fills it from the loaded animation sets (or tests build it directly).
#include <cstdint>

#include "engine/core/Fixed.h"

namespace GAME {

// The frame timing of one animation: a list of frame speeds (frames per second)
// advanced exactly as the animation sets advance their playback time.
struct AnimClip {
    // Longer frame lists use the speed of their last stored frame beyond this.
    static constexpr int kMaxFrames = 256;

    int32_t frameCount = 0;
    bool loop = false;
    Orvel::Fixed speed[kMaxFrames];

    // frames frames at fps frames per second; a count above 65535 is capped.
    void SetUniform(int32_t frames, Orvel::Fixed fps, bool looping);
    // Sets one frame's speed (ignored outside the stored frames).
    void SetFrameSpeed(int32_t frame, Orvel::Fixed fps);
    Orvel::Fixed SpeedOf(int32_t frame) const;

    // Advances a playback time (in frames) by dt seconds. False when a
    // non-looping clip has reached its end (time then stays at the frame count)
    // and once per pass of a looping one (time wraps round).
    bool Advance(Orvel::Fixed& time, Orvel::Fixed dt) const;
};

// Indices of the 51 player animations (shared by every colour).
enum PlayerAnim : int32_t {
    AnimDieFirst = 0,
    AnimDieLast = 16,
    AnimWalkUp = 17,
    AnimWalkDown = 18,
    AnimWalkBombUp = 21,
    AnimKickUp = 25,
    AnimPunchUp = 29,
    AnimBomb = 33,
    AnimJellyBomb = 34,
    AnimTriggerBomb = 35,
    AnimExpCenter = 36,
    AnimExpUp = 37,
    AnimExpDown = 38,
    AnimExpLeft = 39,
    AnimExpRight = 40,
    AnimExpUpEnd = 41,
    AnimExpDownEnd = 42,
    AnimExpLeftEnd = 43,
    AnimExpRightEnd = 44,
    AnimWillDieFirst = 45,
    AnimWillDieLast = 50,
    AnimCount = 51,
};

struct AnimTiming {
    AnimClip player[AnimCount];

    // Stand-in timing for a machine that loads no pictures: a death of 0.8 s,
    // flames of 0.5 s, kicks and punches of 0.25 s, looping walks and bombs.
    static void MakeDefaults(AnimTiming& out);
    // Stand-in brick-breaking timing: 0.5 s.
    static void MakeDefaultBrick(AnimClip& out);
};

}  // namespace GAME
