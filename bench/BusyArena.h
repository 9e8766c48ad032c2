#pragma once
// The arena the match benchmarks play on: every free cell a brick, the
// solid pillars in between, ten start places spread over the field; and a
// ten-player round on it with every bomb the players want (annihilation):
// six people walking with the button held and four computer players.
#include <cstdint>
#include <memory>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace bench {

inline void MakeBrickScheme(GAME::Scheme& scheme) {
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x)
            scheme.cells[y * 15 + x].kind =
                static_cast<uint8_t>((x % 2 && y % 2) ? GAME::FieldKind::Solid : GAME::FieldKind::Brick);
    scheme.brickDensity = 70;
    scheme.CountBricks();
    const GAME::SchemeStart starts[10] = {{0, 0},  {14, 10}, {14, 0}, {0, 10}, {6, 0},
                                          {8, 10}, {0, 4},   {14, 6}, {6, 4},  {8, 6}};
    for (int i = 0; i < 10; ++i) scheme.startPositions[i] = starts[i];
}

// Every world plain, with the stand-in brick timing.
class PlainWorlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        out.flags = 0;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return index >= 0 && index <= 10;
    }
};

struct BusyMatch {
    static constexpr int kPeople = 6;

    Orvel::RandomGenerator rng{99};
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::Players players;
    GAME::Scheme scheme;
    PlainWorlds worlds;
    std::unique_ptr<GAME::Match> match;

    // The match begun and its first round started.
    BusyMatch() {
        GAME::AnimTiming::MakeDefaults(timing);
        for (int32_t slot = 0; slot < GAME::SoundSlotCount; ++slot)
            for (uint32_t v = 0; v < 3; ++v) sfx.AddVariant(slot, static_cast<uint32_t>(slot) * 16 + v + 1);
        MakeBrickScheme(scheme);
        GAME::MatchRules rules;
        rules.matchTime = 0;
        rules.annihilation = true;
        for (int i = 0; i < 10; ++i)
            rules.playerModes[i] =
                static_cast<int32_t>(i < kPeople ? GAME::PlayerMode::Human : GAME::PlayerMode::Computer);
        match = std::make_unique<GAME::Match>(players, rng, sfx, timing, worlds);
        match->Begin(rules, &scheme);
        match->StartRound();
    }

    // The people's inputs of frame f: each walks one way for 40 frames, then
    // turns, the button held (a bomb every 0.05 s while it walks).
    static void PeopleInputs(int32_t f, GAME::ProfileInput* in) {
        static const int32_t kWays[] = {GAME::InputUp, GAME::InputRight, GAME::InputDown, GAME::InputLeft};
        for (int i = 0; i < kPeople; ++i) {
            in[i].bits = kWays[(f / 40 + i) % 4] | GAME::InputPrimaryHeld;
            in[i].verticalLast = (in[i].bits & (GAME::InputUp | GAME::InputDown)) ? 1 : 0;
        }
    }
};

}  // namespace bench
