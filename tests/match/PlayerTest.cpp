// Players: moving round corners and against walls, dying and the kill
// rules, laying (retry, spooge lines), specials on entering, diseases.
#include "ArenaFixture.h"

using namespace matchtest;
using GAME::Disease;
using GAME::PlayerState;

namespace {

// Each test starts with player 0 at cell (5, 5) and player 1 far off at (16, 12), so the walls and
// bombs a test puts near (5, 5) only reach player 0; `in` holds one input per slot and is handed
// to Step, and tests set only the slots they drive.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
    }
    GAME::ProfileInput in[10];
    Arena a;
};

// Cell n spans n to n + 1 in fixed point, so its centre is n + kHalfCell; the placements below are
// measured from these centres.
const Fixed kHalfCell = Fixed::FromRatio(1, 2);

TEST_F(PlayerTest, SlidesRoundACornerTowardsTheColumnCentre) {
    a.C(6, 6).kind = FieldKind::Solid;
    a.Place(0, Fixed::FromInt(5) + Fixed::FromRatio(8, 10), Fixed::FromInt(5) + kHalfCell);  // 0.3 right of centre
    in[0] = Input(GAME::InputDown);
    const Fixed x0 = a.P(0).position.x;
    a.Step(in);
    // Worked number: the column centre is 5.5 and x0 is 5.8, so the offset is -0.3 and one frame
    // pulls x left by 0.3 * 8 = 2.4 frame steps, while y already moves down.
    const Fixed pulled = x0 + (Fixed::FromInt(5) + kHalfCell - x0) * Fixed::FromInt(8) * Frame();
    EXPECT_EQ(a.P(0).position.x, pulled);
    EXPECT_GT(a.P(0).position.y, Fixed::FromInt(5) + kHalfCell);
    // Ten more frames carry the player into row 6 without leaving column 5, past the solid cell at
    // (6, 6).
    for (int i = 0; i < 10; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).position.cellY, 6);
    EXPECT_EQ(a.P(0).position.cellX, 5);
}

// At x = 6.2 the player is almost on the column centre with the solid cell straight below, so
// there is no corner to slide round: thirty frames of down leave it in (6, 5).
TEST_F(PlayerTest, WallAheadHoldsThePlayerInItsCell) {
    a.C(6, 6).kind = FieldKind::Solid;
    a.Place(0, Fixed::FromInt(6) + Fixed::FromRatio(2, 10), Fixed::FromInt(5) + kHalfCell);
    in[0] = Input(GAME::InputDown);
    for (int i = 0; i < 30; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).position.cellY, 5);
    EXPECT_EQ(a.P(0).position.cellX, 6);
}

// verticalLast picks which axis a diagonal tries first; blocked is the expected blockedDirections
// after one frame, set only when both axes are walled.
TEST_F(PlayerTest, DiagonalTakesTheFreeAxis) {
    const struct {
        bool downBlocked, rightBlocked;
        uint8_t verticalLast;
        bool movesX, movesY;
        uint32_t blocked;
    } cases[] = {
        {false, false, 1, false, true, 0},                // vertical preferred
        {false, false, 0, true, false, 0},                // horizontal preferred
        {false, false, 2, true, false, 0},                // only 1 means vertical
        {true, false, 1, true, false, 0},                 // preferred axis blocked: the other one
        {true, true, 1, false, false, 0x80000000u | 4u},  // both blocked: stays, remembers down
    };
    // Every case rebuilds and re-places, so walls and positions from the case before don't carry
    // over.
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        if (c.downBlocked) a.C(5, 6).kind = FieldKind::Solid;
        if (c.rightBlocked) a.C(6, 5).kind = FieldKind::Solid;
        const GAME::GridPosition before = a.P(0).position;
        in[0] = Input(GAME::InputDown | GAME::InputRight, c.verticalLast);
        a.Step(in);
        EXPECT_EQ(a.P(0).position.x > before.x, c.movesX) << c.downBlocked << c.rightBlocked << int(c.verticalLast);
        EXPECT_EQ(a.P(0).position.y > before.y, c.movesY) << c.downBlocked << c.rightBlocked << int(c.verticalLast);
        // The same diagonal input keeps the remembered value for a second frame; a plain down
        // input then clears it to 0.
        EXPECT_EQ(a.P(0).blockedDirections, c.blocked);
        // The remembered direction holds until the input changes.
        a.Step(in);
        EXPECT_EQ(a.P(0).blockedDirections, c.blocked);
        in[0] = Input(GAME::InputDown);
        a.Step(in);
        EXPECT_EQ(a.P(0).blockedDirections, 0u);
    }
    // Past the wall the preferred axis opens again in the same frame.
    a.Build({0, 1});
    a.PlaceCell(0, 5, 5);
    a.PlaceCell(1, 16, 12);
    // Down is walled and vertical is preferred, so the player walks right; once it reaches column
    // 6, (6, 6) is open and it turns down, ending at (6, 6) within twenty frames.
    a.C(5, 6).kind = FieldKind::Solid;
    in[0] = Input(GAME::InputDown | GAME::InputRight, 1);
    for (int i = 0; i < 20; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).position.cellX, 6);
    EXPECT_EQ(a.P(0).position.cellY, 6);
}

// -1 in a kill column means a kill taken away from the zero that ClearScores leaves; own flame
// costs the victim one kill and adds a self kill, while in team mode a teammate kill still counts
// for the killer but takes one from its team.
TEST_F(PlayerTest, KillRules) {
    const struct {
        bool teams;
        int victim, killer;
        int victimKills, killerKills;
        int killerTeamKills;
        bool taunt;
        int victimSelfKills;
    } cases[] = {
        {false, 0, 0, -1, -1, -1, false, 1},  // own flame
        {false, 0, 1, 0, 1, 1, true, 0},      // an enemy
        {true, 0, 2, 0, 1, -1, true, 0},      // a teammate: the team loses a kill
    };
    for (const auto& c : cases) {
        a.rules.teamMode = c.teams;
        // teamMode is set before Build so the rebuilt players pick it up; ClearScores makes the
        // expected counts absolute.
        a.Build({0, 1, 2});
        a.players.ClearScores();
        a.PlaceCell(c.victim, 8, 8);
        // When the killer is the victim it is placed only once, at (8, 8).
        if (c.killer != c.victim) a.PlaceCell(c.killer, 3, 3);
        for (int i = 0; i < 3; ++i)
            if (i != c.victim && i != c.killer) a.PlaceCell(i, 16, 12);
        // The bomb at (9, 8) is next to the victim, and a fuse of one raw unit makes it go off in
        // the very next Step.
        ASSERT_TRUE(a.pf->LayBombAt(a.C(9, 8), a.P(c.killer)));
        a.FirstBomb(9, 8)->fuse = Fixed::FromRaw(1);
        a.Step();
        EXPECT_TRUE(a.P(c.victim).IsDead());
        EXPECT_EQ(a.P(c.victim).kills, c.victimKills);
        EXPECT_EQ(a.P(c.killer).kills, c.killerKills);
        EXPECT_EQ(a.P(c.victim).selfKills, c.victimSelfKills);
        EXPECT_EQ(a.players.teamKills[a.P(c.killer).Team()], c.killerTeamKills);
        // A taunt timer at or above zero marks a kill by someone else; self kills leave it
        // negative.
        EXPECT_EQ(a.P(c.victim).tauntTimer >= Fixed(), c.taunt);
        EXPECT_LE(a.P(c.victim).animIndex, GAME::AnimDieLast);
    }
}

// Player 1's bomb at (6, 5) is next to player 0; of its extras, only the two bomb extras show up
// on the field after death, none of the three disease extras.
TEST_F(PlayerTest, DeadPlayerFinishesAndScattersItsExtras) {
    a.P(0).extraCounts[static_cast<int>(ExtraKind::Bomb)] = 2;
    a.P(0).extraCounts[static_cast<int>(ExtraKind::DiseaseExtra)] = 3;
    ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 5), a.P(1)));
    a.FirstBomb(6, 5)->fuse = Fixed::FromRaw(1);
    a.Step();
    ASSERT_TRUE(a.P(0).IsDead());
    // The 120 frame cap stops the loop if the player never finishes.
    for (int i = 0; i < 120 && !a.P(0).finished; ++i) a.Step();
    EXPECT_TRUE(a.P(0).finished);
    int shown = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 19; ++x)
            if (a.C(x, y).kind == FieldKind::ExtraShown) {
                ++shown;
                EXPECT_EQ(a.C(x, y).extra, ExtraKind::Bomb);
            }
    EXPECT_EQ(shown, 2);
}

// The first press lays a bomb at (5, 5); after walking right, a second press cannot lay while that
// bomb is still in play and sets layRetry, and holding the button then lays at (5, 9) once the
// first bomb has gone off.
TEST_F(PlayerTest, HeldPrimaryRetriesAfterABombExplodes) {
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    EXPECT_EQ(a.P(0).bombsInPlay, 1);
    in[0] = Input(GAME::InputRight);
    for (int i = 0; i < 20; ++i) a.Step(in);
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    EXPECT_TRUE(a.P(0).layRetry);
    in[0] = Input(GAME::InputPrimaryHeld);
    a.P(0).position.SetCell(5, 9);  // out of the flame's way
    int frames = 0;
    // The 200 frame bound keeps the loop from running on if the retry never lays.
    while (!a.FirstBomb(5, 9) && frames < 200) {
        a.Step(in);
        ++frames;
    }
    ASSERT_NE(a.FirstBomb(5, 9), nullptr);
    EXPECT_EQ(a.FirstBomb(5, 5), nullptr);  // the first one has gone off
    EXPECT_EQ(a.P(0).bombsInPlay, 1);
    EXPECT_FALSE(a.P(0).layRetry);
}

// bombsInPlay is set to 1 for the bomb just laid; pressing on it while facing right with capacity
// 6 lays a line at 6, 7 and 8, stopping before player 1 at (9, 5), so the count becomes 1 + 3 = 4.
TEST_F(PlayerTest, SpoogeLineStopsBeforeAPlayer) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Spooge);
    a.P(0).bombCapacity = 6;
    a.P(0).animIndex = GAME::AnimWalkUp + 3;  // facing right
    a.PlaceCell(1, 9, 5);
    ASSERT_TRUE(a.pf->LayBomb(a.P(0)));
    a.P(0).bombsInPlay = 1;
    in[0] = Input(GAME::InputPrimary);
    a.Step(in);
    EXPECT_EQ(a.P(0).bombsInPlay, 4);
    for (int x : {6, 7, 8}) EXPECT_NE(a.FirstBomb(x, 5), nullptr) << x;
    EXPECT_EQ(a.FirstBomb(9, 5), nullptr);
}

// With the default capacity already used by the one bomb, the spooge press lays nothing and the
// grab takes the bomb instead: heldBomb is set and no new bomb appears at (5, 6).
TEST_F(PlayerTest, FullCapacityOnOwnBombFallsThroughToGrabbing) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Spooge);
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Grab);
    ASSERT_TRUE(a.pf->LayBomb(a.P(0)));
    a.P(0).bombsInPlay = 1;
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    EXPECT_NE(a.P(0).heldBomb, nullptr);
    EXPECT_EQ(a.FirstBomb(5, 6), nullptr);
}

// The fuse of 100 keeps player 1's bomb from exploding during the 60 frames of flight; one Step
// starts the punch animation, takes one frame off kLungeTime and makes the bomb fly.
TEST_F(PlayerTest, PunchThrowsTheBombAndLunges) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Punch);
    a.P(0).animIndex = GAME::AnimWalkUp + 3;  // facing right
    ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 5), a.P(1)));
    a.FirstBomb(6, 5)->fuse = Fixed::FromInt(100);
    in[0] = Input(GAME::InputSecondary | GAME::InputRight);
    a.Step(in);
    EXPECT_EQ(a.P(0).animIndex, GAME::AnimPunchUp + 3);
    EXPECT_EQ(a.P(0).lungeTimer, GAME::Player::kLungeTime - Frame());
    EXPECT_EQ(a.FirstBomb(6, 5)->kind, GAME::KindFlyingBomb);
    in[0] = Input(0);
    for (int i = 0; i < 60; ++i) a.Step(in);
    // Three cells further; the punch animation has handed back to walking.
    ASSERT_NE(a.FirstBomb(9, 5), nullptr);
    EXPECT_EQ(a.FirstBomb(9, 5)->kind, GAME::KindBomb);
    EXPECT_EQ(a.P(0).animIndex, GAME::AnimWalkUp + 3);
    EXPECT_EQ(a.P(0).lungeTimer, Fixed());
}

TEST_F(PlayerTest, IceKeepsAPlayerSliding) {
    // Ten frames of walking right build speed, then one frame with no input; on ice x still grows
    // in the frame after and slideX stays positive, without ice both stop.
    for (bool ice : {false, true}) {
        GAME::WorldInfo w;
        w.flags = ice ? static_cast<uint32_t>(GAME::WorldIce) : 0u;
        a.pf->SetWorld(w);
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        in[0] = Input(GAME::InputRight);
        for (int i = 0; i < 10; ++i) a.Step(in);
        in[0] = Input(0);
        a.Step(in);
        const Fixed x = a.P(0).position.x;
        a.Step(in);
        EXPECT_EQ(a.P(0).position.x > x, ice);
        EXPECT_EQ(a.P(0).slideX > Fixed(), ice);
    }
}

// The warp under the starting cell does not fire on the first frame; entering the trampoline at
// (6, 5) starts JumpUp within twenty frames, and seventy frames later the player stands on a cell
// IsJumpTarget accepts.
TEST_F(PlayerTest, SpecialsTriggerOnEnteringOnly) {
    a.C(6, 5).special = GAME::FieldSpecial::Trampoline;
    a.C(5, 5).special = GAME::FieldSpecial::Warp;  // standing on it already
    a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::Alive);
    in[0] = Input(GAME::InputRight);
    for (int i = 0; i < 20 && a.P(0).state == PlayerState::Alive; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::JumpUp);
    in[0] = Input(0);
    for (int i = 0; i < 70; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::Alive);
    EXPECT_TRUE(a.pf->IsJumpTarget(a.P(0).position));
}

// Only (5, 5) is open, so with a timer of one raw unit the next Step turns JumpUp into JumpDown on
// the cell it started from.
TEST_F(PlayerTest, JumpWithoutLandingCellComesDownWhereItStarted) {
    a.P(0).state = PlayerState::JumpUp;
    a.P(0).specialTimer = Fixed::FromRaw(1);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 19; ++x)
            if (!(x == 5 && y == 5)) a.C(x, y).kind = FieldKind::Solid;
    a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::JumpDown);
    EXPECT_EQ(a.P(0).position.cellX, 5);
    EXPECT_EQ(a.P(0).position.cellY, 5);
}

TEST_F(PlayerTest, WarpLeadsToAnotherTeleporter) {
    GAME::WorldInfo w;
    w.flags = GAME::WorldTeleporters;
    a.pf->SetWorld(w);
    a.Build({0, 1});
    // Walking left from (5, 4) enters teleporter 0 at (4, 4) and starts WarpSink; after seventy
    // frames the player walks out at (4, 10).
    a.PlaceCell(0, 5, 4);  // next to teleporter 0 at (4, 4)
    a.PlaceCell(1, 16, 12);
    in[0] = Input(GAME::InputLeft);
    for (int i = 0; i < 20 && a.P(0).state == PlayerState::Alive; ++i) a.Step(in);
    ASSERT_EQ(a.P(0).state, PlayerState::WarpSink);
    in[0] = Input(0);
    for (int i = 0; i < 70; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::Alive);
    EXPECT_EQ(a.P(0).position.cellX, 4);
    EXPECT_EQ(a.P(0).position.cellY, 10);  // teleporter 3 is tried first
}

TEST_F(PlayerTest, TrappedWithoutInput) {
    // All four neighbours are solid, so a frame with no input traps the player and starts a
    // will-die animation; pressing up returns it to Alive.
    for (auto [x, y] : {std::pair{5, 4}, {6, 5}, {5, 6}, {4, 5}}) a.C(x, y).kind = FieldKind::Solid;
    a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::Trapped);
    EXPECT_GE(a.P(0).animIndex, GAME::AnimWillDieFirst);
    in[0] = Input(GAME::InputUp);
    a.Step(in);
    EXPECT_EQ(a.P(0).state, PlayerState::Alive);
}

struct InfectCase {
    Fixed before;  // disease timer before
    Fixed factor;
    Fixed low, high;  // the timer afterwards lies in [low, high)
};

// For factor 1 the timer lands in a range eight wide, such as [4, 12) from -1 or [9, 17) from 5;
// factor 1/2 halves a fresh [4, 12) to [2, 6). A second Infect with the same disease returns
// false.
TEST_F(PlayerTest, DiseaseClockRules) {
    const InfectCase cases[] = {
        {Fixed::FromInt(-1), Fixed::FromInt(1), Fixed::FromInt(4), Fixed::FromInt(12)},
        {Fixed::FromInt(5), Fixed::FromInt(1), Fixed::FromInt(9), Fixed::FromInt(17)},
        {Fixed::FromInt(18), Fixed::FromInt(1), Fixed::FromInt(3), Fixed::FromInt(11)},  // over 20: a fresh clock
        {Fixed::FromInt(-1), Fixed::FromRatio(1, 2), Fixed::FromInt(2), Fixed::FromInt(6)},
    };
    // Re-seeding before each case checks the range against eight different random draws.
    for (uint32_t seed = 1; seed <= 8; ++seed)
        for (const auto& c : cases) {
            a.rng.Seed(seed);
            GAME::Player& p = a.P(0);
            p.diseases = 0;
            p.diseaseTimer = c.before;
            EXPECT_TRUE(p.Infect(static_cast<int>(Disease::Slow), c.factor, 0, nullptr, a.players, a.rng));
            EXPECT_GE(p.diseaseTimer, c.low);
            EXPECT_LT(p.diseaseTimer, c.high);
            EXPECT_FALSE(p.Infect(static_cast<int>(Disease::Slow), c.factor, 0, nullptr, a.players, a.rng));
        }
}

TEST_F(PlayerTest, DiseasesRunOutAndPassOnByContact) {
    GAME::Player& p = a.P(0);
    ASSERT_TRUE(p.Infect(static_cast<int>(Disease::Slow), Fixed::FromInt(1), 0, nullptr, a.players, a.rng));
    const Fixed timer = p.diseaseTimer;
    a.PlaceCell(1, 5, 5);
    a.Step(in);
    EXPECT_TRUE(a.P(1).HasDisease(Disease::Slow));
    // Standing on player 0's cell passes the disease on, and the carrier's timer, after one
    // frame's countdown, is halved: (timer - Frame()) * 1/2.
    EXPECT_EQ(p.diseaseTimer, (timer - Frame()) * Fixed::FromRatio(1, 2));
    a.PlaceCell(1, 16, 12);
    // Twelve seconds of frames are enough for the halved timer to run out, which clears every
    // disease and leaves the timer below zero.
    for (int i = 0; i < 60 * 12 && p.diseases; ++i) a.Step(in);
    EXPECT_EQ(p.diseases, 0u);
    EXPECT_LT(p.diseaseTimer, Fixed());
}

TEST_F(PlayerTest, SwapPlacesWithNobodyWhenAlone) {
    a.P(1).state = PlayerState::Dead;
    const GAME::GridPosition before = a.P(0).position;
    // With player 1 dead there is nobody to swap with, yet Infect still returns true and x stays
    // put; diseases are cleared before the second Infect so it counts as new.
    EXPECT_TRUE(a.P(0).Infect(static_cast<int>(Disease::SwapPlaces), Fixed::FromInt(1), 0, nullptr, a.players, a.rng));
    EXPECT_EQ(a.P(0).position.x, before.x);
    a.P(1).state = PlayerState::Alive;
    a.P(0).diseases = 0;
    EXPECT_TRUE(a.P(0).Infect(static_cast<int>(Disease::SwapPlaces), Fixed::FromInt(1), 0, nullptr, a.players, a.rng));
    EXPECT_EQ(a.P(0).position.cellX, 16);
    EXPECT_EQ(a.P(1).position.cellX, 5);
}

TEST_F(PlayerTest, SwappingWithAWarpingPlayerLeavesNobodyHalfFaded) {
    // Player 1 is half sunk into a teleporter when player 0 swaps with it: the
    // fade goes with the warp, so the one that comes out walking is opaque and
    // keeps its shadow, and the warp finishes on the other player.
    const struct {
        PlayerState state;
        Fixed alpha, shadowAlpha;
    } cases[] = {
        {PlayerState::WarpSink, Fixed::FromRatio(1, 2), Fixed::FromInt(1)},
        {PlayerState::WarpRise, Fixed::FromRatio(1, 4), Fixed::FromInt(1)},
        {PlayerState::JumpUp, Fixed::FromInt(1), Fixed::FromRatio(1, 3)},
    };
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        GAME::Player& warping = a.P(1);
        warping.state = c.state;
        // A timer of 1/4 lets the warp or jump that moves to player 0 finish well inside the 120
        // frames stepped below.
        warping.specialTimer = Fixed::FromRatio(1, 4);
        warping.alpha = c.alpha;
        warping.shadowAlpha = c.shadowAlpha;
        ASSERT_TRUE(
            a.P(0).Infect(static_cast<int>(Disease::SwapPlaces), Fixed::FromInt(1), 0, nullptr, a.players, a.rng));
        EXPECT_EQ(warping.state, PlayerState::Alive);
        EXPECT_EQ(warping.alpha, Fixed::FromInt(1));
        EXPECT_EQ(warping.shadowAlpha, Fixed::FromInt(1));
        // Player 0 takes over the warp or jump state, and the loop below checks it ends opaque
        // with a full shadow.
        EXPECT_EQ(a.P(0).state, c.state);
        for (int i = 0; i < 120; ++i) a.Step(in);
        for (int p : {0, 1}) {
            EXPECT_EQ(a.P(p).alpha, Fixed::FromInt(1)) << p << " after the warp or jump";
            EXPECT_EQ(a.P(p).shadowAlpha, Fixed::FromInt(1)) << p << " after the warp or jump";
        }
    }
}

TEST_F(PlayerTest, SleepyPlayersLayBombsByThemselves) {
    a.rules.noSleepyPlayers = true;
    a.Build({0, 1});
    a.PlaceCell(0, 5, 5);
    a.PlaceCell(1, 16, 12);
    // With noSleepyPlayers set, a player given no input has laid nothing five frames before 15 *
    // 60 frames and has laid one bomb five frames after.
    for (int i = 0; i < 15 * 60 - 5; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).bombsInPlay, 0);
    for (int i = 0; i < 10; ++i) a.Step(in);
    EXPECT_EQ(a.P(0).bombsInPlay, 1);
}

TEST_F(PlayerTest, SleepyComputerPlayersLayBombsToo) {
    // A computer player shut in a pocket has nothing to do and presses nothing.
    for (bool sleepy : {false, true}) {
        // Walled into (5, 5), the computer player never lays without the rule; with it, it lays
        // one bomb in the same window as a person.
        a.rules.noSleepyPlayers = sleepy;
        a.Build({0, 1}, GAME::PlayerMode::Computer);
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        for (auto [x, y] : {std::pair{5, 4}, {6, 5}, {5, 6}, {4, 5}}) a.C(x, y).kind = FieldKind::Solid;
        for (int i = 0; i < 15 * 60 - 5; ++i) a.Step();
        EXPECT_EQ(a.P(0).bombsInPlay, 0) << sleepy;
        for (int i = 0; i < 10; ++i) a.Step();
        EXPECT_EQ(a.P(0).bombsInPlay, sleepy ? 1 : 0) << sleepy;
    }
}

TEST_F(PlayerTest, StartingExtrasAndAnnihilation) {
    // Two born-with bombs give capacity 3, one flame gives length 4, twenty skates are capped at
    // kTopSpeed, and a kick is held as an extra with a count of zero.
    a.scheme.extraRules[static_cast<int>(ExtraKind::Bomb)].bornWith = 2;
    a.scheme.extraRules[static_cast<int>(ExtraKind::Flame)].bornWith = 1;
    a.scheme.extraRules[static_cast<int>(ExtraKind::Skate)].bornWith = 20;
    a.scheme.extraRules[static_cast<int>(ExtraKind::Kick)].bornWith = 1;
    a.Build({0});
    EXPECT_EQ(a.P(0).bombCapacity, 3);
    EXPECT_EQ(a.P(0).flameLength, 4);
    EXPECT_EQ(a.P(0).speed, GAME::Player::kTopSpeed);
    EXPECT_TRUE(a.P(0).HasExtra(ExtraKind::Kick));
    EXPECT_EQ(a.P(0).extraCounts[static_cast<int>(ExtraKind::Kick)], 0);
    EXPECT_EQ(a.P(0).triggerBombsLeft, 3);
    // Annihilation gives a capacity of 10000 together with grab and jelly.
    a.rules.annihilation = true;
    a.Build({0});
    EXPECT_EQ(a.P(0).bombCapacity, 10000);
    EXPECT_TRUE(a.P(0).HasExtra(ExtraKind::Grab));
    EXPECT_TRUE(a.P(0).HasExtra(ExtraKind::Jelly));
}

}  // namespace
