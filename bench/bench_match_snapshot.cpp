// The match as a value in a ten-player round in full play: how large a
// snapshot is (counter "bytes"; the goal is at most 64 KiB), and how long
// taking one and restoring one take (the goal is at most 20 µs each), with
// the most objects any frame of the first seconds of the round held.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BusyArena.h"
#include "game/match/Dockable.h"
#include "game/match/Match.h"
#include "game/match/MatchSnapshot.h"

namespace {

// The busiest frame of the first ten seconds is kept.
struct BusyRound : bench::BusyMatch {
    GAME::MatchSnapshot busiest;
    size_t bombs = 0, flames = 0;

    BusyRound() {
        GAME::ProfileInput in[10];
        GAME::MatchSnapshot now;
        for (int32_t frame = 0; frame < 600 && match->Phase() == GAME::MatchPhase::Playing; ++frame) {
            PeopleInputs(frame, in);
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
