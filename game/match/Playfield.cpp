/*
 * Builds and runs the arena of one round. BuildRound resets the clock from sanitized rules and
 * empties the object pools. It then fills the grid from the scheme inside a solid border and lays
 * floor specials and start positions, drawing from the shared random generator in a fixed order.
 * Update advances the clocks and drives the hurry spiral through PlaceHurryWall and the
 * end-of-round countdown into EndRound. It then updates each cell's objects, moves bombs and
 * relinks them. Cell lookups clamp their coordinates, BlockedAround packs a cell's blocking into
 * bits for the movement and teleport checks, and Hash folds all of this state into one value,
 * object lists in order.
 */
#include "Playfield.h"

#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"
#include "game/match/StateHash.h"

namespace GAME {

using Orvel::Fixed;

namespace {

// Scheme cells of the four teleporters, by index.
const int32_t kTeleX[4] = {2, 12, 12, 2};
// The two tables are read together: teleporter t sits at scheme cell (kTeleX[t], kTeleY[t]), and a
// warp cell's specialParam holds t. The same four cells are the corners of the conveyor loop.
const int32_t kTeleY[4] = {2, 2, 8, 8};

// Holds one character per scheme cell with even coordinates, read row by row as PlaceSpecials
// steps sx and sy by 2. The characters r, d, l and u become directions 0 to 3, and any other
// character leaves the cell without an arrow.
const char kArrowsVariant2[] = "    l    d    l d r  d    u  l u r    u    r    ";
const char kArrowsOther[] = " rdrdrd rurururdulrddldlruulrurduldldldl ululul ";
// PlaceSpecials reads one character per visited cell with no bound of its own, so this length has
// to equal the number of cells it visits.
static_assert(sizeof(kArrowsVariant2) == 49 && sizeof(kArrowsOther) == 49, "48 arrow cells");

// A trampoline cell is drawn again while it is solid; this many draws per
// placement at most (an arena of solid cells would otherwise never end).
constexpr int32_t kMaxTrampolineDraws = 100000;

}  // namespace

// Each cell is given its own grid coordinates once, here; BuildRound later rewrites kinds and
// danger but never positions. The brick clip hash is computed now so that Hash has a value before
// any SetWorld call.
Playfield::Playfield(Orvel::RandomGenerator& r, SfxManager& s, const AnimTiming& t) : rng(&r), sfx(&s), timing(&t) {
    for (int32_t y = 0; y < kGridHeight; ++y)
        for (int32_t x = 0; x < kGridWidth; ++x) {
            Field& f = cells[CellIndex(x, y)];
            f.position.SetCell(x, y);
            // This is the same starting danger that BuildRound resets each round.
            f.danger = Fixed::FromInt(10000);
        }
    AnimTiming::MakeDefaultBrick(world.brickBreak);
    brickTiming = ClipHash(world.brickBreak);
}

// Gives each cell's objects back to the pools. A carried bomb is in no cell list, so this loop
// does not reach it.
Playfield::~Playfield() {
    for (Field& f : cells) DestroyObjects(f);
}

// Copies the fields one by one and rehashes the brick clip, so brickTiming keeps matching
// world.brickBreak. The flags and arrow variant take effect at the next BuildRound.
void Playfield::SetWorld(const WorldInfo& w) {
    world.flags = w.flags;
    world.arrowVariant = w.arrowVariant;
    world.brickBreak = w.brickBreak;
    brickTiming = ClipHash(world.brickBreak);
}

// Mixes the frame count, the loop flag and each frame's speed. The speed loop stops at kMaxFrames,
// so a larger frameCount still changes the hash through the count but reads no further entries.
uint64_t Playfield::ClipHash(const AnimClip& clip) {
    uint64_t h = HashMixInt(kHashSeed, clip.frameCount);
    h = HashMixInt(h, clip.loop ? 1 : 0);
    for (int32_t f = 0; f < clip.frameCount && f < AnimClip::kMaxFrames; ++f) h = HashMix(h, clip.speed[f]);
    return h;
}

// Out-of-range coordinates are clamped to the nearest edge rather than rejected: Cell(-3, 4)
// returns cell (0, 4). Callers that must treat the outside as blocked test InGrid first, as
// BlockedAround does.
Field& Playfield::Cell(int32_t x, int32_t y) {
    x = x < 0 ? 0 : (x >= kGridWidth ? kGridWidth - 1 : x);
    y = y < 0 ? 0 : (y >= kGridHeight ? kGridHeight - 1 : y);
    return cells[CellIndex(x, y)];
}

// Reuses the non-const lookup, which only clamps and reads.
const Field& Playfield::Cell(int32_t x, int32_t y) const { return const_cast<Playfield*>(this)->Cell(x, y); }

void Playfield::PlaySound(int32_t slot) { sfx->Play(slot, *rng); }

// The order of the random draws fixes what a given seed produces: sound preparation, then extras,
// then cell kinds row by row, then trampolines, then the start shuffles. Moving any step shifts
// every later draw.
void Playfield::BuildRound(Scheme& scheme, Players& players, const MatchRules& rules) {
    // Sounds and the round's timers.
    sfx->PrepareRound(players.ActiveCount(), world.flags, *rng);
    stepTime = Fixed();
    hurryStarted = hurryTextShown = false;
    hurryX = hurryY = 0;
    hurryDX = 1;
    hurryDY = 0;
    hurryTimer = Fixed();
    wallsPlaced = 0;
    roundEndCountdown = Fixed::FromInt(2);
    teamColourTimer = Fixed::FromInt(2);
    triggerSerial = 0;

    // The rules.
    MatchRules r = rules;
    // Sanitize works on a copy, so the caller's rules are left as given.
    r.Sanitize();
    hurryRings = r.hurryRings;
    iceSlide = r.iceSlide;
    matchTime = r.matchTime;
    timeLeft = Fixed::FromInt(matchTime);
    // Without get-ready the pause is zero, and Update runs the round from its first frame.
    getReadyCountdown = r.getReady ? Fixed::FromInt(2) : Fixed();
    powerfulExtrasDelay = Fixed::FromInt(r.powerfulExtrasDelay);
    bombCountdown = Fixed::FromInt(r.bombCountdown);
    hurryStopped = roundDecided = false;

    // Which bricks hide what.
    scheme.DistributeExtras(*rng);

    // Nothing of the last round survives, carried bombs included.
    // A carried bomb may come from an earlier playfield, so the pools are
    // emptied wholesale instead of object by object.
    for (Field& f : cells) f.objects.next = nullptr;
    // The list heads are cleared before ReleaseAll so that no cell keeps pointing into released
    // storage. Each player's heldBomb is cleared for the same reason.
    bombPool.ReleaseAll();
    flamePool.ReleaseAll();
    wallPool.ReleaseAll();
    for (int i = 0; i < Players::kCount; ++i) players[i].heldBomb = nullptr;

    // The cells; the border stays solid.
    for (Field& f : cells) {
        // Every cell first becomes solid. The scheme loop below only rewrites the inner cells,
        // offset by kBorder, so the ring around them stays solid.
        f.kind = FieldKind::Solid;
        f.extra = ExtraKind::None;
        f.special = FieldSpecial::NoSpecial;
        f.specialParam = 0;
        f.danger = Fixed::FromInt(10000);
    }
    for (int32_t sy = 0; sy < kSchemeHeight; ++sy)
        for (int32_t sx = 0; sx < kSchemeWidth; ++sx) {
            Field& f = Cell(sx + kBorder, sy + kBorder);
            // CellKind takes the generator, so the cells must be visited in exactly this
            // row-by-row order.
            f.kind = scheme.CellKind(sx, sy, *rng);
            f.extra = scheme.CellExtra(sx, sy);
        }

    // The floor specials, then where each player starts.
    PlaceSpecials();
    PlaceStartPositions(scheme, players, r.startPosition);
}

void Playfield::PlaceSpecials() {
    // Makes eight placements, each redrawing row and then column until the cell is not solid. A
    // brick cell qualifies, and two placements may land on the same cell, so there can be fewer
    // than eight trampolines. After kMaxTrampolineDraws failed draws the placement is dropped.
    if (world.flags & WorldTrampolines) {
        for (int n = 0; n < 8; ++n) {
            for (int32_t tries = 0; tries < kMaxTrampolineDraws; ++tries) {
                const int32_t row = static_cast<int32_t>(rng->Next() % kSchemeHeight);
                const int32_t col = static_cast<int32_t>(rng->Next() % kSchemeWidth);
                Field& f = Cell(col + kBorder, row + kBorder);
                if (f.kind == FieldKind::Solid) continue;
                f.special = FieldSpecial::Trampoline;
                f.specialParam = 0;
                break;
            }
        }
    }
    if (world.flags & WorldArrows) {
        // Only variant 2 has its own pattern; every other value uses kArrowsOther. Arrows are laid
        // whatever the cell's kind.
        const char* pattern = world.arrowVariant == 2 ? kArrowsVariant2 : kArrowsOther;
        int i = 0;
        for (int32_t sy = 0; sy < kSchemeHeight; sy += 2)
            for (int32_t sx = 0; sx < kSchemeWidth; sx += 2) {
                int32_t dir = -1;
                switch (pattern[i++]) {
                    case 'r': dir = 0; break;
                    case 'd': dir = 1; break;
                    case 'l': dir = 2; break;
                    case 'u': dir = 3; break;
                    default: break;
                }
                if (dir < 0) continue;
                Field& f = Cell(sx + kBorder, sy + kBorder);
                f.special = FieldSpecial::Arrow;
                f.specialParam = dir;
            }
    }
    // Lays four runs of one closed belt over the rectangle of the teleporter cells, using the
    // arrow direction codes (0 r, 1 d, 2 l, 3 u). Later runs overwrite the corners: (12,2) becomes
    // 1, (12,8) becomes 2, (2,8) becomes 3 and (2,2) keeps 0. Each corner therefore hands over to
    // the next run.
    if (world.flags & WorldConveyors) {
        auto belt = [this](int32_t sx, int32_t sy, int32_t dir) {
            Field& f = Cell(sx + kBorder, sy + kBorder);
            f.special = FieldSpecial::Conveyor;
            f.specialParam = dir;
        };
        for (int32_t x = 2; x <= 12; ++x) belt(x, 2, 0);
        for (int32_t y = 2; y <= 8; ++y) belt(12, y, 1);
        for (int32_t x = 2; x <= 12; ++x) belt(x, 8, 2);
        for (int32_t y = 3; y <= 8; ++y) belt(2, y, 3);
    }
    // Teleporters are all or nothing. Each teleporter cell and its four neighbours must be
    // non-solid, and a single failure leaves all four cells without a warp.
    if (world.flags & WorldTeleporters) {
        bool clear = true;
        for (int t = 0; t < 4 && clear; ++t) {
            const int32_t x = kTeleX[t] + kBorder, y = kTeleY[t] + kBorder;
            if (Cell(x, y).kind == FieldKind::Solid || Cell(x, y - 1).kind == FieldKind::Solid ||
                Cell(x + 1, y).kind == FieldKind::Solid || Cell(x, y + 1).kind == FieldKind::Solid ||
                Cell(x - 1, y).kind == FieldKind::Solid)
                clear = false;
        }
        if (clear)
            for (int t = 0; t < 4; ++t) {
                Field& f = Cell(kTeleX[t] + kBorder, kTeleY[t] + kBorder);
                f.special = FieldSpecial::Warp;
                f.specialParam = t;
            }
    }
}

// startPosition is reduced to a mode from 0 to 4, so -1 gives 4. Modes 1, 3 and 4 shuffle the
// order players are placed in, mode 4 also shuffles the slots, and modes 0 and 3 pack. Packing
// hands out slots 0, 1, 2 and so on as players are placed; otherwise the i-th placed player takes
// the slot at the i-th active index. With players 1 and 4 active, mode 0 gives them slots[0] and
// slots[1], and mode 2 gives slots[1] and slots[4].
void Playfield::PlaceStartPositions(const Scheme& scheme, Players& players, int32_t startPosition) {
    const int32_t m = ((startPosition % 5) + 5) % 5;  // negative values too
    int32_t order[10], slots[10];
    for (int i = 0; i < 10; ++i) order[i] = slots[i] = i;
    // Makes a hundred random swaps, each consuming two draws even when i equals j and nothing
    // moves. Every shuffle therefore takes exactly 200 draws.
    auto shuffle = [this](int32_t* a) {
        for (int n = 0; n < 100; ++n) {
            const uint32_t i = rng->Next() % 10;
            const uint32_t j = rng->Next() % 10;
            if (i != j) {
                const int32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
        }
    };
    if (m == 1 || m == 3 || m == 4) shuffle(order);
    if (m == 4) shuffle(slots);
    const bool packing = m == 0 || m == 3;

    int32_t nextPacked = 0;
    int32_t k = 0;
    for (int i = 0; i < 10; ++i) {
        Player& p = players[order[i]];
        if (!p.IsActive()) continue;
        int32_t slot;
        if (packing) {
            slot = slots[nextPacked++];
        } else {
            while (k < 10 && !players[k].IsActive()) ++k;
            if (k >= 10) break;
            slot = slots[k++];
        }
        int32_t sx = scheme.startPositions[slot].x;
        int32_t sy = scheme.startPositions[slot].y;
        // Start positions that lie outside the scheme are clamped onto its edge.
        sx = sx < 0 ? 0 : (sx >= kSchemeWidth ? kSchemeWidth - 1 : sx);
        sy = sy < 0 ? 0 : (sy >= kSchemeHeight ? kSchemeHeight - 1 : sy);
        const int32_t gx = sx + kBorder, gy = sy + kBorder;
        p.position.SetCell(gx, gy);
        // Bricks in the 3 x 3 block around the start become free floor and lose the extra they
        // hid. Solid cells, the border included, stay as they are.
        for (int32_t y = gy - 1; y <= gy + 1; ++y)
            for (int32_t x = gx - 1; x <= gx + 1; ++x) {
                Field& f = Cell(x, y);
                if (f.kind == FieldKind::Brick) {
                    f.kind = FieldKind::Free;
                    f.extra = ExtraKind::None;
                }
            }
    }
}

// When matchTime is 0, the clock, the pause and the hurry walls are skipped. The conveyor phase,
// the end-of-round countdown and the cell updates still run.
bool Playfield::Update(Fixed dt, Players& players) {
    stepTime = dt;
    // The phase advances by two per second and is wrapped back by one when it reaches 1.
    conveyorPhase += dt * 2;
    if (conveyorPhase >= Fixed::FromInt(1)) conveyorPhase -= Fixed::FromInt(1);

    if (matchTime != 0) {
        if (getReadyCountdown > Fixed()) {
            getReadyCountdown -= dt;
            // Returning here also skips every cell and bomb update, so nothing moves or burns
            // until the pause ends.
            return false;
        }
        teamColourTimer -= dt;
        timeLeft -= dt;
        powerfulExtrasDelay -= dt;
        if (timeLeft <= Fixed()) {
            timeLeft = Fixed();
            EndRound(players);
        } else if (hurryStarted) {
            // At 60 s left the timer is pushed below zero and the alarm sounds. At 58 s the hurry
            // sound plays and the timer is set to one kHurryStep, where it waits until 55 s. From
            // then on a wall goes down each time the timer runs out; the += keeps any overshoot so
            // the walls stay on a regular beat.
            if (timeLeft <= Fixed::FromInt(55)) {
                hurryTextShown = false;
                hurryTimer -= dt;
                if (hurryTimer <= Fixed()) {
                    PlaceHurryWall();
                    hurryTimer += kHurryStep;
                }
            } else if (timeLeft <= Fixed::FromInt(58) && hurryTimer < Fixed()) {
                PlaySound(SoundHurry);
                hurryTimer = kHurryStep;
            }
        } else if (timeLeft <= Fixed::FromInt(60) && matchTime >= 60 && hurryRings > 0) {
            hurryStarted = hurryTextShown = true;
            PlaySound(SoundAlarm);
            hurryTimer -= Fixed::FromInt(1);
        }
    }

    int32_t living = 0;
    // A side reported by LastSide, or nobody living, starts the two-second wind-down. Hurry walls
    // stop at one second left, and the round ends at zero.
    if (players.LastSide(&living) || living == 0) {
        roundEndCountdown -= dt;
        if (roundEndCountdown <= Fixed::FromInt(1)) hurryStopped = true;
        if (roundEndCountdown <= Fixed()) EndRound(players);
    }

    // Cells are updated first, then bombs are moved, then RelinkBombs puts each bomb whose
    // position left its cell into the right list. MoveBombs depends on that final relink.
    for (Field& f : cells) UpdateCell(f, dt);
    MoveBombs(players);
    RelinkBombs();
    return true;
}

// Walls follow an inward spiral over scheme coordinates. From (0,0) heading right, the step that
// reaches x = 15 turns down and lands on (14,1). Going down, y = 11 turns left onto (13,10); going
// left, x = -1 turns up onto (0,9); going up, y = 0 turns right onto (1,1), the start of a ring
// one cell smaller on every side. Placement stops back at (hurryRings, hurryRings) heading right.
void Playfield::PlaceHurryWall() {
    if (hurryStopped) return;
    if (hurryX == hurryRings && hurryY == hurryRings && hurryDX == 1) return;

    if (hurryX >= 0 && hurryX < kSchemeWidth && hurryY >= 0 && hurryY < kSchemeHeight) {
        Field& f = Cell(hurryX + kBorder, hurryY + kBorder);
        // Bombs under the wall go off first, each with its own flame.
        for (;;) {
            Dockable* d = f.objects.next;
            while (d && d->kind != KindBomb) d = d->next;
            if (!d) break;
            // ExplodeBombNow marks each bomb KindNone, so the search moves on to the next live
            // bomb and the loop ends. The flames these bombs raise in this cell are then destroyed
            // along with everything else.
            ExplodeBombNow(f, static_cast<Bomb*>(d));
        }
        DestroyObjects(f);
        f.kind = FieldKind::Solid;
        f.extra = ExtraKind::None;
        ++wallsPlaced;
        PlaySound(SoundStomp);
    }

    hurryX += hurryDX;
    hurryY += hurryDY;
    int32_t ndx = hurryDX, ndy = hurryDY;
    if (hurryDX == 1 && hurryX >= 15 - hurryY) {
        ndx = 0, ndy = 1;
    } else if (hurryDX == -1 && hurryX <= 9 - hurryY) {
        ndx = 0, ndy = -1;
    } else if (hurryDY == 1 && hurryY >= hurryX - 3) {
        ndx = -1, ndy = 0;
    } else if (hurryDY == -1 && hurryY <= hurryX) {
        ndx = 1, ndy = 0;
    }
    // On a turn, the step just taken is undone and replaced by one in the new direction, so the
    // walker stays on the ring's edge.
    if (ndx != hurryDX || ndy != hurryDY) {
        hurryX += ndx - hurryDX;
        hurryY += ndy - hurryDY;
        hurryDX = ndx;
        hurryDY = ndy;
    }
}

// Further calls only set hurryStopped again; roundDecided makes sure the round is awarded once.
void Playfield::EndRound(Players& players) {
    hurryStopped = true;
    if (!roundDecided) {
        roundDecided = true;
        players.AwardRound();
    }
}

// The overlay fades out over the last 0.2 s of the pause: 0.1 s left gives 0.5, and anything above
// 0.2 s gives 1.
float Playfield::GetReadyFade() const {
    if (getReadyCountdown <= Fixed()) return 0.0f;
    const float v = getReadyCountdown.ToFloat() * 5.0f;
    return v < 1.0f ? v : 1.0f;
}

bool Playfield::IsBlocked(const Field& f) const {
    return f.kind == FieldKind::Solid || f.kind == FieldKind::Brick || f.kind == FieldKind::BrickBurning ||
           f.objects.Has(KindBomb);
}

// The bits are 1 above, 2 right, 4 below, 8 left and 16 the cell itself. A cell outside the grid
// counts as blocked instead of being clamped. A bomb blocks; flames do not.
int32_t Playfield::BlockedAround(int32_t column, int32_t row) const {
    auto blocked = [this](int32_t x, int32_t y) { return !InGrid(x, y) || IsBlocked(Cell(x, y)); };
    int32_t bits = 0;
    if (blocked(column, row - 1)) bits |= 1;
    if (blocked(column + 1, row)) bits |= 2;
    if (blocked(column, row + 1)) bits |= 4;
    if (blocked(column - 1, row)) bits |= 8;
    if (blocked(column, row)) bits |= 16;
    return bits;
}

bool Playfield::IsTrapped(const GridPosition& p) const { return (BlockedAround(p.cellX, p.cellY) & 15) == 15; }

// A cell can be landed on when it is open itself and not closed on both opposite sides. Bits 5
// (above and below) reject it, while bits 3 (above and right) accept it.
bool Playfield::IsJumpTarget(const GridPosition& p) const {
    const int32_t b = BlockedAround(p.cellX, p.cellY);
    if (b & 16) return false;
    if ((b & 5) == 5) return false;
    if ((b & 10) == 10) return false;
    return true;
}

bool Playfield::IceActive() const { return iceSlide > 0 && (world.flags & WorldIce); }

// Searches backwards from the entered teleporter: for t = 0 it tries 3, 2, 1 and finally 0. It
// takes the first whose cell is open and not closed on all four sides. When none qualifies, the
// player stays at the entered teleporter's centre.
GridPosition Playfield::WarpTarget(int32_t t) const {
    t = ((t % 4) + 4) % 4;
    GridPosition out;
    for (int32_t k = 1; k <= 4; ++k) {
        const int32_t i = ((t - k) % 4 + 4) % 4;
        const int32_t x = kTeleX[i] + kBorder, y = kTeleY[i] + kBorder;
        const int32_t b = BlockedAround(x, y);
        if (!(b & 16) && (b & 15) != 15) {
            out.SetCell(x, y);
            return out;
        }
    }
    out.SetCell(kTeleX[t] + kBorder, kTeleY[t] + kBorder);
    return out;
}

// The order of the mixes, and of the objects within each cell, is part of the result. Reordering
// either changes the value even when the state is the same.
uint64_t Playfield::Hash(uint64_t h) const {
    h = HashMix(h, timeLeft);
    h = HashMix(h, roundEndCountdown);
    // The four flags are packed into bits 0 to 3 of a single mixed word.
    h = HashMix(h, static_cast<uint64_t>(hurryStopped) | static_cast<uint64_t>(roundDecided) << 1 |
                       static_cast<uint64_t>(hurryStarted) << 2 | static_cast<uint64_t>(hurryTextShown) << 3);
    h = HashMix(h, hurryTimer);
    h = HashMix(h, getReadyCountdown);
    h = HashMix(h, powerfulExtrasDelay);
    h = HashMix(h, teamColourTimer);
    h = HashMixInt(h, matchTime);
    h = HashMixInt(h, hurryRings);
    h = HashMixInt(h, iceSlide);
    h = HashMixInt(h, hurryX);
    h = HashMixInt(h, hurryY);
    h = HashMixInt(h, hurryDX);
    h = HashMixInt(h, hurryDY);
    h = HashMix(h, conveyorPhase);
    h = HashMix(h, stepTime);
    h = HashMix(h, bombCountdown);
    h = HashMixInt(h, triggerSerial);
    h = HashMix(h, world.flags);
    h = HashMixInt(h, world.arrowVariant);
    h = HashMix(h, brickTiming);
    for (const Field& f : cells) {
        h = HashMixInt(h, static_cast<int32_t>(f.kind));
        h = HashMixInt(h, static_cast<int32_t>(f.extra));
        h = HashMixInt(h, static_cast<int32_t>(f.special));
        h = HashMixInt(h, f.specialParam);
        h = HashMix(h, f.danger);
        for (const Dockable* d = f.objects.next; d; d = d->next) {
            h = HashMixInt(h, d->objectClass);
            h = HashMixInt(h, d->kind);
            if (d->objectClass == Dockable::ClassBomb) {
                h = static_cast<const Bomb*>(d)->Hash(h);
            } else if (d->objectClass == Dockable::ClassExplosion) {
                const Explosion* e = static_cast<const Explosion*>(d);
                h = HashMix(h, e->animTime);
                // A flame with no owner mixes -1.
                h = HashMixInt(h, e->owner ? e->owner->index : -1);
                h = HashMixInt(h, e->piece);
            } else if (d->objectClass == Dockable::ClassWall) {
                h = HashMix(h, static_cast<const DesintegratingWall*>(d)->animTime);
            }
        }
    }
    return h;
}

}  // namespace GAME
