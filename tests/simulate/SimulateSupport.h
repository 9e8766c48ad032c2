#pragma once
// Shared pieces of the simulation tests: whole matches of computer players
// played with the match runner (the free data set and temporary folders come
// from the fixture library, tests/support).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchRunner.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"

namespace simtest {

// The schemes of the free data set. Sweeps have a test per scheme, made
// before the set is read; they check that it holds exactly these.
constexpr uint32_t kFreeDataSchemes = 12;

// Worlds made in the test: the world index picks which specials are on
// (index 0 none, 1 every one, the rest one kind each), so matches meet all of them.
class TestWorlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override;
};

struct MatchResult {
    bool started = false;
    bool stuck = false;  // a round hit the frame cap
    uint64_t hash = 0;
    std::vector<GAME::RoundRecord> rounds;
    int32_t matchWinner = -1;
    bool over = false;
};

// Plays a match of `players` computer players on the scheme with the rules
// (player modes are set here) until it is won or `maxRounds` rounds are played.
// The match plays on a copy of the scheme (every round start writes into it
// which extras hide under the bricks), so matches on one scheme may run side
// by side; a null scheme gives no match.
MatchResult PlayMatch(const GAME::Scheme* scheme, GAME::MatchRules rules, int players, uint32_t seed, int maxRounds);

// Calls job(i) for every i below `count`, on as many threads as the machine
// has cores, and returns when all are done. A match keeps its whole state in
// the objects it is given (random numbers, players, sound slots, arena, its
// copy of the scheme) and the match code has no globals of its own, so
// matches are independent: a sweep plays them side by side, each job writing
// only its own result, and checks the results afterwards on the test's thread.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& job);

// One match of a sweep, as PlayMatch takes it.
struct MatchSetup {
    const GAME::Scheme* scheme = nullptr;
    GAME::MatchRules rules;
    int players = 2;
    uint32_t seed = 1;
    int maxRounds = 1;
};

// Plays the matches side by side; the results in the order of `setups`.
std::vector<MatchResult> PlayMatches(const std::vector<MatchSetup>& setups);

}  // namespace simtest
