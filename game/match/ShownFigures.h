#pragma once
// How the figures of a round played ahead of the host's frames are drawn:
// for the eye only, the match never reads it. A correction moves a figure
// at once in the match; on the screen it glides there over a few frames. A
// figure that died only in frames the host has not confirmed yet is drawn
// as it stood in the last confirmed frame, and the scores are the confirmed
// ones: a death or a point is never shown and then taken back.
#include <cstdint>

#include "game/match/MatchSnapshot.h"

namespace GAME {

struct ShownFigures {
    static constexpr int kCount = MatchSnapshot::kPlayers;
    // What is left of a correction's jump, in cells: drawn at position + this.
    float glideX[kCount] = {}, glideY[kCount] = {};
    // The state at the end of the last confirmed frame (null: the match's
    // own state is confirmed).
    const MatchSnapshot* confirmed = nullptr;
    // Drawn as confirmed holds it (dead only in a guess so far).
    bool held[kCount] = {};
};

}  // namespace GAME
