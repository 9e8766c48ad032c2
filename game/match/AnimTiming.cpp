/*
 * Keeps per-frame speed tables for animation clips and moves playback times through them, with
 * time counted in frames and the whole part picking the current frame. MakeDefaults gives every
 * player clip four looping frames at 20 fps first, then overwrites the ranges that differ, so its
 * loops must stay in this order.
 */
#include "AnimTiming.h"

namespace GAME {

using Orvel::Fixed;

// Every one of the 256 slots gets fps, so a frame later set past frameCount still reads this
// speed.
void AnimClip::SetUniform(int32_t frames, Fixed fps, bool looping) {
    if (frames < 0) frames = 0;
    if (frames > 65535) frames = 65535;
    frameCount = frames;
    loop = looping;
    for (int i = 0; i < kMaxFrames; ++i) speed[i] = fps;
}

void AnimClip::SetFrameSpeed(int32_t frame, Fixed fps) {
    if (frame >= 0 && frame < kMaxFrames) speed[frame] = fps;
}

Fixed AnimClip::SpeedOf(int32_t frame) const {
    if (frame < 0) return speed[0];
    // Clips longer than kMaxFrames reuse the last stored speed, and a negative frame uses the
    // first.
    return frame < kMaxFrames ? speed[frame] : speed[kMaxFrames - 1];
}

// Example: 4 looping frames at 20 fps with time 3.9 and dt 0.05 gives 4.9, which wraps to 0.9 and
// returns false. A time outside the clip moves one frame per second.
bool AnimClip::Advance(Fixed& time, Fixed dt) const {
    const int32_t i = time.Floor();
    if (i >= 0 && i < frameCount)
        time += dt * SpeedOf(i);
    else
        time += dt;
    const Fixed n = Fixed::FromInt(frameCount);
    if (time >= n) {
        time = loop ? time - n : n;
        return false;
    }
    return true;
}

void AnimTiming::MakeDefaults(AnimTiming& out) {
    const Fixed fps20 = Fixed::FromInt(20);
    for (int i = 0; i < AnimCount; ++i) out.player[i].SetUniform(4, fps20, true);
    for (int i = AnimDieFirst; i <= AnimDieLast; ++i) {
        // Death pictures end on a frame that lasts four times as long.
        out.player[i].SetUniform(12, fps20, false);
        // The first eleven frames take 0.55 s and frame 11, at 5 fps, takes a further 0.2 s.
        out.player[i].SetFrameSpeed(11, Fixed::FromInt(5));
    }
    // This covers the kick and punch indices, 25 to 32: five frames at 20 fps is 0.25 s.
    for (int i = AnimKickUp; i < AnimBomb; ++i) out.player[i].SetUniform(5, fps20, false);
    out.player[AnimBomb].SetUniform(8, fps20, true);
    out.player[AnimJellyBomb].SetUniform(8, fps20, true);
    out.player[AnimTriggerBomb].SetUniform(8, fps20, true);
    // A flame piece does not loop, so Advance returns false after 0.5 s, and Explosion removes it
    // then.
    for (int i = AnimExpCenter; i <= AnimExpRightEnd; ++i) out.player[i].SetUniform(10, fps20, false);
    for (int i = AnimWillDieFirst; i <= AnimWillDieLast; ++i) out.player[i].SetUniform(10, fps20, true);
}

void AnimTiming::MakeDefaultBrick(AnimClip& out) { out.SetUniform(10, Fixed::FromInt(20), false); }

}  // namespace GAME
