#pragma once
// Inputs of people for a match, made from a seed: runs of walking one way
// (or standing), a bomb laid now and then with the button held a while
// after it (a bomb grabbed is carried and thrown when it is let go), and the
// second button now and then.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/RandomGenerator.h"
#include "game/match/MatchTypes.h"
#include "game/match/Players.h"

namespace matchtest {

using FrameInputs = std::array<GAME::ProfileInput, GAME::Players::kCount>;

// How often each thing happens: one frame in `turnEvery` a new way, one in
// `pressEvery` a press held up to `holdMax` frames, one in `secondaryEvery`
// the second button (0: never, and nothing drawn for it).
struct PeopleHabits {
    uint32_t turnEvery = 16, pressEvery = 24, holdMax = 50, secondaryEvery = 40;
};

// `frames` frames of inputs for the first `people` slots (the others none).
inline std::vector<FrameInputs> PeopleInputs(size_t frames, int people, uint32_t seed, const PeopleHabits& habits) {
    Orvel::RandomGenerator r(seed);
    static const int32_t kWays[] = {GAME::InputUp, GAME::InputDown, GAME::InputLeft, GAME::InputRight, 0};
    std::vector<FrameInputs> out(frames);
    int32_t way[GAME::Players::kCount] = {};
    int32_t hold[GAME::Players::kCount] = {};
    for (FrameInputs& in : out)
        for (int slot = 0; slot < people; ++slot) {
            if (r.Next() % habits.turnEvery == 0) way[slot] = kWays[r.Next() % 5];
            int32_t bits = way[slot];
            if (r.Next() % habits.pressEvery == 0) {
                bits |= GAME::InputPrimary;
                hold[slot] = static_cast<int32_t>(r.Next() % habits.holdMax);
            }
            if (hold[slot] > 0) {
                --hold[slot];
                bits |= GAME::InputPrimaryHeld;
            }
            if (habits.secondaryEvery && r.Next() % habits.secondaryEvery == 0) bits |= GAME::InputSecondary;
            in[static_cast<size_t>(slot)].bits = bits;
            in[static_cast<size_t>(slot)].verticalLast = (bits & (GAME::InputUp | GAME::InputDown)) ? 1 : 0;
        }
    return out;
}

}  // namespace matchtest
