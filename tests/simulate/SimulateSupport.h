#pragma once
// Shared pieces of the simulation tests: a private temporary folder, the free
// data set of the test assets, and whole matches of computer players played
// with the match runner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/detonaut-simulate-XXXXXX";
        if (mkdtemp(&pattern[0])) path = pattern;
    }
    ~TempFolder() {
        if (!path.empty()) {
            const std::string cmd = "rm -rf '" + path + "'";
            if (std::system(cmd.c_str()) != 0) path.clear();
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

// The DATA folder of the free data set (testassets::FreeDataFolder, read
// only). Empty when there is none (the test fails with the reason).
const std::string& FreeDataFolder();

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
MatchResult PlayMatch(GAME::Scheme* scheme, GAME::MatchRules rules, int players, uint32_t seed, int maxRounds);

}  // namespace simtest
