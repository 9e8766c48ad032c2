// Bombs and flames: flame shapes, bricks and extras in the way, chain
// reactions and their list order, kicking, throwing, triggers, carrying.
#include <algorithm>

#include "ArenaFixture.h"

using namespace matchtest;
using GAME::Bomb;
using GAME::Explosion;

namespace {

// Each test gets its own fixture. Players 0 and 1 are active and start at (3, 12) and (16, 12),
// away from rows 5 to 9, where most bombs here are laid.
class BombsTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.Build({0, 1});
        a.PlaceCell(0, 3, 12);
        a.PlaceCell(1, 16, 12);
    }
    // A bomb of player p at (x, y) that goes off in the next frame.
    Bomb* Bomb_(int p, int x, int y, int length, bool now = true) {
        // The lay goes through the playfield. The count is then raised by hand because the tests
        // expect the explosion to bring bombsInPlay back to 0.
        EXPECT_TRUE(a.pf->LayBombAt(a.C(x, y), a.P(p)));
        a.P(p).bombsInPlay += 1;
        Bomb* b = a.FirstBomb(x, y);
        b->flameLength = length;
        // A raw fuse of 1 runs out within the next 1092-raw frame. 100 s is 6553600 raw, while
        // even 400 frames add only 436800, so a bomb with that fuse goes off only when a flame
        // reaches it.
        b->fuse = now ? Fixed::FromRaw(1) : Fixed::FromInt(100);
        return b;
    }
    // Gives the animation piece of the first flame in the cell, or -1 when there is none, matching
    // the -1 entries of the case tables.
    int Piece(int x, int y) {
        Explosion* e = a.FirstFlame(x, y);
        return e ? e->piece : -1;
    }
    Arena a;
};

// Each case rebuilds the round and places the players again, so nothing is left over from the
// previous case. The solid cell at (10, 7) cuts a length-3 right arm after (9, 7), which then
// keeps 40 instead of getting the end piece 44.
TEST_F(BombsTest, FlameShapes) {
    const struct {
        int length;
        int wallX;  // a solid cell on the right arm, or 0
        int right1, right2, right3, up1, up2;
    } cases[] = {
        {1, 0, -1, -1, -1, -1, -1},
        {2, 0, 44, -1, -1, 41, -1},
        {3, 0, 40, 44, -1, 37, 41},
        {3, 10, 40, -1, -1, 37, 41},  // cut short by a wall: the last piece stays a middle piece
    };
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 3, 12);
        a.PlaceCell(1, 16, 12);
        // The wall is set after Build, so building the round cannot reset it.
        if (c.wallX) a.C(c.wallX, 7).kind = FieldKind::Solid;
        Bomb_(0, 8, 7, c.length);
        a.StepArena(1);
        EXPECT_EQ(Piece(8, 7), GAME::AnimExpCenter) << c.length;
        EXPECT_EQ(Piece(9, 7), c.right1) << c.length;
        EXPECT_EQ(Piece(10, 7), c.right2) << c.length;
        EXPECT_EQ(Piece(11, 7), c.right3) << c.length;
        EXPECT_EQ(Piece(8, 6), c.up1) << c.length;
        EXPECT_EQ(Piece(8, 5), c.up2) << c.length;
        // Going off hands the bomb back to its owner.
        EXPECT_EQ(a.P(0).bombsInPlay, 0);
    }
}

// Flames from both sides reach the brick at (9, 7) in the same frame. It must still start burning
// only once: one wall object and no flame piece in the cell.
TEST_F(BombsTest, BrickBreaksOnceAndRevealsItsExtra) {
    a.C(9, 7).kind = FieldKind::Brick;
    a.C(9, 7).extra = ExtraKind::Flame;
    Bomb_(0, 8, 7, 3);
    Bomb_(1, 10, 7, 3);
    a.StepArena(1);
    EXPECT_EQ(a.C(9, 7).kind, FieldKind::BrickBurning);
    EXPECT_EQ(a.Count(9, 7, GAME::KindWall), 1);
    EXPECT_EQ(a.Count(9, 7, GAME::KindFlame), 0);
    a.StepArena(40);
    // After the burn, the hidden extra is shown and the cell's object list is empty.
    EXPECT_EQ(a.C(9, 7).kind, FieldKind::ExtraShown);
    EXPECT_EQ(a.C(9, 7).extra, ExtraKind::Flame);
    EXPECT_EQ(a.C(9, 7).objects.next, nullptr);
}

// Length 3 would reach (10, 7), but the extra at (9, 7) takes the flame. The extra is burnt, and
// neither that cell nor the one beyond gets a flame piece.
TEST_F(BombsTest, FlameBurnsAnExtraAndStops) {
    a.C(9, 7).kind = FieldKind::ExtraShown;
    a.C(9, 7).extra = ExtraKind::Kick;
    Bomb_(0, 8, 7, 3);
    a.StepArena(1);
    EXPECT_EQ(a.C(9, 7).kind, FieldKind::Free);  // burning only during the frame
    EXPECT_EQ(a.C(9, 7).extra, ExtraKind::None);
    EXPECT_EQ(a.Count(9, 7, GAME::KindFlame), 0);
    EXPECT_EQ(a.Count(10, 7, GAME::KindFlame), 0);
}

TEST_F(BombsTest, FlamesLastAsLongAsTheirAnimation) {
    Bomb_(0, 8, 7, 2);
    a.StepArena(1);
    // 26 frames after the blast the centre piece is still alive. 15 more frames (41 in all) remove
    // every piece and leave no live object.
    a.StepArena(25);
    EXPECT_NE(a.FirstFlame(8, 7), nullptr);
    a.StepArena(15);
    EXPECT_EQ(a.FirstFlame(8, 7), nullptr);
    EXPECT_EQ(a.FirstFlame(9, 7), nullptr);
    EXPECT_EQ(a.pf->LiveObjects(), 0u);
}

TEST_F(BombsTest, OwnBombsInTheFlameGoOffTogether) {
    Bomb_(0, 6, 7, 3);
    Bomb_(0, 8, 7, 3, false);
    // A length-3 right arm from (6, 7) covers only (7, 7) and (8, 7), so an end piece at (10, 7)
    // can only come from the second bomb, set off in the same frame.
    a.StepArena(1);
    EXPECT_EQ(a.FirstBomb(8, 7), nullptr);
    EXPECT_EQ(a.P(0).bombsInPlay, 0);
    EXPECT_EQ(Piece(10, 7), 44);  // the second bomb's right end
}

TEST_F(BombsTest, ChainStartedByAnotherPlayersFlameGoesToTheFront) {
    Bomb_(0, 6, 7, 3);
    // Player 1's count also drops to 0, so the chained bomb was handed back to its own owner.
    Bomb_(1, 8, 7, 3, false);  // later in cell order: goes off in the same frame
    a.StepArena(1);
    EXPECT_EQ(a.FirstBomb(8, 7), nullptr);
    EXPECT_EQ(a.P(1).bombsInPlay, 0);
    // (7, 7) holds the first bomb's arm (appended) and the chained bomb's arm (front).
    ASSERT_NE(a.FirstFlame(7, 7), nullptr);
    // The chained bomb's arm was put in front of the first bomb's arm, so the first flame here
    // belongs to player 1.
    EXPECT_EQ(a.FirstFlame(7, 7)->owner, &a.P(1));
    EXPECT_EQ(a.Count(7, 7, GAME::KindFlame), 2);
}

TEST_F(BombsTest, EarlierCellsChainOnTheirNextUpdate) {
    // Row 7 is scanned left to right, so this bomb was already passed when the flame at (6, 7)
    // reaches it. It stays a bomb for that frame and goes off on the next update.
    Bomb_(1, 4, 7, 3, false);  // earlier in cell order
    Bomb_(0, 6, 7, 3);
    a.StepArena(1);
    ASSERT_NE(a.FirstBomb(4, 7), nullptr);
    EXPECT_EQ(a.FirstBomb(4, 7)->kind, GAME::KindBomb);
    a.StepArena(1);
    EXPECT_EQ(a.FirstBomb(4, 7), nullptr);
    // (3, 7) can only be reached by the left arm of the chained bomb.
    EXPECT_NE(a.FirstFlame(3, 7), nullptr);
}

// The down arm from (7, 5) and the right arm from (6, 7) cross at (7, 7). With one owner the cell
// keeps one piece, the centre. With two owners both pieces stay, and the down arm's comes first
// because row 5 is updated before row 7.
TEST_F(BombsTest, CrossingArmsMergeOnlyForOneOwner) {
    const struct {
        int ownerB;
        int flames;      // live flame pieces in the crossing cell
        int firstPiece;  // the first of them
    } cases[] = {{0, 1, GAME::AnimExpCenter}, {1, 2, GAME::AnimExpDown}};
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 3, 12);
        a.PlaceCell(1, 16, 12);
        Bomb_(c.ownerB, 7, 5, 4);  // down arm through (7, 7), updated first
        Bomb_(0, 6, 7, 3);         // right arm through (7, 7)
        a.StepArena(1);
        EXPECT_EQ(a.Count(7, 7, GAME::KindFlame), c.flames) << c.ownerB;
        EXPECT_EQ(Piece(7, 7), c.firstPiece) << c.ownerB;
    }
}

// The kicker at (5, 7) kicks the bomb at (6, 7) to the right. With player 1 at (10, 7) it must
// come to rest in (9, 7), centred at x = 9.5.
TEST_F(BombsTest, KickedBombStopsBeforeAPlayer) {
    a.PlaceCell(0, 5, 7);
    a.PlaceCell(1, 10, 7);
    Bomb* b = Bomb_(0, 6, 7, 3, false);
    ASSERT_TRUE(a.pf->KickBomb(a.P(0), 1, 0, a.players));
    a.StepArena(90);
    EXPECT_FALSE(b->IsMoving());
    EXPECT_EQ(a.FirstBomb(9, 7), b);
    EXPECT_EQ(b->position.x, Fixed::FromInt(9) + Fixed::FromRatio(1, 2));
}

TEST_F(BombsTest, SlidingStepIsMotionTimesSpeedTimesTime) {
    // With an odd raw frame time 3.5 × dt is not a whole raw step: rounding
    // after the sign makes a leftward step one raw unit longer than a rightward one.
    const Fixed dt = Fixed::FromRaw(1093);
    const struct {
        int dx;
        int32_t rawStep;
    } cases[] = {{1, 3825}, {-1, -3826}};
    for (const auto& c : cases) {
        a.Build({0, 1});
        // The mover stands two cells behind the bomb, on the side it moves away from: at (6, 7)
        // for dx = 1 and at (10, 7) for dx = -1.
        a.PlaceCell(0, 8 - 2 * c.dx, 7);
        a.PlaceCell(1, 16, 12);
        Bomb* b = Bomb_(0, 8, 7, 3, false);
        ASSERT_TRUE(b->SetMotion(c.dx, 0, &a.P(0)));
        const Fixed before = b->position.x;
        a.StepArena(1, dt);
        EXPECT_EQ((b->position.x - before).Raw(), c.rawStep) << c.dx;
    }
}

// Player 1 stands right behind the bomb in the kick direction, so the kick is refused.
TEST_F(BombsTest, KickRefusedWithAPlayerBehindTheBomb) {
    a.PlaceCell(0, 5, 7);
    a.PlaceCell(1, 7, 7);
    Bomb_(0, 6, 7, 3, false);
    EXPECT_FALSE(a.pf->KickBomb(a.P(0), 1, 0, a.players));
}

TEST_F(BombsTest, JellyBombTurnsRoundInsteadOfStopping) {
    a.PlaceCell(0, 5, 7);
    a.PlaceCell(1, 10, 7);
    // The extra is given before the bomb is laid, so the new bomb carries jelly.
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Jelly);
    Bomb* b = Bomb_(0, 6, 7, 3, false);
    ASSERT_TRUE(b->jelly);
    ASSERT_TRUE(a.pf->KickBomb(a.P(0), 1, 0, a.players));
    bool turned = false;
    int maxX = 0, minX = 99;
    for (int i = 0; i < 200; ++i) {
        a.StepArena(1);
        if (b->motionX < 0) turned = true;
        maxX = std::max(maxX, b->position.cellX);
        minX = std::min(minX, b->position.cellX);
    }
    EXPECT_TRUE(turned);
    // It bounces between x = 6 and x = 9: it turns before player 1 at (10, 7) and before the
    // kicker at (5, 7), and it still moves after 200 frames.
    EXPECT_EQ(maxX, 9);
    EXPECT_EQ(minX, 6);  // turns again before the kicker
    EXPECT_TRUE(b->IsMoving());
}

// The bomb is punched rightwards from the column next to the kicker and comes down at (2, 7) on
// the other side. If a bomb already lies there, it hops on to (3, 7).
TEST_F(BombsTest, ThrownBombWrapsRoundTheEdgeAndHopsToAFreeCell) {
    const struct {
        bool occupied;  // a bomb already lies at (2, 7)
        int landX;
    } cases[] = {{false, 2}, {true, 3}};
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 15, 7);
        a.PlaceCell(1, 16, 12);
        if (c.occupied) Bomb_(1, 2, 7, 3, false);
        Bomb* b = Bomb_(0, 16, 7, 3, false);
        ASSERT_TRUE(a.pf->PunchBomb(a.P(0), 1, 0));
        EXPECT_EQ(b->kind, GAME::KindFlyingBomb);
        a.StepArena(120);
        EXPECT_EQ(b->kind, GAME::KindBomb);
        EXPECT_EQ(b->position.cellX, c.landX);
        EXPECT_EQ(b->position.cellY, 7);
        EXPECT_EQ(a.FirstBomb(c.landX, 7), b);
    }
}

TEST_F(BombsTest, JellyThrowLandsOnAFreeCell) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Jelly);
    // Ten seeds give ten random landings. With (2, 7) made solid, each landing must still end on a
    // free cell holding only this bomb.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        a.rng.Seed(seed);
        a.Build({0, 1});
        // The extra is given again after each Build.
        a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Jelly);
        a.PlaceCell(0, 15, 7);
        a.PlaceCell(1, 16, 12);
        a.C(2, 7).kind = FieldKind::Solid;
        Bomb* b = Bomb_(0, 16, 7, 3, false);
        a.pf->PunchBomb(a.P(0), 1, 0);
        a.StepArena(400);
        ASSERT_EQ(b->kind, GAME::KindBomb) << seed;
        EXPECT_EQ(a.C(b->position.cellX, b->position.cellY).kind, FieldKind::Free);
        EXPECT_EQ(a.Count(b->position.cellX, b->position.cellY, GAME::KindBomb), 1);
    }
}

TEST_F(BombsTest, TriggerBombsFireOldestFirstAndTurnTimedAtDeath) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Trigger);
    a.P(0).bombCapacity = 3;
    a.P(0).triggerBombsLeft = 3;
    for (int x : {4, 8, 12}) ASSERT_TRUE(a.pf->LayBombAt(a.C(x, 9), a.P(0)));
    // Laying all three uses up the trigger allowance of 3.
    EXPECT_EQ(a.P(0).triggerBombsLeft, 0);
    EXPECT_EQ(a.FirstBomb(4, 9)->fuse, Bomb::kTriggerFuse);
    // Firing starts only the oldest bomb, at (4, 9), by zeroing its fuse. The later ones keep the
    // trigger fuse.
    a.pf->FireTriggerBomb(a.P(0));
    EXPECT_EQ(a.FirstBomb(4, 9)->fuse, Fixed());
    EXPECT_EQ(a.FirstBomb(8, 9)->fuse, Bomb::kTriggerFuse);
    a.StepArena(1);
    EXPECT_EQ(a.FirstBomb(4, 9), nullptr);
    a.pf->FireTriggerBomb(a.P(0));
    EXPECT_EQ(a.FirstBomb(8, 9)->fuse, Fixed());
    // A fuse longer than the death fuse is set by hand, to show that death sets the fuse to 2 s
    // instead of keeping the longer one.
    a.FirstBomb(8, 9)->fuse = Fixed::FromInt(5);
    a.pf->PlayerDied(a.P(0));
    for (int x : {8, 12}) {
        EXPECT_EQ(a.FirstBomb(x, 9)->triggerId, 0);
        EXPECT_EQ(a.FirstBomb(x, 9)->fuse, Fixed::FromInt(2));
        EXPECT_EQ(a.FirstBomb(x, 9)->anim, GAME::AnimBomb);
    }
}

// The first press lays a bomb in the player's cell. The frame with no input separates the presses,
// and the second press, on that cell, picks the bomb up. While the button is held the fuse does
// not run; letting go throws the bomb.
TEST_F(BombsTest, CarriedBombWaitsAndIsThrownOnRelease) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Grab);
    a.PlaceCell(0, 6, 5);
    GAME::ProfileInput in[10];
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    ASSERT_NE(a.FirstBomb(6, 5), nullptr);
    EXPECT_EQ(a.P(0).bombsInPlay, 1);
    in[0] = Input(0);
    a.Step(in);
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    ASSERT_NE(a.P(0).heldBomb, nullptr);
    EXPECT_EQ(a.FirstBomb(6, 5), nullptr);
    const Fixed fuse = a.P(0).heldBomb->fuse;
    in[0] = Input(GAME::InputPrimaryHeld);
    for (int i = 0; i < 150; ++i) a.Step(in);
    ASSERT_NE(a.P(0).heldBomb, nullptr);
    EXPECT_EQ(a.P(0).heldBomb->fuse, fuse);
    in[0] = Input(0);
    a.Step(in);
    EXPECT_EQ(a.P(0).heldBomb, nullptr);
    a.StepArena(60);
    // Facing down: three cells further down.
    ASSERT_NE(a.FirstBomb(6, 8), nullptr);
    EXPECT_EQ(a.FirstBomb(6, 8)->kind, GAME::KindBomb);
}

// The bomb at (8, 5) has a left arm that covers (7, 5) and (6, 5), where player 0 holds a bomb.
TEST_F(BombsTest, DeadCarrierLeavesTheBombInItsCell) {
    a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Grab);
    a.PlaceCell(0, 6, 5);
    GAME::ProfileInput in[10];
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    in[0] = Input(0);
    a.Step(in);
    in[0] = Input(GAME::InputPrimary | GAME::InputPrimaryHeld);
    a.Step(in);
    ASSERT_NE(a.P(0).heldBomb, nullptr);
    // Player 1 blows player 0 up.
    Bomb_(1, 8, 5, 3);
    in[0] = Input(GAME::InputPrimaryHeld);
    a.Step(in);
    EXPECT_TRUE(a.P(0).IsDead());
    EXPECT_EQ(a.P(0).heldBomb, nullptr);
    EXPECT_EQ(a.P(1).kills, 1);
    ASSERT_NE(a.FirstBomb(6, 5), nullptr);
    // The dropped bomb lies centred in the carrier's cell, at y = 5.5.
    EXPECT_EQ(a.FirstBomb(6, 5)->position.y, Fixed::FromInt(5) + Fixed::FromRatio(1, 2));
}

TEST_F(BombsTest, DeadCarriersTriggerBombStaysATriggerBomb) {
    // Death makes the trigger bombs lying in cells timed, then drops the carried
    // bomb: that one keeps its trigger, whoever laid it.
    const struct {
        int owner;          // whose trigger bomb player 0 carries
        bool stillTrigger;  // after player 0's death
    } cases[] = {
        {0, true},
        {2, true},
    };
    for (const auto& c : cases) {
        a.Build({0, 1, 2});
        a.PlaceCell(0, 6, 5);
        a.PlaceCell(1, 16, 12);
        a.PlaceCell(2, 3, 12);
        a.P(c.owner).extras |= 1u << static_cast<int>(ExtraKind::Trigger);
        a.P(c.owner).triggerBombsLeft = 1;
        ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 5), a.P(c.owner)));
        Bomb* carried = a.FirstBomb(6, 5);
        a.P(0).extras |= 1u << static_cast<int>(ExtraKind::Trigger);
        a.P(0).triggerBombsLeft = 1;
        ASSERT_TRUE(a.pf->LayBombAt(a.C(12, 9), a.P(0)));
        Bomb* lying = a.FirstBomb(12, 9);
        ASSERT_NE(lying->triggerId, 0);
        ASSERT_NE(carried->triggerId, 0);
        // TakeBomb lifts the bomb out of its cell directly, with no input frames.
        a.P(0).heldBomb = a.pf->TakeBomb(a.C(6, 5));
        ASSERT_EQ(a.P(0).heldBomb, carried);
        Bomb_(1, 8, 5, 3);  // player 1's flame reaches player 0
        GAME::ProfileInput in[10];
        in[0] = Input(GAME::InputPrimaryHeld);
        a.Step(in);
        ASSERT_TRUE(a.P(0).IsDead()) << c.owner;
        ASSERT_EQ(a.FirstBomb(6, 5), carried) << c.owner;
        EXPECT_EQ(carried->triggerId != 0, c.stillTrigger) << c.owner;
        EXPECT_EQ(carried->fuse, c.stillTrigger ? Bomb::kTriggerFuse : Fixed::FromInt(2)) << c.owner;
        EXPECT_EQ(lying->triggerId, 0) << c.owner;  // the dead player's bomb in a cell ticks
        // Only the owner's trigger sets the carried bomb off, with a zero fuse.
        a.pf->FireTriggerBomb(a.P(c.owner));
        EXPECT_EQ(carried->fuse == Fixed(), c.stillTrigger) << c.owner;
    }
}

// Once the round is decided, even a bomb with a raw fuse of 1 is still there after 200 frames.
TEST_F(BombsTest, DecidedRoundFreezesBombsAndFlames) {
    Bomb_(0, 8, 7, 3);
    a.pf->EndRound(a.players);
    a.StepArena(200);
    EXPECT_NE(a.FirstBomb(8, 7), nullptr);
}

}  // namespace
