// A round played ahead on predictions and corrected by the confirmed frames
// ends exactly where the same round played in lock-step on the confirmed
// inputs ends: the same state hash at every confirmed frame, the same
// present once everything is confirmed, whatever the delay of the
// confirmations; the prediction stops at its bound; a round's end counts
// only when it is confirmed; a frame's sounds reach the device at its first
// simulation, and once it was played again what was heard follows it (cut
// short, or played late), so that in the end the device heard the round's
// sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PeopleInputs.h"
#include "engine/core/NameId.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRollback.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "support/TestAssets.h"

namespace {

using GAME::MatchPhase;
using GAME::MatchRollback;
using Orvel::Fixed;

constexpr int kSlots = GAME::Players::kCount;
using matchtest::FrameInputs;

class Worlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        if (index < 0 || index > 10) return false;
        out.flags = index == 0 ? 0u : GAME::WorldConveyors | GAME::WorldTrampolines;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return true;
    }
};

// The sound device: every sound it is handed, in order.
class CountingPlayer : public GAME::SfxPlayer {
public:
    Orvel::NameId Load(Orvel::NameId id) override { return id; }
    void Unload(Orvel::NameId) override {}
    void Play(Orvel::NameId id) override { heard.push_back(id); }
    void Stop(Orvel::NameId id) override { stopped.push_back(id); }
    // What it was handed to play, less what it was told to cut short (sorted).
    std::vector<Orvel::NameId> Left() const {
        std::vector<Orvel::NameId> left = heard, cut = stopped;
        std::sort(left.begin(), left.end());
        std::sort(cut.begin(), cut.end());
        std::vector<Orvel::NameId> out;
        std::set_difference(left.begin(), left.end(), cut.begin(), cut.end(), std::back_inserter(out));
        return out;
    }
    std::vector<Orvel::NameId> heard, stopped;
};

// A machine's match: people in the first `people` slots, computer players
// in the rest.
struct Machine {
    Orvel::RandomGenerator rng{1};
    GAME::SfxManager sfx;
    CountingPlayer device;
    GAME::Players players;
    GAME::AnimTiming timing;
    Worlds worlds;
    GAME::Scheme scheme;
    std::unique_ptr<GAME::Match> match;

    Machine(const GAME::Scheme& s, int people, uint32_t seed) : scheme(s) {
        GAME::AnimTiming::MakeDefaults(timing);
        for (int32_t slot = 0; slot < GAME::SoundSlotCount; ++slot)
            for (int v = 0; v < 1 + slot % 3; ++v) {
                char name[40];
                std::snprintf(name, sizeof name, "rollback_sound_%d_%d", static_cast<int>(slot), v);
                sfx.AddVariant(slot, Orvel::HashName(name));
            }
        sfx.SetPlayer(&device);
        rng.Seed(seed);
        match = std::make_unique<GAME::Match>(players, rng, sfx, timing, worlds);
        GAME::MatchRules rules;
        rules.matchTime = 60;  // the walls close in from the start: rounds end
        rules.hurryRings = 6;
        for (int i = 0; i < kSlots; ++i)
            rules.playerModes[i] =
                static_cast<int32_t>(i < people ? GAME::PlayerMode::Human : GAME::PlayerMode::Computer);
        EXPECT_TRUE(match->Begin(rules, &scheme));
        EXPECT_TRUE(match->StartRound());
    }
};

// People changing their input every few frames: walking, bombs, a button held.
std::vector<FrameInputs> PeopleInputs(int32_t frames, int people, uint32_t seed) {
    matchtest::PeopleHabits habits;
    habits.turnEvery = 6;
    habits.pressEvery = 20;
    habits.holdMax = 30;
    habits.secondaryEvery = 0;
    return matchtest::PeopleInputs(static_cast<size_t>(frames) + 1, people, seed, habits);
}

// Mostly 1/60 s, now and then a longer or shorter frame, as a host's clock gives.
Fixed StepOf(int32_t frame) {
    return frame % 37 == 5 ? Fixed::FromRaw(1638) : frame % 53 == 7 ? Fixed::FromRaw(820) : Fixed::FromRaw(1092);
}

// The round in lock-step on the confirmed inputs: per frame (from 1) the
// hash and phase at its end and the sounds it played.
struct Reference {
    std::vector<uint64_t> hash{0};
    std::vector<MatchPhase> phase{MatchPhase::Playing};
    std::vector<std::vector<Orvel::NameId>> sounds{{}};
    int32_t frames = 0;
};

Reference PlayReference(const GAME::Scheme& scheme, int people, uint32_t seed, const std::vector<FrameInputs>& in,
                        int32_t maxFrames) {
    Machine m(scheme, people, seed);
    Reference ref;
    for (int32_t f = 1; f <= maxFrames && m.match->Phase() == MatchPhase::Playing; ++f) {
        const size_t before = m.device.heard.size();
        m.match->Frame(StepOf(f), in[static_cast<size_t>(f)].data());
        ref.hash.push_back(m.match->StateHash());
        ref.phase.push_back(m.match->Phase());
        ref.sounds.emplace_back(m.device.heard.begin() + static_cast<std::ptrdiff_t>(before), m.device.heard.end());
        ref.frames = f;
    }
    return ref;
}

struct Case {
    const char* name;
    int32_t delay;   // display frames from a frame's simulation on the host to its confirmation here
    int32_t jitter;  // up to this many frames more, at random
    uint32_t ownMask;
    bool ownLate;          // the host takes this machine's inputs one frame later than they were meant for
    bool predicts = true;  // false: plays only confirmed frames, as lock-step does
};

// What a rollback run saw.
struct Seen {
    int32_t predictedEndShown = 0;  // displayed frames whose present had ended before the confirmed round
    bool predictedEndUndone = false;
    int32_t resimulatedSounds = 0;  // sounds re-simulation recorded (none heard)
    size_t firstSounds = 0;         // sounds of first simulations
};

class RollbackAgainstLockStep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        schemes = new GAME::Schemes();
        const std::string& data = testassets::FreeDataFolder();
        if (!data.empty()) schemes->BuildFrom((data + "/SCHEMES/").c_str());
    }
    static void TearDownTestSuite() {
        delete schemes;
        schemes = nullptr;
    }
    void SetUp() override { ASSERT_GT(schemes->Count(), 2u) << "the free data set's schemes"; }

    // Plays the round on `m` with a MatchRollback fed the reference's frames
    // `delay` (+ jitter) display frames late, checking every confirmed frame.
    static void Run(Machine& m, MatchRollback& rb, const Reference& ref, const std::vector<FrameInputs>& in,
                    const Case& c, uint32_t seed, Seen& seen) {
        Orvel::RandomGenerator jit(seed);
        const MatchRollback::Counts before = rb.Figures();
        // The display frame each confirmed frame arrives in, in order.
        std::vector<int32_t> arrival(static_cast<size_t>(ref.frames) + 1, 0);
        for (int32_t f = 1; f <= ref.frames; ++f)
            arrival[static_cast<size_t>(f)] = std::max(
                arrival[static_cast<size_t>(f - 1)],
                f + c.delay + (c.jitter ? static_cast<int32_t>(jit.Next() % static_cast<uint32_t>(c.jitter + 1)) : 0));
        rb.BeginRound(StepOf(1));
        int32_t next = 1;  // the next frame to confirm
        bool endShown = false;
        for (int32_t display = 1; next <= ref.frames; ++display) {
            EXPECT_LT(display, ref.frames + 200) << c.name << ": the rollback never caught up";
            if (display >= ref.frames + 200) break;
            const int32_t confirmedBefore = rb.ConfirmedFrame();
            while (next <= ref.frames && arrival[static_cast<size_t>(next)] <= display) {
                const size_t heard = m.device.heard.size();
                const bool wasPresent = next <= rb.PresentFrame();
                EXPECT_TRUE(rb.Confirm(next, in[static_cast<size_t>(next)].data(), StepOf(next))) << c.name;
                if (!wasPresent) {
                    // Played now: heard now, exactly as it played.
                    const std::vector<Orvel::NameId>* played = rb.PlayedSounds(next);
                    EXPECT_TRUE(played && *played == std::vector<Orvel::NameId>(
                                                         m.device.heard.begin() + static_cast<std::ptrdiff_t>(heard),
                                                         m.device.heard.end()))
                        << c.name << ", frame " << next;
                    seen.firstSounds += played ? played->size() : 0;
                }
                ++next;
            }
            const int32_t redone = rb.Reconcile();
            if (redone > 0)
                for (int32_t f = std::max(1, rb.PresentFrame() - redone + 1); f <= rb.PresentFrame(); ++f)
                    seen.resimulatedSounds += static_cast<int32_t>(rb.FrameSounds(f)->size());
            // Every frame is heard as it is now.
            for (int32_t f = std::max(1, rb.PresentFrame() - MatchRollback::kMaxPredictedFrames);
                 f <= rb.PresentFrame(); ++f) {
                const std::vector<Orvel::NameId>* played = rb.PlayedSounds(f);
                if (played) {
                    EXPECT_EQ(*played, *rb.FrameSounds(f)) << c.name << ", frame " << f;
                }
            }
            for (int32_t f = confirmedBefore + 1; f <= rb.ConfirmedFrame(); ++f) {
                uint64_t hash = 0;
                ASSERT_TRUE(rb.ConfirmedHash(f, hash)) << c.name << ", frame " << f;
                ASSERT_EQ(hash, ref.hash[static_cast<size_t>(f)]) << c.name << ", confirmed frame " << f;
                EXPECT_EQ(*rb.FrameSounds(f), ref.sounds[static_cast<size_t>(f)]) << c.name << ", frame " << f;
            }
            if (rb.ConfirmedFrame() > 0) {
                EXPECT_EQ(rb.ConfirmedPhase(), ref.phase[static_cast<size_t>(rb.ConfirmedFrame())]) << c.name;
            }
            if (next > ref.frames) break;  // all confirmed: the round is over
            if (!c.predicts) continue;

            // This machine's frame: its own slots' inputs, meant for the next frame.
            const int32_t frame = rb.PresentFrame() + 1;
            FrameInputs own = {};
            const size_t meant = static_cast<size_t>(std::min(frame + (c.ownLate ? 1 : 0), ref.frames));
            for (int i = 0; i < kSlots; ++i)
                if ((c.ownMask >> i) & 1u) own[static_cast<size_t>(i)] = in[meant][static_cast<size_t>(i)];
            const size_t heard = m.device.heard.size();
            const bool ahead = rb.PresentFrame() - rb.ConfirmedFrame() >= MatchRollback::kMaxPredictedFrames;
            const bool advanced = rb.AdvancePredicted(own.data(), c.ownMask);
            if (ahead) {
                EXPECT_FALSE(advanced) << c.name << ": the prediction ran past its bound";
            }
            EXPECT_LE(rb.PresentFrame() - rb.ConfirmedFrame(), MatchRollback::kMaxPredictedFrames) << c.name;
            if (advanced) {
                const std::vector<Orvel::NameId>* played = rb.PlayedSounds(rb.PresentFrame());
                EXPECT_TRUE(played && *played == std::vector<Orvel::NameId>(
                                                     m.device.heard.begin() + static_cast<std::ptrdiff_t>(heard),
                                                     m.device.heard.end()))
                    << c.name << ", frame " << rb.PresentFrame();
                seen.firstSounds += played ? played->size() : 0;
            }
            const bool presentEnded = rb.PresentPhase() != MatchPhase::Playing;
            const bool confirmedEnded = rb.ConfirmedPhase() != MatchPhase::Playing;
            if (presentEnded && !confirmedEnded) {
                ++seen.predictedEndShown;
                endShown = true;
            }
            if (endShown && !presentEnded) seen.predictedEndUndone = true;
        }
        EXPECT_EQ(rb.ConfirmedFrame(), ref.frames) << c.name;
        EXPECT_EQ(rb.PresentFrame(), ref.frames) << c.name << ": the present differs from the round played";
        EXPECT_EQ(m.match->StateHash(), ref.hash[static_cast<size_t>(ref.frames)]) << c.name;
        EXPECT_EQ(rb.ConfirmedPhase(), ref.phase[static_cast<size_t>(ref.frames)]) << c.name;
        // In the end the device heard the round's sounds, each once.
        std::vector<Orvel::NameId> all;
        for (const auto& f : ref.sounds) all.insert(all.end(), f.begin(), f.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(m.device.Left(), all) << c.name;
        EXPECT_EQ(m.device.heard.size() - m.device.stopped.size(), all.size()) << c.name << ": a sound cut twice";
        const MatchRollback::Counts& counts = rb.Figures();
        EXPECT_EQ(m.device.heard.size(), seen.firstSounds + (counts.lateSounds - before.lateSounds)) << c.name;
        EXPECT_EQ(m.device.stopped.size(), counts.cutSounds - before.cutSounds) << c.name;
    }

    static GAME::Schemes* schemes;
};

GAME::Schemes* RollbackAgainstLockStep::schemes = nullptr;

constexpr int kPeople = 7;  // and three computer players
constexpr uint32_t kTwoOwn = 0x3;
constexpr uint32_t kEveryPerson = (1u << kPeople) - 1;

const Case kCases[] = {
    {"lock-step: every frame played as it is confirmed", 3, 2, kTwoOwn, false, false},
    {"no delay: one frame ahead", 0, 0, kTwoOwn, false},
    {"one frame late", 1, 0, kTwoOwn, false},
    {"five frames, jittered", 5, 3, kTwoOwn, false},
    {"twelve frames (150 ms), jittered", 12, 4, kTwoOwn, false},
    {"the bound's frames, jittered past it", MatchRollback::kMaxPredictedFrames, 6, kTwoOwn, false},
    {"twelve frames, own inputs taken a frame late", 12, 2, kTwoOwn, true},
    {"one own slot, own inputs taken a frame late, no delay", 0, 2, 0x1, true},
    {"every person on this machine", 12, 4, kEveryPerson, false},
};

// Over several schemes and seeds, each delay: the confirmed hashes, the
// present at the end, the bound, and silent re-simulation.
TEST_F(RollbackAgainstLockStep, ConfirmedFramesEqualTheLockStepRound) {
    for (uint32_t s = 0; s < 3; ++s) {
        const GAME::Scheme& scheme = *schemes->Get(s);
        const uint32_t seed = 40 + s;
        const std::vector<FrameInputs> in = PeopleInputs(3000, kPeople, seed);
        const Reference ref = PlayReference(scheme, kPeople, seed, in, 3000);
        ASSERT_GT(ref.frames, 100) << "a round long enough to predict in";
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(scheme.fileName.CStr()) + ", " + c.name);
            Machine m(scheme, kPeople, seed);
            MatchRollback rb(*m.match, m.sfx);
            Seen seen;
            Run(m, rb, ref, in, c, seed, seen);
            if (HasFatalFailure()) return;
            const MatchRollback::Counts& counts = rb.Figures();
            if (!c.predicts) {
                // Nothing was predicted: the device heard the round as it was played.
                std::vector<Orvel::NameId> all;
                for (const auto& f : ref.sounds) all.insert(all.end(), f.begin(), f.end());
                EXPECT_EQ(m.device.heard, all);
                EXPECT_EQ(counts.rollbacks, 0u);
            } else if (c.ownMask == kEveryPerson) {
                // Every other slot is a computer player: only a change of
                // the time step is mispredicted.
                uint64_t stepChanges = 0;
                for (int32_t f = 2; f <= ref.frames; ++f) stepChanges += StepOf(f) != StepOf(f - 1) ? 1 : 0;
                EXPECT_GT(counts.rollbacks, 0u);
                EXPECT_LE(counts.rollbacks, stepChanges);
            } else {
                EXPECT_GT(counts.rollbacks, 0u);
                EXPECT_GT(seen.resimulatedSounds, 0) << "re-simulation made no sound";
                EXPECT_GT(counts.lateSounds + counts.cutSounds, 0u) << "no guess was heard wrong";
            }
            if (c.delay >= MatchRollback::kMaxPredictedFrames) {
                EXPECT_GT(counts.waits, 0u) << "the bound was never reached";
            }
            EXPECT_LE(counts.largestResimulation, MatchRollback::kMaxPredictedFrames);
        }
    }
}

// A round whose end is predicted before it is confirmed: the end is shown
// only as the present's, the confirmed phase follows the host's frames, and
// an end the confirmed inputs do not bring is undone.
TEST_F(RollbackAgainstLockStep, RoundEndCountsOnlyWhenConfirmed) {
    const Case c = {"twenty frames, jittered", 20, 6, kTwoOwn, false};
    bool shown = false, undone = false;
    for (uint32_t seed = 1; seed <= 8 && !(shown && undone); ++seed) {
        const GAME::Scheme& scheme = *schemes->Get(seed % 3);
        const std::vector<FrameInputs> in = PeopleInputs(3000, kPeople, seed);
        const Reference ref = PlayReference(scheme, kPeople, seed, in, 3000);
        ASSERT_NE(ref.phase.back(), MatchPhase::Playing) << "the round did not end";
        Machine m(scheme, kPeople, seed);
        MatchRollback rb(*m.match, m.sfx);
        Seen seen;
        Run(m, rb, ref, in, c, seed, seen);
        if (HasFatalFailure()) return;
        shown = shown || seen.predictedEndShown > 0;
        undone = undone || seen.predictedEndUndone;
        // The round's end: no frame confirmed past it, none predicted past it.
        EXPECT_FALSE(rb.Confirm(ref.frames + 1, in[0].data(), StepOf(1)));
        FrameInputs none = {};
        EXPECT_FALSE(rb.AdvancePredicted(none.data(), kTwoOwn));
        EXPECT_EQ(rb.PresentFrame(), ref.frames);
    }
    EXPECT_TRUE(shown) << "no round ended in the predicted window before it was confirmed";
    EXPECT_TRUE(undone) << "no predicted end was undone";
}

// The prediction bound on its own: nothing confirmed, the 21st frame ahead
// is refused until a frame is confirmed; a frame out of order or with a step
// the match does not play is refused.
TEST_F(RollbackAgainstLockStep, PredictionStopsAtItsBound) {
    Machine m(*schemes->Get(0), kPeople, 9);
    MatchRollback rb(*m.match, m.sfx);
    rb.BeginRound(StepOf(1));
    FrameInputs none = {};
    ASSERT_TRUE(rb.AdvancePredicted(nullptr, 0)) << "no own slots";
    for (int32_t f = 2; f <= MatchRollback::kMaxPredictedFrames; ++f) ASSERT_TRUE(rb.AdvancePredicted(none.data(), 1));
    EXPECT_FALSE(rb.AdvancePredicted(none.data(), 1));
    EXPECT_EQ(rb.PresentFrame(), MatchRollback::kMaxPredictedFrames);
    EXPECT_EQ(rb.Figures().waits, 1u);

    EXPECT_FALSE(rb.Confirm(2, none.data(), StepOf(2))) << "out of order";
    EXPECT_FALSE(rb.Confirm(1, none.data(), Fixed())) << "a step that plays nothing";
    EXPECT_FALSE(rb.Confirm(1, none.data(), Fixed::FromRaw(GAME::Match::kMaxStep.Raw() + 1))) << "too long a step";
    EXPECT_EQ(rb.ConfirmedFrame(), 0);
    uint64_t hash = 0;
    EXPECT_FALSE(rb.ConfirmedHash(1, hash));

    ASSERT_TRUE(rb.Confirm(1, nullptr, StepOf(1))) << "no inputs: none";
    EXPECT_EQ(rb.Reconcile(), 0) << "predicted right: nothing redone";
    EXPECT_TRUE(rb.ConfirmedHash(1, hash));
    EXPECT_TRUE(rb.AdvancePredicted(none.data(), 1));
    EXPECT_FALSE(rb.AdvancePredicted(none.data(), 1));

    FrameInputs walk = {};
    walk[3].bits = GAME::InputLeft;
    ASSERT_TRUE(rb.Confirm(2, walk.data(), StepOf(2)));
    EXPECT_FALSE(rb.ConfirmedHash(2, hash)) << "differed, not reconciled yet";
    EXPECT_EQ(rb.Reconcile(), rb.PresentFrame() - 1) << "from frame 2 to the present";
    EXPECT_TRUE(rb.ConfirmedHash(2, hash));
    EXPECT_EQ(rb.Figures().rollbacks, 1u);
    EXPECT_EQ(rb.Reconcile(), 0);
}

// Once grown, the ring keeps its storage: the same round played again on
// the same rollback grows nothing.
TEST_F(RollbackAgainstLockStep, StorageStaysOnceGrown) {
    const GAME::Scheme& scheme = *schemes->Get(1);
    const std::vector<FrameInputs> in = PeopleInputs(3000, kPeople, 77);
    const Reference ref = PlayReference(scheme, kPeople, 77, in, 3000);
    Machine m(scheme, kPeople, 77);
    GAME::MatchSnapshot start;
    m.match->TakeSnapshot(start);
    MatchRollback rb(*m.match, m.sfx);
    const Case c = {"twelve frames", 12, 4, kTwoOwn, false};
    {
        Seen seen;
        Run(m, rb, ref, in, c, 5, seen);
    }
    const size_t grown = rb.StorageBytes();
    ASSERT_TRUE(m.match->RestoreSnapshot(start));
    m.device.heard.clear();
    m.device.stopped.clear();
    {
        Seen seen;
        Run(m, rb, ref, in, c, 5, seen);
    }
    EXPECT_EQ(rb.StorageBytes(), grown);
}

// Only every n-th frame is hashed when so asked, with the same hashes; and
// dropping the guesses puts the match back where the confirmed frames end.
TEST_F(RollbackAgainstLockStep, HashesEveryNthFrameAndDropsItsGuesses) {
    const GAME::Scheme& scheme = *schemes->Get(0);
    const std::vector<FrameInputs> in = PeopleInputs(40, kPeople, 5);
    const Reference ref = PlayReference(scheme, kPeople, 5, in, 40);
    ASSERT_GE(ref.frames, 30);
    Machine m(scheme, kPeople, 5);
    MatchRollback rb(*m.match, m.sfx);
    rb.SetHashInterval(10);
    rb.BeginRound(StepOf(1));
    for (int32_t f = 1; f <= 16; ++f) ASSERT_TRUE(rb.AdvancePredicted(nullptr, 0));
    for (int32_t f = 1; f <= 12; ++f) ASSERT_TRUE(rb.Confirm(f, in[static_cast<size_t>(f)].data(), StepOf(f)));
    ASSERT_GE(rb.Reconcile(), 0);
    uint64_t hash = 0;
    for (int32_t f = 1; f <= 12; ++f) {
        EXPECT_EQ(rb.ConfirmedHash(f, hash), f == 10) << f;
        if (f == 10) {
            EXPECT_EQ(hash, ref.hash[10]);
        }
    }
    ASSERT_TRUE(rb.DropPredictions());
    EXPECT_EQ(rb.PresentFrame(), 12);
    EXPECT_EQ(m.match->StateHash(), ref.hash[12]);
    // Played on from there, it is the lock-step round again.
    for (int32_t f = 13; f <= 20; ++f) ASSERT_TRUE(rb.Confirm(f, in[static_cast<size_t>(f)].data(), StepOf(f)));
    ASSERT_TRUE(rb.ConfirmedHash(20, hash));
    EXPECT_EQ(hash, ref.hash[20]);
}

}  // namespace
