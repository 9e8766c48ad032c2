// What a displayed frame costs a machine that plays ahead and is corrected:
// a ten-player round in full play, the present 12 (about a 150 ms round
// trip) or 20 frames (the bound) ahead of the confirmed frame, and every
// confirmed frame differing from its prediction. One iteration is one
// displayed frame: a frame confirmed, the rollback to its start and the
// frames up to the present again (restore + frames), and the next frame
// predicted. The goal is at most 2 ms at 12 frames. Counter "resimulated":
// frames simulated again per displayed frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BusyArena.h"
#include "game/match/Match.h"
#include "game/match/MatchRollback.h"
#include "game/match/MatchSnapshot.h"
#include "game/match/Players.h"

namespace {

constexpr int kSlots = GAME::Players::kCount;

// Played into the round until the arena is busy.
struct BusyRound : bench::BusyMatch {
    std::unique_ptr<GAME::MatchRollback> rollback;
    GAME::MatchSnapshot busy;
    int32_t frame = 0;  // the host's frames sent so far

    BusyRound() {
        GAME::ProfileInput in[kSlots];
        for (int32_t f = 0; f < 240 && match->Phase() == GAME::MatchPhase::Playing; ++f) {
            PeopleInputs(f, in);
            match->Frame(Orvel::Fixed::FromRaw(1092), in);
        }
        match->TakeSnapshot(busy);
        rollback = std::make_unique<GAME::MatchRollback>(*match, sfx);
    }

    // The host's frame steps alternate, so every prediction of the step is wrong.
    static Orvel::Fixed Step(int32_t f) { return Orvel::Fixed::FromRaw(f % 2 ? 1092 : 1093); }

    // Back to the busy moment, the present `ahead` frames past the confirmed one.
    void Restart(int32_t ahead) {
        match->RestoreSnapshot(busy);
        rollback->BeginRound(Step(0));
        frame = 0;
        GAME::ProfileInput own[kSlots];
        for (int32_t f = 1; f <= ahead; ++f) {
            PeopleInputs(f, own);
            rollback->AdvancePredicted(own, 1);
        }
    }

    // One displayed frame; false when the round ended.
    bool DisplayedFrame() {
        GAME::ProfileInput in[kSlots];
        ++frame;
        PeopleInputs(frame, in);
        rollback->Confirm(frame, in, Step(frame));
        rollback->Reconcile();
        PeopleInputs(rollback->PresentFrame() + 1, in);
        return rollback->AdvancePredicted(in, 1);
    }
};

BusyRound& Round() {
    static BusyRound* round = new BusyRound();
    return *round;
}

void BM_RollbackDisplayedFrame(benchmark::State& state) {
    BusyRound& r = Round();
    const int32_t ahead = static_cast<int32_t>(state.range(0));
    r.Restart(ahead);
    const GAME::MatchRollback::Counts start = r.rollback->Figures();
    for (auto _ : state) {
        if (!r.DisplayedFrame()) {
            state.PauseTiming();
            r.Restart(ahead);
            state.ResumeTiming();
        }
    }
    const GAME::MatchRollback::Counts& end = r.rollback->Figures();
    const double displayed = static_cast<double>(state.iterations());
    state.counters["resimulated"] = static_cast<double>(end.resimulatedFrames - start.resimulatedFrames) / displayed;
    state.counters["largest"] = end.largestResimulation;
}
BENCHMARK(BM_RollbackDisplayedFrame)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
