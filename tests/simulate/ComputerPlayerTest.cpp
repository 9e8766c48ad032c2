// A computer player in the situations where it used to die by its own bomb:
// a brick on the short way out, reversed controls, a press it cannot turn
// into a bomb, and a blast zone between it and where it wants to go.
#include <gtest/gtest.h>

#include "game/match/AI.h"
#include "match/ArenaFixture.h"

using namespace matchtest;
using GAME::CellIndex;
using GAME::PlayerState;

namespace {

// A pocket at the top left (scheme cells; the arena adds a border of 2):
// the player stands at (2,0) with a brick to its right and below; the short
// way out leads through the brick below, the real one round the pillar.
void Pocket(Arena& a) { a.Rows({"...:###########", ".#:#:##########", "...############", "###############"}); }

// Player 0, a computer player with one bomb, in the pocket at arena (4,2):
// the bricks beside it make it lay its bomb there at once.
void InPocket(Arena& a) {
    Pocket(a);
    // Start cells far off: a round clears the bricks round them.
    for (GAME::SchemeStart& s : a.scheme.startPositions) s = {10, 8};
    a.Build({0, 1}, GAME::PlayerMode::Computer);
    a.PlaceCell(0, 4, 2);
    a.P(0).bombCapacity = 1;
    // A second player, walled off and standing still, keeps the round going
    // (with one player left the round ends and bombs no longer go off).
    a.PlaceCell(1, 10, 10);
    a.P(1).mode = static_cast<int32_t>(GAME::PlayerMode::Human);
}

TEST(ComputerPlayerEscapes, LeavesItsBombRoundABrickInsteadOfWaitingAtIt) {
    Arena a;
    InPocket(a);
    int frames = 0;
    while (!a.FirstBomb(4, 2) && frames < 10) {
        a.Step();
        ++frames;
    }
    ASSERT_TRUE(a.FirstBomb(4, 2)) << "the bricks call for a bomb";
    while (a.FirstBomb(4, 2) && frames < 60 * 3) {
        a.Step();
        ++frames;
    }
    // When it went off the player was round the pillar, out of the flames'
    // reach (the row; the bricks cover the column).
    EXPECT_GE(a.P(0).position.cellY, 3);
    for (int f = 0; f < 60; ++f) a.Step();
    EXPECT_FALSE(a.P(0).IsDead()) << "stood at " << a.P(0).position.cellX << "," << a.P(0).position.cellY;
}

TEST(ComputerPlayerEscapes, PressesTheOtherWayWithReversedControls) {
    // Two identical arenas, one player with reversed controls: its brain
    // presses the mirror of what the other presses, frame after frame.
    Arena plain, reversed;
    InPocket(plain);
    InPocket(reversed);
    reversed.P(0).diseases = 1u << static_cast<int>(GAME::Disease::Reversed);
    reversed.P(0).diseaseTimer = Fixed::FromInt(100);
    auto mirror = [](int32_t bits) {
        int32_t m = bits & ~(GAME::InputUp | GAME::InputDown | GAME::InputLeft | GAME::InputRight);
        if (bits & GAME::InputUp) m |= GAME::InputDown;
        if (bits & GAME::InputDown) m |= GAME::InputUp;
        if (bits & GAME::InputLeft) m |= GAME::InputRight;
        if (bits & GAME::InputRight) m |= GAME::InputLeft;
        return m;
    };
    int moves = 0;
    for (int f = 0; f < 90; ++f) {
        plain.Step();
        reversed.Step();
        const int32_t a = plain.P(0).ai->lastInput.bits, b = reversed.P(0).ai->lastInput.bits;
        EXPECT_EQ(b, mirror(a)) << "frame " << f;
        EXPECT_EQ(reversed.P(0).position.x, plain.P(0).position.x) << "frame " << f;
        EXPECT_EQ(reversed.P(0).position.y, plain.P(0).position.y) << "frame " << f;
        if (a & (GAME::InputUp | GAME::InputDown | GAME::InputLeft | GAME::InputRight)) ++moves;
    }
    EXPECT_GT(moves, 10);
    EXPECT_FALSE(reversed.P(0).IsDead());
}

TEST(ComputerPlayerEscapes, PressesOnlyWhenABombCanBeLaid) {
    const struct {
        const char* what;
        int capacity, inPlay;
        bool spooger, noBombs;
    } cases[] = {
        {"all bombs out", 1, 1, false, false},
        {"no-bombs disease", 3, 0, false, true},
        {"on its own bomb with the spooger", 5, 1, true, false},
    };
    for (const auto& c : cases) {
        Arena a;
        a.Rows({"...............", ".#.#.#.#.#.#.#."});
        a.Build({0, 1}, GAME::PlayerMode::Computer);
        a.PlaceCell(0, 8, 2);
        a.PlaceCell(1, 9, 2);  // an enemy next to it: the brain wants to bomb
        GAME::Player& p = a.P(0);
        p.bombCapacity = c.capacity;
        p.bombsInPlay = c.inPlay;
        if (c.spooger) {
            p.extras |= 1u << static_cast<int>(GAME::ExtraKind::Spooge);
            ASSERT_TRUE(a.pf->LayBombAt(a.C(8, 2), p));
            a.FirstBomb(8, 2)->fuse = Fixed::FromInt(30);
        }
        if (c.noBombs) {
            p.diseases = 1u << static_cast<int>(GAME::Disease::NoBombs);
            p.diseaseTimer = Fixed::FromInt(100);
        }
        a.P(1).mode = static_cast<int32_t>(GAME::PlayerMode::Human);  // stands still
        // Heading past the enemy: a press is due on every step.
        p.ai->target = &a.P(1);
        p.ai->targetX = 11;
        p.ai->targetY = 2;
        p.ai->retargetTimer = Fixed::FromInt(100);
        // The brain alone, frame after frame, with the player held in place.
        a.pf->stepTime = Frame();
        for (int f = 0; f < 20; ++f) {
            a.pf->UpdateDangerMap();
            GAME::ProfileInput in;
            p.ai->Decide(in, *a.pf, a.players);
            EXPECT_FALSE(in.bits & GAME::InputPrimary) << c.what << " frame " << f;
            EXPECT_TRUE(in.bits & GAME::InputRight) << c.what << " frame " << f;
        }
        // With a bomb to lay the same brain does press.
        if (!c.spooger) {
            p.bombsInPlay = 0;
            p.diseases = 0;
            GAME::ProfileInput in;
            p.ai->lastInput = GAME::ProfileInput();
            a.pf->UpdateDangerMap();
            p.ai->Decide(in, *a.pf, a.players);
            EXPECT_TRUE(in.bits & GAME::InputPrimary) << c.what;
        }
    }
}

TEST(ComputerPlayerEscapes, KeepsOutOfBlastZonesFromASafeCell) {
    // Two corridors joined by short passages; a bomb between them at arena
    // column 7 stretches its arms across both.
    Arena a;
    a.Rows({"...............", "#.#.#.###.#####", "...............", "###############"});
    a.Build({0}, GAME::PlayerMode::Computer);
    a.PlaceCell(0, 2, 2);
    GAME::Player& p = a.P(0);
    GAME::Player other;
    other.index = 5;
    ASSERT_TRUE(a.pf->LayBombAt(a.C(7, 3), other));  // its arm covers (7,2) and (7,4)
    a.FirstBomb(7, 3)->fuse = Fixed::FromInt(1);
    a.pf->UpdateDangerMap();
    ASSERT_LT(a.C(7, 2).danger, Fixed::FromInt(9000));
    GAME::AI& ai = *p.ai;
    ai.RefreshMap(*a.pf);
    // From a safe cell the way to (10,2) does not cross the arm at (7,2): no
    // way keeps to safe cells, so there is no step (the player waits).
    EXPECT_EQ(ai.PathStep(CellIndex(2, 2), CellIndex(10, 2)), 0);
    // Waiting there is safe; fleeing from inside the zone may cross it.
    EXPECT_NE(ai.PathStep(CellIndex(7, 4), CellIndex(10, 4)), 0);
    // Bricks are a way only from a safe cell (the player stops and blasts
    // them); standing on a bomb, the way must go round.
    a.C(3, 3).kind = FieldKind::Brick;
    ai.RefreshMap(*a.pf);
    EXPECT_EQ(ai.PathStep(CellIndex(3, 2), CellIndex(3, 4)), CellIndex(3, 3));
    ASSERT_TRUE(a.pf->LayBombAt(a.C(3, 2), p));
    a.pf->UpdateDangerMap();
    ai.RefreshMap(*a.pf);
    const int32_t step = ai.PathStep(CellIndex(3, 2), CellIndex(3, 4));
    EXPECT_NE(step, CellIndex(3, 3));
    EXPECT_NE(step, 0);
}

TEST(ComputerPlayerEscapes, KeepsItsWayOutWhileItLeads) {
    // Open ground, a bomb above the player. It is on its way to a safe cell
    // that is not the nearest one: it keeps that way while the cell stays safe.
    Arena a;
    a.Rows({"...............", "...............", "...............", "...............", "..............."});
    a.Build({0}, GAME::PlayerMode::Computer);
    a.PlaceCell(0, 8, 4);
    a.P(0).bombCapacity = 0;  // only flight, no bombs of its own
    GAME::Player other;
    other.index = 5;
    ASSERT_TRUE(a.pf->LayBombAt(a.C(8, 3), other));
    a.FirstBomb(8, 3)->fuse = Fixed::FromRatio(3, 2);
    a.pf->stepTime = Frame();
    a.pf->UpdateDangerMap();
    GAME::AI& ai = *a.P(0).ai;
    const int32_t way = CellIndex(6, 5);
    ai.goal = way;
    ai.fleeing = true;
    GAME::ProfileInput in;
    ai.Decide(in, *a.pf, a.players);
    EXPECT_EQ(ai.goal, way);
    EXPECT_TRUE(in.bits & (GAME::InputLeft | GAME::InputDown));
    // Once a new bomb puts that cell in danger, the way is chosen again.
    ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 6), other));
    a.FirstBomb(6, 6)->fuse = Fixed::FromInt(1);
    a.pf->UpdateDangerMap();
    ai.Decide(in, *a.pf, a.players);
    EXPECT_NE(ai.goal, way);
    EXPECT_GT(a.pf->CellByIndex(ai.goal).danger, Fixed::FromInt(9000));
}

}  // namespace
