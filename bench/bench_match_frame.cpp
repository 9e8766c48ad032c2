// One frame of a round with ten, or four, computer players (arena, danger
// map, brains, movement), measured in the middle of a busy round.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BusyArena.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace {

// Holds everything one playfield round needs. pf is built from rng, sfx and timing; since it is
// declared after them, it is destroyed before them.
struct Round {
    Orvel::RandomGenerator rng{99};
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::Players players;
    GAME::Scheme scheme;
    GAME::MatchRules rules;
    std::unique_ptr<GAME::Playfield> pf;

    explicit Round(int count) {
        GAME::AnimTiming::MakeDefaults(timing);
        pf = std::make_unique<GAME::Playfield>(rng, sfx, timing);
        bench::MakeBrickScheme(scheme);
        rules.matchTime = 0;
        // The first `count` of the ten slots play as computers and the rest are off; count 4 fills
        // slots 0 to 3.
        for (int i = 0; i < 10; ++i)
            rules.playerModes[i] = static_cast<int32_t>(i < count ? GAME::PlayerMode::Computer : GAME::PlayerMode::Off);
        Start();
    }
    void Start() {
        players.ApplyRules(rules);
        players.StartRound(scheme);
        pf->BuildRound(scheme, players, rules);
    }
    // Starts a fresh round once the current one is decided, so a long run keeps measuring play.
    // The players are updated only on frames where the playfield's Update returns true.
    void Frame() {
        const Orvel::Fixed dt = Orvel::Fixed::FromRaw(1092);
        if (pf->RoundDecided()) Start();
        if (pf->Update(dt, players)) players.UpdateAll(*pf, scheme, nullptr);
    }
};

void RunFrames(benchmark::State& state, int players) {
    auto round = std::make_unique<Round>(players);
    // These 120 untimed frames bring the round to the middle of play before measuring starts.
    for (int i = 0; i < 120; ++i) round->Frame();  // into the round
    for (auto _ : state) {
        round->Frame();
        benchmark::ClobberMemory();
    }
}

void BM_TenComputerPlayersFrame(benchmark::State& state) { RunFrames(state, 10); }
BENCHMARK(BM_TenComputerPlayersFrame);

// The usual four-player match.
void BM_FourComputerPlayersFrame(benchmark::State& state) { RunFrames(state, 4); }
BENCHMARK(BM_FourComputerPlayersFrame);

}  // namespace

BENCHMARK_MAIN();
