// Building a round, the clock, the hurry spiral, teleporters and the other
// floor specials.
#include <algorithm>
#include <string>
#include <vector>

#include "ArenaFixture.h"

using namespace matchtest;
using GAME::FieldSpecial;

namespace {

// gtest builds a new fixture for every TEST_F, so each test starts from its own Arena and no rule
// change, seed or placed cell carries into the next test.
class PlayfieldTest : public ::testing::Test {
protected:
    Arena a;
};

// rings is the hurryRings rule and walls is the total the spiral should reach. Each ring walls the
// edge of a box two cells smaller each way: 15x11 gives 2*(15+11)-4 = 48, then 13x9 adds 40 (88),
// 11x7 adds 32 (120), 9x5 adds 24 (144) and 7x3 adds 16 (160).
struct SpiralCase {
    int rings;
    int walls;
};

class HurrySpiral : public ::testing::TestWithParam<SpiralCase> {
protected:
    Arena a;
};

TEST_P(HurrySpiral, StopsAfterCompleteRings) {
    a.rules.hurryRings = GetParam().rings;
    a.Build({0});
    // 400 calls are well past the 160 walls of five rings, so an exact count shows that calls made
    // after the configured rings are done place nothing.
    for (int i = 0; i < 400; ++i) a.pf->PlaceHurryWall();
    EXPECT_EQ(a.pf->wallsPlaced, GetParam().walls);
    // Ring r is solid all round: its corners are walls.
    for (int r = 0; r < GetParam().rings && r < 5; ++r) {
        // Ring r's top-left corner is scheme (r, r) and its bottom-right is (14 - r, 10 - r). The
        // +2 turns scheme coordinates into grid coordinates, as it does throughout this file.
        EXPECT_EQ(a.C(r + 2, r + 2).kind, FieldKind::Solid) << r;
        EXPECT_EQ(a.C(14 - r + 2, 10 - r + 2).kind, FieldKind::Solid) << r;
    }
    // The cell inside the last ring is still free.
    if (GetParam().rings < 5) {
        // Scheme (7, 5) is the centre of the 15x11 area and lies inside each of the first four
        // rings.
        EXPECT_EQ(a.C(7 + 2, 5 + 2).kind, FieldKind::Free);
    }
}

INSTANTIATE_TEST_SUITE_P(Rings, HurrySpiral,
                         ::testing::Values(SpiralCase{1, 48}, SpiralCase{2, 88}, SpiralCase{3, 120}, SpiralCase{4, 144},
                                           SpiralCase{5, 160}));

// The first wall lands on scheme (0, 0), as the bomb test below relies on. The 48th wall, which
// closes ring 0, lands on (0, 1) just beneath it, so the ring is walked all the way round back to
// its start.
TEST_F(PlayfieldTest, OneRingEndsAtSchemeCellZeroOne) {
    a.rules.hurryRings = 1;
    a.Build({0});
    for (int i = 0; i < 47; ++i) a.pf->PlaceHurryWall();
    EXPECT_EQ(a.C(2, 3).kind, FieldKind::Free);
    a.pf->PlaceHurryWall();
    EXPECT_EQ(a.C(2, 3).kind, FieldKind::Solid);
    EXPECT_EQ(a.pf->wallsPlaced, 48);
}

// With 99 rings the count keeps rising past the area's 165 cells and reaches 400 from 400 calls.
// Meanwhile every cell turns solid, and hurryX and hurryY must stay within 0..14 and 0..10.
TEST_F(PlayfieldTest, SpiralBeyondFiveRingsKeepsWallingInsideTheArea) {
    a.rules.hurryRings = 99;
    a.Build({0});
    for (int i = 0; i < 400; ++i) a.pf->PlaceHurryWall();
    EXPECT_EQ(a.pf->wallsPlaced, 400);
    for (int y = 2; y <= 12; ++y)
        for (int x = 2; x <= 16; ++x) EXPECT_EQ(a.C(x, y).kind, FieldKind::Solid) << x << "," << y;
    EXPECT_GE(a.pf->hurryX, 0);
    EXPECT_LT(a.pf->hurryX, 15);
    EXPECT_GE(a.pf->hurryY, 0);
    EXPECT_LT(a.pf->hurryY, 11);
}

// Player 0 and its bomb sit on scheme (0, 0), where the first wall lands. Player 1 is placed
// elsewhere so that the round keeps a survivor.
TEST_F(PlayfieldTest, HurryWallExplodesBombsAndKillsThePlayerUnderIt) {
    a.rules.hurryRings = 1;
    a.Build({0, 1});
    a.PlaceCell(0, 2, 2);  // the first wall's cell
    a.PlaceCell(1, 10, 8);
    ASSERT_TRUE(a.pf->LayBomb(a.P(0)));
    // The counter is set here so that the check below, which expects 0 after the wall, shows that
    // the wall's removal of the bomb lowered its owner's count.
    a.P(0).bombsInPlay = 1;
    a.pf->PlaceHurryWall();
    EXPECT_EQ(a.C(2, 2).kind, FieldKind::Solid);
    EXPECT_EQ(a.C(2, 2).objects.next, nullptr);
    EXPECT_EQ(a.P(0).bombsInPlay, 0);
    EXPECT_NE(a.FirstFlame(3, 2), nullptr);  // the bomb's arm
    // The wall explodes the bomb at once, but the player under it is only found dead after a
    // further Step.
    a.Step();
    EXPECT_TRUE(a.P(0).IsDead());
    EXPECT_EQ(a.P(0).kills, 0);  // a wall kills nobody's victim
}

// Each case holds the starting clock in seconds, hurryRings, and whether the hurry should have
// begun within ten simulated seconds.
struct ClockCase {
    int matchTime;
    int rings;
    bool hurry;
};

class HurryStart : public ::testing::TestWithParam<ClockCase> {
protected:
    Arena a;
};

// The loop runs at most 200 updates of 1/20 s, which is ten seconds, and stops early at time-out,
// so a clock of 0 runs no update at all. Only a 60 s clock with rings starts the hurry in that
// time. A 59 s clock, zero rings or a 180 s clock that is still far from its end do not.
TEST_P(HurryStart, NeedsAMinuteAndRings) {
    a.rules.matchTime = GetParam().matchTime;
    a.rules.hurryRings = GetParam().rings;
    a.Build({0, 1});
    a.PlaceCell(0, 2, 2);
    a.PlaceCell(1, 16, 12);
    const Fixed dt = Fixed::FromRatio(1, 20);
    for (int i = 0; i < 20 * 10 && a.pf->timeLeft > Fixed(); ++i) a.pf->Update(dt, a.players);
    EXPECT_EQ(a.pf->hurryStarted, GetParam().hurry);
    // A nonzero wallsPlaced shows that the spiral really began placing walls, not only that the
    // flag was set.
    EXPECT_EQ(a.pf->wallsPlaced > 0, GetParam().hurry);
}

INSTANTIATE_TEST_SUITE_P(Clock, HurryStart,
                         ::testing::Values(ClockCase{60, 3, true}, ClockCase{59, 3, false}, ClockCase{60, 0, false},
                                           ClockCase{0, 3, false}, ClockCase{180, 3, false}));

// On a 60 s clock the hurry text is shown while more than 55 s remain. The loop ends on the update
// that places the first wall, so firstWall holds the clock as it was just after that wall.
TEST_F(PlayfieldTest, HurryTimeline) {
    a.rules.matchTime = 60;
    a.Build({0, 1});
    a.PlaceCell(0, 8, 6);
    a.PlaceCell(1, 10, 8);
    const Fixed dt = Fixed::FromRatio(1, 20);
    Fixed firstWall;
    for (int i = 0; i < 200 && a.pf->wallsPlaced == 0; ++i) {
        a.pf->Update(dt, a.players);
        if (a.pf->timeLeft > Fixed::FromInt(55)) {
            EXPECT_TRUE(a.pf->hurryTextShown);
        }
        firstWall = a.pf->timeLeft;
    }
    // By the time the first wall falls, the text is gone.
    EXPECT_FALSE(a.pf->hurryTextShown);
    EXPECT_LE(firstWall, Fixed::FromRatio(5475, 100));
    // The window allows two 0.05 s frames, so the first wall must come with 54.65 < timeLeft <=
    // 54.75.
    EXPECT_GT(firstWall, Fixed::FromRatio(5475, 100) - dt - dt);
}

// Update returns false while the get-ready pause holds play. With matchTime 0 the very first call
// already returns true. After the rebuild with a 180 s clock it returns false for 119 to 121
// calls.
TEST_F(PlayfieldTest, NoClockMeansNoGetReadyPause) {
    a.rules.getReady = true;
    a.rules.matchTime = 0;
    a.Build({0, 1});
    EXPECT_TRUE(a.pf->Update(Frame(), a.players));
    a.rules.matchTime = 180;
    a.Build({0, 1});
    int paused = 0;
    while (!a.pf->Update(Frame(), a.players) && paused < 1000) ++paused;
    EXPECT_GE(paused, 119);
    EXPECT_LE(paused, 121);
}

TEST_F(PlayfieldTest, TimeOverEndsTheRoundWithoutAWinner) {
    // A 1 s clock runs out within 61 steps. The round is then decided, but neither player is
    // credited with a win.
    a.rules.matchTime = 1;
    a.Build({0, 1});
    for (int i = 0; i < 61; ++i) a.Step();
    EXPECT_TRUE(a.pf->RoundDecided());
    EXPECT_EQ(a.P(0).wins + a.P(1).wins, 0);
}

// Player 1 is dead from the start, yet the win arrives only after about 120 Update calls rather
// than at once. It is counted for the player and also raises teamWins[0] to 1.
TEST_F(PlayfieldTest, LastPlayerStandingWinsAfterTheCountdown) {
    a.Build({0, 1});
    a.P(1).state = GAME::PlayerState::Dead;
    int frames = 0;
    while (!a.pf->RoundDecided() && frames < 1000) {
        a.pf->Update(Frame(), a.players);
        ++frames;
    }
    EXPECT_NEAR(frames, 120, 1);
    EXPECT_EQ(a.P(0).wins, 1);
    EXPECT_EQ(a.players.teamWins[0], 1);
}

TEST_F(PlayfieldTest, StartPositionModesWithoutShuffling) {
    // Slot s starts at scheme cell (s, 0): a player's column tells its slot.
    const struct {
        int mode;
        int first, second;          // active players
        int firstSlot, secondSlot;  // expected slots
    } cases[] = {
        {2, 3, 5, 3, 5},   // own slots
        {7, 3, 5, 3, 5},   // 7 is taken modulo 5: as 2
        {-3, 3, 5, 3, 5},  // so is -3
        {0, 3, 5, 0, 1},   // packed onto the first slots
        {5, 3, 5, 0, 1},
    };
    // The same Arena is rebuilt for each mode, so each case checks only where Build puts the two
    // players.
    for (const auto& c : cases) {
        a.rules.startPosition = c.mode;
        a.Build({c.first, c.second});
        EXPECT_EQ(a.P(c.first).position.cellX, c.firstSlot + 2) << c.mode;
        EXPECT_EQ(a.P(c.second).position.cellX, c.secondSlot + 2) << c.mode;
        EXPECT_EQ(a.P(c.first).position.cellY, 2);
        // x is the column plus one half, so a player starts on its cell's centre line; slot 3
        // gives 5.5.
        EXPECT_EQ(a.P(c.first).position.x, Fixed::FromInt(c.firstSlot + 2) + Fixed::FromRatio(1, 2));
    }
}

// Modes 1, 3 and 4 shuffle, so five seeds are tried for each. Mode 1 permutes the players over
// their own slots {2, 6, 7} and mode 3 over {0, 1, 2}. For mode 4, only distinct slots below 10
// are required.
TEST_F(PlayfieldTest, ShuffledStartsUseTheRightSlotSets) {
    for (int mode : {1, 3, 4}) {
        for (uint32_t seed = 1; seed < 6; ++seed) {
            a.rng.Seed(seed);
            a.rules.startPosition = mode;
            a.Build({2, 6, 7});
            std::vector<int> slots;
            for (int p : {2, 6, 7}) slots.push_back(a.P(p).position.cellX - 2);
            std::sort(slots.begin(), slots.end());
            // After sort and unique, three entries remain only if no two players share a slot.
            slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
            ASSERT_EQ(slots.size(), 3u) << mode;
            if (mode == 1) {
                EXPECT_EQ(slots, (std::vector<int>{2, 6, 7}));
            }
            if (mode == 3) {
                EXPECT_EQ(slots, (std::vector<int>{0, 1, 2}));
            }
            for (int s : slots) EXPECT_LT(s, 10);
        }
    }
}

// Every row is brick. The start at scheme (5, 1) must clear the 3x3 block x 4..6, y 0..2, while
// the bricks two columns away, at x 3 and 7, stay.
TEST_F(PlayfieldTest, BricksAroundStartCellsAreCleared) {
    a.Rows({":::::::::::::::", ":::::::::::::::", ":::::::::::::::"});
    a.scheme.startPositions[0] = {5, 1};
    a.Build({0});
    for (int y = 0; y <= 2; ++y)
        for (int x = 4; x <= 6; ++x) EXPECT_EQ(a.C(x + 2, y + 2).kind, FieldKind::Free) << x << "," << y;
    EXPECT_EQ(a.C(3 + 2, 1 + 2).kind, FieldKind::Brick);
    EXPECT_EQ(a.C(7 + 2, 1 + 2).kind, FieldKind::Brick);
}

// The teleporters stand at grid (4, 4), (14, 4), (14, 10) and (4, 10), with specialParam giving
// each one's index, so (14, 10) holds 2.
TEST_F(PlayfieldTest, TeleportersNeedFreeCellsAround) {
    GAME::WorldInfo w;
    w.flags = GAME::WorldTeleporters;
    a.pf->SetWorld(w);
    a.Build({0});
    EXPECT_EQ(a.C(4, 4).special, FieldSpecial::Warp);
    EXPECT_EQ(a.C(14, 10).specialParam, 2);
    // A single solid cell under one teleporter leaves the arena with no teleporter anywhere, not
    // just without the one it touches.
    a.Rows({"", "", "", "", "", "", "", "", "", "  #"});  // scheme (2, 9): below teleporter 3
    a.Build({0});
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 19; ++x) EXPECT_NE(a.C(x, y).special, FieldSpecial::Warp);
}

// WarpTarget tries the teleporter one index lower first, wrapping round: 1 leads to 0, 2 to 1, and
// 0 to 3.
TEST_F(PlayfieldTest, WarpTargetTriesTheOthersFirst) {
    a.Build({0});
    // Teleporter 0 is at grid (4, 4), 1 at (14, 4), 2 at (14, 10), 3 at (4, 10).
    const struct {
        int from;
        int x, y;
    } cases[] = {{1, 4, 4}, {2, 14, 4}, {0, 4, 10}, {7, 14, 10} /* 7 acts as 3 */};
    for (const auto& c : cases) {
        GAME::GridPosition p = a.pf->WarpTarget(c.from);
        EXPECT_EQ(p.cellX, c.x) << c.from;
        EXPECT_EQ(p.cellY, c.y) << c.from;
    }
    // Blocked destinations are skipped; with all blocked the teleporter itself.
    a.C(4, 4).kind = FieldKind::Brick;
    // From 1 the order is 0, then 3, then 2, so with 0 blocked it lands on (4, 10).
    EXPECT_EQ(a.pf->WarpTarget(1).cellY, 10);  // 0 blocked: 3 next
    a.C(4, 10).kind = FieldKind::Brick;
    a.C(14, 10).kind = FieldKind::Brick;
    // With 0, 3 and 2 all blocked, WarpTarget returns teleporter 1's own cell, (14, 4).
    EXPECT_EQ(a.pf->WarpTarget(1).cellX, 14);
    EXPECT_EQ(a.pf->WarpTarget(1).cellY, 4);
}

// The belt loops round the scheme box (2, 2)-(12, 8). Each corner and side midpoint carries its
// direction: 0 right along the top, 1 down the right side, 2 left along the bottom, 3 up the left
// side. The box's centre, (7, 5), has no special.
TEST_F(PlayfieldTest, ConveyorLoopCorners) {
    GAME::WorldInfo w;
    w.flags = GAME::WorldConveyors;
    a.pf->SetWorld(w);
    a.Build({0});
    const struct {
        int sx, sy, dir;
    } corners[] = {{2, 2, 0}, {12, 2, 1}, {12, 8, 2}, {2, 8, 3}, {7, 2, 0}, {12, 5, 1}, {7, 8, 2}, {2, 5, 3}};
    for (const auto& c : corners) {
        EXPECT_EQ(a.C(c.sx + 2, c.sy + 2).special, FieldSpecial::Conveyor);
        EXPECT_EQ(a.C(c.sx + 2, c.sy + 2).specialParam, c.dir) << c.sx << "," << c.sy;
    }
    EXPECT_EQ(a.C(7 + 2, 5 + 2).special, FieldSpecial::NoSpecial);
}

TEST_F(PlayfieldTest, ConveyorCarriesBombsAndPlayers) {
    // The top belt runs right along grid row 4, columns 4..14.
    const struct {
        bool bomb;    // a bomb rides, else a player stands on the belt
        int blockX;   // a solid cell on the belt, or 0
        int playerX;  // another player standing on the belt, or 0
        int frames;
        Fixed lowX, highX;  // where the rider ends, [low, high]
    } cases[] = {
        // 2 cells per second: 30 frames of 1/60 s carry it a whole cell (less rounding).
        {true, 0, 0, 30, Fixed::FromRaw(6 * 65536 + 32768 + 65520), Fixed::FromRaw(6 * 65536 + 32768 + 65520)},
        {false, 0, 0, 30, Fixed::FromRaw(6 * 65536 + 32768 + 65520), Fixed::FromRaw(6 * 65536 + 32768 + 65520)},
        // A blocked cell ahead: the bomb settles on its cell's centre.
        {true, 9, 0, 200, Fixed::FromRatio(849, 100), Fixed::FromRatio(851, 100)},
        // A player ahead: the bomb waits at the edge of that player's cell.
        {true, 0, 9, 200, Fixed::FromRatio(89, 10), Fixed::FromInt(9) - Fixed::FromRaw(1)},
    };
    GAME::WorldInfo w;
    w.flags = GAME::WorldConveyors;
    a.pf->SetWorld(w);
    for (const auto& c : cases) {
        a.Build({0, 1});
        // Both players start on the bottom row, off the belt on row 4, unless a case puts player 1
        // on the belt at playerX.
        a.PlaceCell(0, 16, 12);
        a.PlaceCell(1, 3, 12);
        if (c.blockX) a.C(c.blockX, 4).kind = FieldKind::Solid;
        if (c.playerX) a.PlaceCell(1, c.playerX, 4);
        GAME::GridPosition* rider;
        if (c.bomb) {
            ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 4), a.P(0)));
            GAME::Bomb* b = a.FirstBomb(6, 4);
            // The long fuse keeps the bomb from exploding while it rides.
            b->fuse = Fixed::FromInt(100);
            rider = &b->position;
        } else {
            a.PlaceCell(0, 6, 4);
            rider = &a.P(0).position;
        }
        // Bombs: the players stand still (the one ahead would ride the belt too).
        for (int i = 0; i < c.frames; ++i) {
            if (c.bomb)
                a.StepArena(1);
            else
                a.Step();
        }
        // In the first two cases low and high both equal 6.5 plus 65520/65536, with 65536 raw
        // units to a cell. The rider starts on cell 6's centre and ends 16 raw units short of 7.5.
        EXPECT_GE(rider->x, c.lowX) << c.bomb << c.blockX << c.playerX;
        EXPECT_LE(rider->x, c.highX) << c.bomb << c.blockX << c.playerX;
        // The top belt moves riders along x only, so y stays on row 4's centre line.
        EXPECT_EQ(rider->y, Fixed::FromInt(4) + Fixed::FromRatio(1, 2));
    }
}

// A bomb kicked right from (6, 7) turns at the arrow on (8, 7). Direction 1 sends it down to row
// 12, 3 sends it up to row 2, and 0 carries it on right to column 16; these are the area's edges
// in grid coordinates.
TEST_F(PlayfieldTest, ArrowTurnsASlidingBombOnItsCentreLine) {
    const struct {
        int dir;  // of the arrow at (8, 7)
        int endX, endY;
    } cases[] = {{1, 8, 12}, {3, 8, 2}, {0, 16, 7}};
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 7);
        a.PlaceCell(1, 3, 12);
        a.C(8, 7).special = FieldSpecial::Arrow;
        a.C(8, 7).specialParam = c.dir;
        ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 7), a.P(0)));
        GAME::Bomb* b = a.FirstBomb(6, 7);
        b->fuse = Fixed::FromInt(100);
        ASSERT_TRUE(a.pf->KickBomb(a.P(0), 1, 0, a.players));
        a.StepArena(300);
        EXPECT_FALSE(b->IsMoving()) << c.dir;
        EXPECT_EQ(b->position.cellX, c.endX) << c.dir;
        EXPECT_EQ(b->position.cellY, c.endY) << c.dir;
        // FirstBomb finding it on the end cell shows that the bomb moved into that cell's object
        // list, not just that its position changed.
        EXPECT_EQ(a.FirstBomb(c.endX, c.endY), b) << c.dir;
    }
}

// Variant 2 lays 12 arrows and variant 0 lays 44. The checks after the loop read the last build,
// which is variant 0.
TEST_F(PlayfieldTest, ArrowLayouts) {
    GAME::WorldInfo w;
    w.flags = GAME::WorldArrows;
    for (int variant : {2, 0}) {
        w.arrowVariant = variant;
        a.pf->SetWorld(w);
        a.Build({0});
        int arrows = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 19; ++x)
                if (a.C(x, y).special == FieldSpecial::Arrow) ++arrows;
        EXPECT_EQ(arrows, variant == 2 ? 12 : 44);
    }
    // The other layout starts " rdr": scheme (2, 0) points right, (4, 0) down.
    EXPECT_EQ(a.C(4, 2).specialParam, 0);
    EXPECT_EQ(a.C(6, 2).specialParam, 1);
    EXPECT_EQ(a.C(2, 2).special, FieldSpecial::NoSpecial);
}

// Scheme rows 0, 2 and 4 have a solid on every other cell. For seeds 1 to 20, trampolines must
// avoid those cells and number between 1 and 8 in each build.
TEST_F(PlayfieldTest, TrampolinesNeverOnSolidCells) {
    GAME::WorldInfo w;
    w.flags = GAME::WorldTrampolines;
    a.pf->SetWorld(w);
    a.Rows({"# # # # # # # #", "", "# # # # # # # #", "", "#:#:#:#:#:#:#:#"});
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        a.rng.Seed(seed);
        a.Build({0});
        int n = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 19; ++x)
                if (a.C(x, y).special == FieldSpecial::Trampoline) {
                    ++n;
                    EXPECT_NE(a.C(x, y).kind, FieldKind::Solid);
                }
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 8);
    }
}

// Every cell is solid and all four world specials are on. Build must still finish, and a player
// standing inside the wall dies on the first step.
TEST_F(PlayfieldTest, AllSolidArenaStillBuilds) {
    GAME::WorldInfo w;
    w.flags = GAME::WorldTrampolines | GAME::WorldTeleporters | GAME::WorldArrows | GAME::WorldConveyors;
    a.pf->SetWorld(w);
    std::vector<std::string> rows(11, std::string(15, '#'));
    a.Rows({rows[0].c_str(), rows[1].c_str(), rows[2].c_str(), rows[3].c_str(), rows[4].c_str(), rows[5].c_str(),
            rows[6].c_str(), rows[7].c_str(), rows[8].c_str(), rows[9].c_str(), rows[10].c_str()});
    a.Build({0, 1});
    a.Step();
    EXPECT_TRUE(a.P(0).IsDead());  // started inside a wall
}

// Scheme (2, 3), which is grid (4, 5), has solid cells left, right and above and a brick below, so
// bits 1, 2, 4 and 8 are all set. Such a cell counts as trapped and is not a jump target. Grid (8,
// 8) is open and stays a jump target only until a bomb blocks it.
TEST_F(PlayfieldTest, BlockedQueries) {
    a.Rows({"", "", "  #", " #.#", "  :"});
    a.Build({0});
    // Scheme (2, 3) is free with solid left/right, brick below, solid above.
    EXPECT_EQ(a.pf->BlockedAround(4, 5), 1 | 2 | 4 | 8);
    GAME::GridPosition p;
    p.SetCell(4, 5);
    EXPECT_TRUE(a.pf->IsTrapped(p));
    EXPECT_FALSE(a.pf->IsJumpTarget(p));
    p.SetCell(8, 8);
    EXPECT_TRUE(a.pf->IsJumpTarget(p));
    ASSERT_TRUE(a.pf->LayBombAt(a.C(8, 8), a.P(0)));
    EXPECT_TRUE(a.pf->IsBlocked(a.C(8, 8)));
    EXPECT_FALSE(a.pf->IsJumpTarget(p));
}

// At 50% density, Build draws bricks from the seeded generator. The same seed must give the same
// hash, and seed 100 a different one.
TEST_F(PlayfieldTest, SameSeedSameArena) {
    a.Rows({":::::::::::::::", ":::::::::::::::", ":::::::::::::::", ":::::::::::::::"});
    a.scheme.brickDensity = 50;
    a.rng.Seed(99);
    a.Build({0, 1, 2});
    const uint64_t h1 = a.pf->Hash(0);
    a.rng.Seed(99);
    a.Build({0, 1, 2});
    EXPECT_EQ(a.pf->Hash(0), h1);
    a.rng.Seed(100);
    a.Build({0, 1, 2});
    EXPECT_NE(a.pf->Hash(0), h1);
}

}  // namespace
