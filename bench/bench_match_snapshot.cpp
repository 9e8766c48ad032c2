// The match as a value in a ten-player round in full play: how large a
// snapshot is (counter "bytes"; the goal is at most 64 KiB), and how long
// taking one and restoring one take (the goal is at most 20 µs each), with
// the most objects any frame of the first seconds of the round held.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Dockable.h"
#include "game/match/Match.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchSnapshot.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace {

class Worlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        out.flags = 0;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return index >= 0 && index <= 10;
    }
};

// Ten players with every bomb they want (annihilation): six people holding
// the button down (a bomb every 0.05 s while they walk) and four computer
// players. The busiest frame of the first ten seconds is kept.
struct BusyRound {
    Orvel::RandomGenerator rng{99};
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::Players players;
    GAME::Scheme scheme;
    Worlds worlds;
    std::unique_ptr<GAME::Match> match;
    GAME::MatchSnapshot busiest;
    size_t bombs = 0, flames = 0;

    BusyRound() {
        GAME::AnimTiming::MakeDefaults(timing);
        for (int32_t slot = 0; slot < GAME::SoundSlotCount; ++slot)
            for (uint32_t v = 0; v < 3; ++v) sfx.AddVariant(slot, static_cast<uint32_t>(slot) * 16 + v + 1);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 15; ++x)
                scheme.cells[y * 15 + x].kind =
                    static_cast<uint8_t>((x % 2 && y % 2) ? GAME::FieldKind::Solid : GAME::FieldKind::Brick);
        scheme.brickDensity = 70;
        scheme.CountBricks();
        const GAME::SchemeStart starts[10] = {{0, 0},  {14, 10}, {14, 0}, {0, 10}, {6, 0},
                                              {8, 10}, {0, 4},   {14, 6}, {6, 4},  {8, 6}};
        for (int i = 0; i < 10; ++i) scheme.startPositions[i] = starts[i];
        GAME::MatchRules rules;
        rules.matchTime = 0;
        rules.annihilation = true;
        for (int i = 0; i < 10; ++i)
            rules.playerModes[i] = static_cast<int32_t>(i < 6 ? GAME::PlayerMode::Human : GAME::PlayerMode::Computer);
        match = std::make_unique<GAME::Match>(players, rng, sfx, timing, worlds);
        match->Begin(rules, &scheme);
        match->StartRound();

        static const int32_t kWays[] = {GAME::InputUp, GAME::InputRight, GAME::InputDown, GAME::InputLeft};
        GAME::ProfileInput in[10];
        GAME::MatchSnapshot now;
        for (int32_t frame = 0; frame < 600 && match->Phase() == GAME::MatchPhase::Playing; ++frame) {
            for (int i = 0; i < 6; ++i) {
                in[i].bits = kWays[(frame / 40 + i) % 4] | GAME::InputPrimaryHeld;
                in[i].verticalLast = (in[i].bits & (GAME::InputUp | GAME::InputDown)) ? 1 : 0;
            }
            match->Frame(Orvel::Fixed::FromRaw(1092), in);
            match->TakeSnapshot(now);
            if (now.objects.size() > busiest.objects.size()) busiest = now;
        }
        for (const GAME::MatchSnapshot::ObjectState& o : busiest.objects) {
            if (o.objectClass == GAME::Dockable::ClassBomb) ++bombs;
            if (o.objectClass == GAME::Dockable::ClassExplosion) ++flames;
        }
        match->RestoreSnapshot(busiest);
    }
};

BusyRound& Round() {
    static BusyRound* round = new BusyRound();
    return *round;
}

void Describe(benchmark::State& state, const BusyRound& r) {
    state.counters["bytes"] = static_cast<double>(r.busiest.SizeBytes());
    state.counters["objects"] = static_cast<double>(r.busiest.objects.size());
    state.counters["bombs"] = static_cast<double>(r.bombs);
    state.counters["flames"] = static_cast<double>(r.flames);
}

// Into a snapshot that has grown already (as the ring of recent frames keeps them).
void BM_TakeSnapshot(benchmark::State& state) {
    BusyRound& r = Round();
    GAME::MatchSnapshot s = r.busiest;
    for (auto _ : state) {
        r.match->TakeSnapshot(s);
        benchmark::DoNotOptimize(s.objects.data());
        benchmark::ClobberMemory();
    }
    Describe(state, r);
}
BENCHMARK(BM_TakeSnapshot);

void BM_RestoreSnapshot(benchmark::State& state) {
    BusyRound& r = Round();
    for (auto _ : state) {
        const bool ok = r.match->RestoreSnapshot(r.busiest);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    Describe(state, r);
}
BENCHMARK(BM_RestoreSnapshot);

// Comparing two snapshots by their checksums.
void BM_SnapshotHash(benchmark::State& state) {
    BusyRound& r = Round();
    for (auto _ : state) benchmark::DoNotOptimize(r.busiest.Hash());
    Describe(state, r);
}
BENCHMARK(BM_SnapshotHash);

}  // namespace

BENCHMARK_MAIN();
