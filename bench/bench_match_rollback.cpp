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

#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRollback.h"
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

constexpr int kSlots = GAME::Players::kCount;

// Ten players with every bomb they want (annihilation): six people walking
// with the button held and four computer players, played into the round
// until the arena is busy.
struct BusyRound {
    Orvel::RandomGenerator rng{99};
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::Players players;
    GAME::Scheme scheme;
    Worlds worlds;
    std::unique_ptr<GAME::Match> match;
    std::unique_ptr<GAME::MatchRollback> rollback;
    GAME::MatchSnapshot busy;
    int32_t frame = 0;  // the host's frames sent so far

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
        for (int i = 0; i < kSlots; ++i)
            rules.playerModes[i] = static_cast<int32_t>(i < 6 ? GAME::PlayerMode::Human : GAME::PlayerMode::Computer);
        match = std::make_unique<GAME::Match>(players, rng, sfx, timing, worlds);
        match->Begin(rules, &scheme);
        match->StartRound();
        GAME::ProfileInput in[kSlots];
        for (int32_t f = 0; f < 240 && match->Phase() == GAME::MatchPhase::Playing; ++f) {
            Inputs(f, in);
            match->Frame(Orvel::Fixed::FromRaw(1092), in);
        }
        match->TakeSnapshot(busy);
        rollback = std::make_unique<GAME::MatchRollback>(*match, sfx);
    }

    static void Inputs(int32_t f, GAME::ProfileInput* in) {
        static const int32_t kWays[] = {GAME::InputUp, GAME::InputRight, GAME::InputDown, GAME::InputLeft};
        for (int i = 0; i < 6; ++i) {
            in[i].bits = kWays[(f / 40 + i) % 4] | GAME::InputPrimaryHeld;
            in[i].verticalLast = (in[i].bits & (GAME::InputUp | GAME::InputDown)) ? 1 : 0;
        }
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
            Inputs(f, own);
            rollback->AdvancePredicted(own, 1);
        }
    }

    // One displayed frame; false when the round ended.
    bool DisplayedFrame() {
        GAME::ProfileInput in[kSlots];
        ++frame;
        Inputs(frame, in);
        rollback->Confirm(frame, in, Step(frame));
        rollback->Reconcile();
        Inputs(rollback->PresentFrame() + 1, in);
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
