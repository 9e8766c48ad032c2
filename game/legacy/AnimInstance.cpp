/*
 * Many game objects can share one Anim this way: before each call, the instance copies its own
 * time (and for drawing its colours) into the shared Anim, and Advance copies the new time back.
 * The Anim itself keeps no per-object state between calls.
 */
#include "AnimInstance.h"

#include "Anim.h"

namespace GAME {

bool AnimInstance::Advance(Orvel::Fixed dt) {
    if (!anim) return false;
    // The shared Anim holds a single time, so it is set from this instance before the step and
    // read back after it; otherwise objects using the same animation would move each other's
    // playback.
    anim->time = time;
    const bool running = anim->Advance(dt);
    time = anim->time;
    return running;
}

namespace {

bool DrawAtPixel(AnimInstance& instance, float px, float py, AnimDrawList& out) {
    out.count = 0;
    Anim* anim = instance.anim;
    if (!anim) return false;
    const float* tint = instance.tint;
    const float* baseColour = instance.baseColour;
    anim->time = instance.time;
    for (int k = 0; k < 4; ++k) {
        // The colour layer is tinted by the product of both colours, e.g. tint 0.5 and base colour
        // 0.8 give 0.4.
        anim->tint[k] = tint[k] * baseColour[k];
        anim->baseColour[k] = baseColour[k];
    }
    return anim->PrepareDraw(px, py, out);
}

}  // namespace

bool AnimInstance::PrepareDrawAt(float x, float y, AnimDrawList& out) {
    return DrawAtPixel(*this, x * kCellPixelsX, y * kCellPixelsY, out);
}

bool AnimInstance::PrepareDraw(Orvel::Fixed x, Orvel::Fixed y, float z, AnimDrawList& out) {
    return DrawAtPixel(*this, x.ToFloat() * kCellPixelsX, y.ToFloat() * kCellPixelsY + z, out);
}

}  // namespace GAME
