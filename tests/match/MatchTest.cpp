// Round and match rules, and whole matches of computer players run by the
// match driver: they end, and the same seed gives the same match.
#include <memory>
#include <string>
#include <vector>

#include "ArenaFixture.h"
#include "game/match/AI.h"
#include "game/match/Match.h"

using namespace matchtest;
using GAME::PlayerState;

namespace {

class RoundRules : public ::testing::Test {
protected:
    void SetActive(std::initializer_list<int> active, bool teams) {
        a.rules.teamMode = teams;
        for (int i = 0; i < 10; ++i) a.rules.playerModes[i] = 0;
        for (int i : active) a.rules.playerModes[i] = 2;
        a.players.ApplyRules(a.rules);
        a.players.ClearScores();
        for (int i = 0; i < 10; ++i) a.P(i).state = PlayerState::Alive;
    }
    Arena a;
};

TEST_F(RoundRules, LastSide) {
    const struct {
        bool teams;
        std::vector<int> active, dead;
        int side;  // -1 none
        int living;
    } cases[] = {
        {false, {0, 1, 2}, {1, 2}, 0, 1},    {false, {0, 1, 2}, {0}, -1, 2},
        {false, {0, 1}, {0, 1}, -1, 0},      // both died in the same frame: a draw
        {true, {0, 1, 2, 3}, {1, 3}, 0, 2},  // one team left: its first living player
        {true, {0, 1, 2, 3}, {0, 3}, -1, 2}, {true, {0, 1, 2, 3}, {0, 1, 3}, 2, 1},
    };
    for (const auto& c : cases) {
        a.rules.teamMode = c.teams;
        for (int i = 0; i < 10; ++i) a.rules.playerModes[i] = 0;
        for (int i : c.active) a.rules.playerModes[i] = 2;
        a.players.ApplyRules(a.rules);
        for (int i = 0; i < 10; ++i) a.P(i).state = PlayerState::Alive;
        for (int i : c.dead) a.P(i).state = PlayerState::Dead;
        int living = -1;
        GAME::Player* side = a.players.LastSide(&living);
        EXPECT_EQ(side ? side->index : -1, c.side);
        EXPECT_EQ(living, c.living);
    }
}

TEST_F(RoundRules, AwardAndMatchWon) {
    SetActive({0, 1, 2, 3}, false);
    a.rules.gamesToWin = 2;
    a.players.ApplyRules(a.rules);
    a.P(1).state = a.P(2).state = a.P(3).state = PlayerState::Dead;
    a.players.AwardRound();
    EXPECT_EQ(a.P(0).wins, 1);
    EXPECT_FALSE(a.players.MatchWon());
    a.players.AwardRound();
    EXPECT_TRUE(a.players.MatchWon());
    a.P(0).state = PlayerState::Dead;
    a.players.AwardRound();  // nobody left: no award
    EXPECT_EQ(a.P(0).wins, 2);
    EXPECT_FALSE(a.players.MatchWon());  // measured on the last side, which is gone
}

TEST_F(RoundRules, Leader) {
    const struct {
        bool teams, killsWin;
        int wins0, wins1, kills0, kills1;  // of players 0 and 1 (teams 0 and 1)
        int leader;
    } cases[] = {
        {false, false, 2, 1, 0, 5, 0}, {false, true, 2, 1, 0, 5, 1},
        {false, true, 0, 0, 3, 3, 0},  // a tie goes to the first in slot order
        {true, true, 0, 0, 3, 3, -1},  // teams tied in kills: no leader
        {true, false, 1, 2, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SetActive({0, 1}, c.teams);
        a.rules.killsWin = c.killsWin;
        a.players.ApplyRules(a.rules);
        a.P(0).wins = c.wins0;
        a.P(1).wins = c.wins1;
        a.P(0).kills = c.kills0;
        a.P(1).kills = c.kills1;
        a.players.teamWins[0] = c.wins0;
        a.players.teamWins[1] = c.wins1;
        a.players.teamKills[0] = c.kills0;
        a.players.teamKills[1] = c.kills1;
        GAME::Player* l = a.players.Leader();
        EXPECT_EQ(l ? l->index : -1, c.leader);
    }
}

// --- Whole matches ---------------------------------------------------------

// Worlds made in the test: world 1 has every special, the others none.
class TestWorlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        ++loads;
        last = index;
        out.flags = index == 1 ? (GAME::WorldTrampolines | GAME::WorldTeleporters | GAME::WorldArrows |
                                  GAME::WorldConveyors | GAME::WorldIce)
                               : 0;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return index >= 0 && index <= 10;
    }
    int loads = 0;
    int last = -1;
};

struct MatchRun {
    uint64_t hash = 0;
    int rounds = 0;
    int frames = 0;
    bool over = false;
    std::vector<int> wins;
};

// A classic layout: pillars on odd cells, bricks elsewhere, starts in the corners.
void ClassicScheme(GAME::Scheme& s) {
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x) {
            const bool pillar = (x % 2 == 1) && (y % 2 == 1);
            s.cells[y * 15 + x].kind = static_cast<uint8_t>(pillar ? FieldKind::Solid : FieldKind::Brick);
        }
    s.brickDensity = 80;
    s.CountBricks();
    const GAME::SchemeStart starts[10] = {{0, 0},  {14, 10}, {14, 0}, {0, 10}, {6, 0},
                                          {8, 10}, {0, 4},   {14, 6}, {6, 4},  {8, 6}};
    for (int i = 0; i < 10; ++i) s.startPositions[i] = starts[i];
}

MatchRun RunMatch(uint32_t seed, int players, int world, int maxFrames = 60 * 60 * 20) {
    Arena a;
    TestWorlds worlds;
    ClassicScheme(a.scheme);
    a.rng.Seed(seed);
    GAME::Match match(a.players, a.rng, a.sfx, a.timing, worlds);
    GAME::MatchRules rules;
    rules.worldIndex = world;
    rules.matchTime = 90;
    rules.gamesToWin = 2;
    for (int i = 0; i < players; ++i) rules.playerModes[i] = static_cast<int32_t>(GAME::PlayerMode::Computer);
    EXPECT_TRUE(match.Begin(rules, &a.scheme));
    MatchRun run;
    for (run.frames = 0; run.frames < maxFrames && match.Phase() != GAME::MatchPhase::Over; ++run.frames) {
        switch (match.Phase()) {
            case GAME::MatchPhase::StartRound: EXPECT_TRUE(match.StartRound()); break;
            case GAME::MatchPhase::Playing: match.Frame(Frame(), nullptr); break;
            default: match.DismissResult(); break;
        }
    }
    run.over = match.Phase() == GAME::MatchPhase::Over;
    run.rounds = match.RoundsPlayed();
    run.hash = match.StateHash();
    for (int i = 0; i < 10; ++i) run.wins.push_back(a.players[i].wins);
    return run;
}

TEST(MatchDriver, ComputerMatchEndsAndRepeatsExactly) {
    const MatchRun r1 = RunMatch(2024, 4, 0);
    const MatchRun r2 = RunMatch(2024, 4, 0);
    EXPECT_TRUE(r1.over);
    EXPECT_GE(r1.rounds, 2);
    EXPECT_EQ(r1.hash, r2.hash);
    EXPECT_EQ(r1.frames, r2.frames);
    EXPECT_EQ(r1.wins, r2.wins);
    const MatchRun r3 = RunMatch(3000, 4, 0);  // (2025 would seed like 2024: seeds are made odd)
    EXPECT_NE(r1.hash, r3.hash);
}

TEST(MatchDriver, TenPlayersOnAWorldWithEverySpecial) {
    const MatchRun r1 = RunMatch(77, 10, 1, 60 * 60 * 3);
    const MatchRun r2 = RunMatch(77, 10, 1, 60 * 60 * 3);
    EXPECT_EQ(r1.hash, r2.hash);
    EXPECT_GE(r1.rounds, 1);
}

TEST(MatchDriver, RandomWorldsAndBadSettings) {
    Arena a;
    TestWorlds worlds;
    ClassicScheme(a.scheme);
    GAME::Match match(a.players, a.rng, a.sfx, a.timing, worlds);
    GAME::MatchRules rules;
    rules.worldIndex = 11;
    rules.matchTime = -5;  // no clock
    rules.hurryRings = 99;
    rules.startPosition = 7;
    rules.bombCountdown = -3;  // bombs go off at once
    rules.iceSlide = 100000;
    rules.playerModes[0] = rules.playerModes[3] = 2;
    rules.playerModes[5] = 77;  // unknown mode: off
    EXPECT_FALSE(match.Begin(rules, nullptr));
    EXPECT_FALSE(match.StartRound());
    ASSERT_TRUE(match.Begin(rules, &a.scheme));
    EXPECT_EQ(match.Rules().matchTime, 0);
    EXPECT_EQ(match.Rules().iceSlide, 100);
    EXPECT_EQ(a.players[5].mode, 0);
    ASSERT_TRUE(match.StartRound());
    EXPECT_GE(worlds.last, 0);
    EXPECT_LE(worlds.last, 10);
    EXPECT_EQ(a.players[0].position.cellX, 2);  // slot 0 as mode 2
    EXPECT_EQ(a.players[3].position.cellX, 2);  // slot 3 is (0, 10)
    EXPECT_EQ(a.players[3].position.cellY, 12);
    // Steps the frame loop would never publish move nothing.
    const uint64_t h = match.StateHash();
    match.Frame(Fixed(), nullptr);
    match.Frame(Fixed::FromInt(5), nullptr);
    match.Frame(-Frame(), nullptr);
    EXPECT_EQ(match.StateHash(), h);
    for (int i = 0; i < 600 && match.Phase() == GAME::MatchPhase::Playing; ++i) match.Frame(Frame(), nullptr);
}

// Worlds that load a given number of times and then fail (a file gone missing).
class FailingWorlds : public GAME::WorldSource {
public:
    explicit FailingWorlds(int good) : good(good) {}
    bool LoadWorld(int32_t, GAME::WorldInfo& out) override {
        out = GAME::WorldInfo();
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return good-- > 0;
    }
    int good;
};

// A carried bomb lives in the arena's storage; when the match lets the arena
// go, no player may keep pointing into it (the checksum reads carried bombs).
TEST(MatchDriver, CarriedBombsGoWithTheArena) {
    const struct {
        bool destroyMatch;  // else: the next round's random world fails to load
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        Arena a;
        FailingWorlds worlds(1);
        ClassicScheme(a.scheme);
        GAME::MatchRules rules;
        rules.worldIndex = 11;
        rules.matchTime = 0;
        rules.playerModes[0] = rules.playerModes[1] = static_cast<int32_t>(GAME::PlayerMode::Human);
        auto match = std::make_unique<GAME::Match>(a.players, a.rng, a.sfx, a.timing, worlds);
        ASSERT_TRUE(match->Begin(rules, &a.scheme));
        ASSERT_TRUE(match->StartRound());
        GAME::Playfield& pf = *match->Arena();
        pf.EndRound(a.players);
        match->Frame(Frame(), nullptr);
        ASSERT_NE(match->Phase(), GAME::MatchPhase::Playing);
        ASSERT_TRUE(pf.LayBomb(a.P(0)));
        a.P(0).heldBomb = pf.TakeBomb(pf.CellAt(a.P(0).position));
        ASSERT_NE(a.P(0).heldBomb, nullptr);
        if (c.destroyMatch) {
            match.reset();
        } else {
            match->DismissResult();
            ASSERT_EQ(match->Phase(), GAME::MatchPhase::StartRound);
            EXPECT_FALSE(match->StartRound());
            EXPECT_EQ(match->Arena(), nullptr);
            match->StateHash();
        }
        EXPECT_EQ(a.P(0).heldBomb, nullptr) << c.destroyMatch;
    }
}

// --- Computer players' searches ----------------------------------------------

TEST(ComputerPlayer, DangerMapAndEscape) {
    Arena a;
    a.Build({0, 1}, GAME::PlayerMode::Computer);
    a.PlaceCell(0, 5, 5);
    a.PlaceCell(1, 16, 12);
    ASSERT_TRUE(a.pf->LayBombAt(a.C(8, 8), a.P(1)));
    a.FirstBomb(8, 8)->fuse = Fixed::FromInt(1);
    a.pf->UpdateDangerMap();
    EXPECT_EQ(a.C(8, 8).danger, Fixed::FromInt(5000));
    EXPECT_EQ(a.C(9, 8).danger, Fixed::FromInt(5010));
    EXPECT_EQ(a.C(10, 8).danger, Fixed::FromInt(5020));
    EXPECT_EQ(a.C(11, 8).danger, Fixed::FromInt(10000));
    // A computer player lays a bomb only with an escape cell off its row and column.
    GAME::AI& ai = *a.P(0).ai;
    ai.RefreshMap(*a.pf);
    EXPECT_NE(ai.FindGoal(GAME::AI::EscapeScore, 5, -1, true), -1);
    // In a dead end corridor there is none.
    for (int y = 2; y <= 12; ++y)
        for (int x = 2; x <= 16; ++x)
            if (!(y == 5 && x >= 5 && x <= 8)) a.C(x, y).kind = FieldKind::Solid;
    a.pf->UpdateDangerMap();
    ai.RefreshMap(*a.pf);
    EXPECT_EQ(ai.FindGoal(GAME::AI::EscapeScore, 5, -1, true), -1);
    EXPECT_EQ(ai.PathStep(GAME::CellIndex(5, 5), GAME::CellIndex(8, 5)), GAME::CellIndex(6, 5));
    EXPECT_EQ(ai.Reachable(GAME::CellIndex(5, 5), GAME::CellIndex(8, 5)), GAME::CellIndex(6, 5));
    EXPECT_EQ(ai.Reachable(GAME::CellIndex(5, 5), GAME::CellIndex(10, 10)), 0);
}

TEST(ComputerPlayer, NeverPressesPrimaryTwiceInARow) {
    Arena a;
    ClassicScheme(a.scheme);
    a.Build({0, 1, 2, 3}, GAME::PlayerMode::Computer);
    for (int f = 0; f < 60 * 5; ++f) a.Step();
    // The brain's last input is what it pressed: check over a stretch of frames.
    int lastPress[4] = {-5, -5, -5, -5};
    for (int f = 0; f < 60 * 10; ++f) {
        a.Step();
        for (int i = 0; i < 4; ++i)
            if (a.P(i).IsAlive() && (a.P(i).ai->lastInput.bits & GAME::InputPrimary)) {
                EXPECT_GT(f - lastPress[i], 1) << i;
                lastPress[i] = f;
            }
    }
}

}  // namespace
