// A program that has played a match before starts the next one exactly as a
// fresh program does: the players, their brains and the sound slots carry
// nothing from one match to the next.
#include <gtest/gtest.h>

#include <vector>

#include "ReplaySupport.h"
#include "game/match/AI.h"
#include "game/match/MatchRunner.h"
#include "game/match/StateHash.h"

using namespace replaytest;

namespace {

struct PlayLimits {
    int32_t rounds = 3;
    int32_t totalFrames = 1 << 30;  // stop there, even inside a round
};

// Seeds the kit's generator, begins the match and plays it; every state hash
// (after Begin, after each round start, after each frame) goes into hashes.
void Play(Kit& kit, const GAME::MatchRules& rules, uint32_t seed, const GAME::InputScript& inputs, PlayLimits limits,
          std::vector<uint64_t>& hashes) {
    GAME::Match& m = *kit.match;
    kit.rng.Seed(seed);
    ASSERT_TRUE(m.Begin(rules, &kit.scheme));
    hashes.push_back(m.StateHash());
    const int32_t cap = GAME::MatchRunner::FrameCapFor(m.Rules());
    int32_t frame = 0;
    GAME::ProfileInput in[GAME::InputScript::kSlots];
    while (m.Phase() != GAME::MatchPhase::Over && m.RoundsPlayed() < limits.rounds) {
        ASSERT_TRUE(m.StartRound());
        hashes.push_back(m.StateHash());
        for (int32_t f = 0; m.Phase() == GAME::MatchPhase::Playing; ++f) {
            ASSERT_LT(f, cap) << "the round did not end";
            if (frame >= limits.totalFrames) return;
            inputs.InputsAt(frame, in);
            m.Frame(StepOf(frame), in);
            ++frame;
            hashes.push_back(m.StateHash());
        }
        m.DismissResult();
    }
}

GAME::MatchRules RulesOf(std::initializer_list<int> humans, std::initializer_list<int> computers) {
    GAME::MatchRules r;
    for (int32_t& mode : r.playerModes) mode = static_cast<int32_t>(GAME::PlayerMode::Off);
    for (int i : humans) r.playerModes[i] = static_cast<int32_t>(GAME::PlayerMode::Human);
    for (int i : computers) r.playerModes[i] = static_cast<int32_t>(GAME::PlayerMode::Computer);
    return r;
}

}  // namespace

TEST(FreshMatch, AMatchAfterAnotherPlaysAsInAFreshProgram) {
    // Match A: other players, teams, annihilation and a fixed world, ended
    // in the middle of its second round (the screen left).
    GAME::MatchRules a = RulesOf({3}, {1, 5, 6, 7, 8});
    a.teamMode = true;
    a.annihilation = true;
    a.worldIndex = 1;
    a.matchTime = 25;
    a.gamesToWin = 5;
    // Match B: one person and four computer players, a random world every round.
    GAME::MatchRules b = RulesOf({0}, {1, 2, 3, 4});
    b.worldIndex = 11;
    b.matchTime = 30;
    b.gamesToWin = 2;
    const GAME::InputScript inputsA = Walkers({3}, 20000, 5);
    const GAME::InputScript inputsB = Walkers({0}, 20000, 9);
    const uint32_t seedB = 424242;

    Kit used;
    std::vector<uint64_t> hashesA;
    PlayLimits partway;
    partway.rounds = 2;
    partway.totalFrames = 2300;
    ASSERT_NO_FATAL_FAILURE(Play(used, a, 77, inputsA, partway, hashesA));
    ASSERT_EQ(used.match->RoundsPlayed(), 2) << "match A should have reached its second round";

    Kit fresh;
    // Match A left its marks: without the fresh start they would reach B.
    EXPECT_NE(used.players.Hash(GAME::kHashSeed), fresh.players.Hash(GAME::kHashSeed));
    EXPECT_NE(used.sfx.Hash(GAME::kHashSeed), fresh.sfx.Hash(GAME::kHashSeed));

    std::vector<uint64_t> afterA, alone;
    ASSERT_NO_FATAL_FAILURE(Play(used, b, seedB, inputsB, PlayLimits(), afterA));
    ASSERT_NO_FATAL_FAILURE(Play(fresh, b, seedB, inputsB, PlayLimits(), alone));
    ASSERT_GE(fresh.match->RoundsPlayed(), 2);
    ASSERT_EQ(afterA.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(afterA[i], alone[i]) << "state " << i << " of " << alone.size();

    // And B again on the same objects: still the same match.
    std::vector<uint64_t> again;
    ASSERT_NO_FATAL_FAILURE(Play(used, b, seedB, inputsB, PlayLimits(), again));
    EXPECT_EQ(again, alone);
}

// Every slot, active or not, starts a match as a new player does.
TEST(FreshMatch, BeginResetsEveryPlayerAndSoundSlot) {
    Kit used, fresh;
    GAME::MatchRules all = RulesOf({0, 2, 4, 6, 8}, {1, 3, 5, 7, 9});
    all.worldIndex = 2;
    const GAME::InputScript walkers = Walkers({0, 2, 4, 6, 8}, 2000, 3);
    PlayLimits shortly;
    shortly.totalFrames = 900;
    std::vector<uint64_t> ignored;
    ASSERT_NO_FATAL_FAILURE(Play(used, all, 3, walkers, shortly, ignored));

    GAME::MatchRules two = RulesOf({}, {4, 7});
    used.rng.Seed(8);
    fresh.rng.Seed(8);
    ASSERT_TRUE(used.match->Begin(two, &used.scheme));
    ASSERT_TRUE(fresh.match->Begin(two, &fresh.scheme));
    EXPECT_EQ(used.match->Arena(), nullptr) << "the old arena must go";
    for (int i = 0; i < GAME::Players::kCount; ++i) {
        EXPECT_EQ(used.players[i].Hash(1), fresh.players[i].Hash(1)) << "player " << i;
        EXPECT_EQ(used.players[i].wins, 0);
        EXPECT_EQ(used.players[i].IsActive(), i == 4 || i == 7);
    }
    EXPECT_EQ(used.players.Hash(1), fresh.players.Hash(1));
    for (int32_t s = 0; s < GAME::SoundSlotCount; ++s) {
        const GAME::SfxManager::SfxType& u = used.sfx.Slot(s);
        const GAME::SfxManager::SfxType& f = fresh.sfx.Slot(s);
        EXPECT_EQ(u.activeCount, 0u) << s;
        EXPECT_EQ(u.cursor, 0u) << s;
        EXPECT_EQ(u.active.Count(), 0u) << s;
        ASSERT_EQ(u.VariantCount(), f.VariantCount()) << s;
        for (uint32_t v = 0; v < u.VariantCount(); ++v) EXPECT_EQ(u.variants[v], f.variants[v]) << s;
    }
    EXPECT_EQ(used.match->StateHash(), fresh.match->StateHash());
}

// A brain starts its round from where the arena put its player, not from
// where the player stood when the last round ended.
TEST(FreshMatch, BrainsStartFromTheRoundsStartingPlaces) {
    Kit kit, fresh;
    GAME::MatchRules r = RulesOf({}, {0, 1, 2});
    r.worldIndex = 0;
    r.startPosition = 0;  // the scheme's places in slot order, every round
    r.gamesToWin = 9;
    kit.rng.Seed(12);
    ASSERT_TRUE(kit.match->Begin(r, &kit.scheme));
    GAME::MatchRunner runner(*kit.match);
    GAME::RoundRecord record;
    ASSERT_EQ(runner.PlayRound(record, GAME::MatchRunner::FrameCapFor(kit.match->Rules())),
              GAME::MatchRunner::Result::Played);
    kit.match->DismissResult();
    ASSERT_EQ(kit.match->Phase(), GAME::MatchPhase::StartRound);
    ASSERT_TRUE(kit.match->StartRound());
    for (int i = 0; i < 3; ++i) {
        const GAME::Player& p = kit.players[i];
        ASSERT_NE(p.ai, nullptr);
        EXPECT_EQ(p.ai->targetX, p.position.cellX) << i;
        EXPECT_EQ(p.ai->targetY, p.position.cellY) << i;
        EXPECT_EQ(p.ai->lastX, p.position.x) << i;
        EXPECT_EQ(p.ai->lastY, p.position.y) << i;
    }
}
