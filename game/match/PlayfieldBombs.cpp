// Bombs and flames on the playfield: laying, kicking, punching, triggers, the
// per-cell update, explosions with their merging and chain order, and the
// movement of sliding and conveyed bombs.
#include "Playfield.h"

#include "game/match/Player.h"
#include "game/match/Players.h"
#include "game/match/SfxManager.h"

namespace GAME {

using Orvel::Fixed;

namespace {

// Flame pieces: the middle and the end piece of each arm.
int32_t MiddlePiece(int32_t direction) {
    // Any direction other than up, down or left, DirCentre included, gives the right-hand piece.
    switch (direction) {
        case DirUp: return AnimExpUp;
        case DirDown: return AnimExpDown;
        case DirLeft: return AnimExpLeft;
        default: return AnimExpRight;
    }
}
// This relies on each end piece constant lying four after its middle piece.
int32_t EndPiece(int32_t direction) { return MiddlePiece(direction) + 4; }
bool IsHorizontalMiddle(int32_t piece) { return piece == AnimExpLeft || piece == AnimExpRight; }
bool IsVerticalMiddle(int32_t piece) { return piece == AnimExpUp || piece == AnimExpDown; }

// Visits both ground and flying bombs. next is read before the callback runs, so the callback may
// unlink the bomb it is given.
template <typename F>
void ForEachBomb(Field& cell, F&& f) {
    for (Dockable* d = cell.objects.next; d;) {
        Dockable* next = d->next;
        if (d->kind == KindBomb || d->kind == KindFlyingBomb) f(*static_cast<Bomb*>(d));
        d = next;
    }
}

}  // namespace

// Returns an object to the pool of its class; an object of any other class is left alone.
void Playfield::FreeObject(Dockable* d) {
    switch (d->objectClass) {
        case Dockable::ClassBomb: bombPool.Release(static_cast<Bomb*>(d)); break;
        case Dockable::ClassExplosion: flamePool.Release(static_cast<Explosion*>(d)); break;
        case Dockable::ClassWall: wallPool.Release(static_cast<DesintegratingWall*>(d)); break;
        default: break;
    }
}

// Each object is unlinked before it is released, so the list head never points at released
// storage.
void Playfield::DestroyObjects(Field& cell) {
    while (Dockable* d = cell.objects.next) {
        d->Unlink();
        FreeObject(d);
    }
}

bool Playfield::LayBomb(Player& player) { return LayBombAt(CellAt(player.position), player); }

// Only a Free cell without a ground bomb takes a bomb, and an exhausted pool also makes this fail,
// with no sound. The fuse comes from Bomb::FuseFor with the round's bombCountdown, and the current
// triggerSerial goes with the bomb.
bool Playfield::LayBombAt(Field& cell, Player& player) {
    if (cell.kind != FieldKind::Free || cell.objects.Has(KindBomb)) return false;
    Bomb* b = bombPool.Acquire();
    if (!b) return false;
    b->Init(cell.position.cellX, cell.position.cellY, Bomb::FuseFor(&player, bombCountdown), &player, triggerSerial);
    Dockable::InsertFront(&cell.objects, b);
    PlaySound(SoundDrop);
    return true;
}

// Needs a bomb in the adjacent Free or ExtraShown cell and an open, player-free cell beyond it. A
// player at (5,5) kicking right needs a bomb at (6,5) and a clear (7,5). Every ground bomb there
// is given the motion, and the kick sound plays once, only if SetMotion accepted at least one.
bool Playfield::KickBomb(Player& player, int32_t dx, int32_t dy, const Players& players) {
    const int32_t x1 = player.position.cellX + dx, y1 = player.position.cellY + dy;
    if (!InGrid(x1, y1)) return false;
    Field& first = Cell(x1, y1);
    if (first.kind != FieldKind::Free && first.kind != FieldKind::ExtraShown) return false;
    if (!first.objects.Has(KindBomb)) return false;
    const int32_t x2 = x1 + dx, y2 = y1 + dy;
    if (!InGrid(x2, y2) || IsBlocked(Cell(x2, y2)) || players.AnyPlayerAt(x2, y2)) return false;
    bool changed = false;
    for (Dockable* d = first.objects.next; d; d = d->next)
        if (d->kind == KindBomb && static_cast<Bomb*>(d)->SetMotion(dx, dy, &player)) changed = true;
    if (changed) PlaySound(SoundKick);
    return changed;
}

// Unlike a kick, the cell beyond is not checked here. Every ground bomb in the adjacent cell is
// thrown, and Bomb::Throw decides where it lands.
bool Playfield::PunchBomb(Player& player, int32_t dx, int32_t dy) {
    const int32_t x1 = player.position.cellX + dx, y1 = player.position.cellY + dy;
    if (!InGrid(x1, y1)) return false;
    Field& first = Cell(x1, y1);
    if (first.kind != FieldKind::Free && first.kind != FieldKind::ExtraShown) return false;
    bool thrown = false;
    for (Dockable* d = first.objects.next; d; d = d->next)
        if (d->kind == KindBomb) {
            static_cast<Bomb*>(d)->Throw(dx, dy);
            thrown = true;
        }
    if (thrown) PlaySound(SoundPunch);
    return thrown;
}

// Scans the whole grid, because a kicked bomb may have moved several cells. Only ground bombs are
// checked.
void Playfield::StopKickedBombs(const Player& player) {
    for (Field& f : cells)
        for (Dockable* d = f.objects.next; d; d = d->next)
            if (d->kind == KindBomb && static_cast<Bomb*>(d)->kicker == &player) static_cast<Bomb*>(d)->Stop();
}

// Picks the lowest nonzero triggerId among the player's ground and flying bombs and zeroes its
// fuse. The bomb then goes off in its own next update rather than here. Each call fires at most
// one bomb, and none once the round is decided.
void Playfield::FireTriggerBomb(const Player& player) {
    if (roundDecided) return;
    Bomb* oldest = nullptr;
    for (Field& f : cells)
        ForEachBomb(f, [&](Bomb& b) {
            if (b.owner == &player && b.triggerId != 0 && (!oldest || b.triggerId < oldest->triggerId)) oldest = &b;
        });
    if (oldest) oldest->fuse = Fixed();
}

// Every bomb of the player, trigger or not, is handed the round's bombCountdown through Defuse.
void Playfield::DefuseTriggerBombs(const Player& player) {
    for (Field& f : cells)
        ForEachBomb(f, [&](Bomb& b) {
            if (b.owner == &player) b.Defuse(bombCountdown);
        });
}

// Only unlinks: the bomb stays live in the pool and belongs to the caller until DropBomb puts it
// back into a cell.
Bomb* Playfield::TakeBomb(Field& cell) {
    for (Dockable* d = cell.objects.next; d; d = d->next)
        if (d->kind == KindBomb) {
            d->Unlink();
            return static_cast<Bomb*>(d);
        }
    return nullptr;
}

void Playfield::DropBomb(Bomb* bomb, Field& cell, bool atFront) {
    if (!bomb) return;
    // The bomb rode above the player's head; it comes down in the cell it is put in.
    bomb->position.SetCell(cell.position.cellX, cell.position.cellY);
    if (atFront)
        Dockable::InsertFront(&cell.objects, bomb);
    else
        Dockable::Append(&cell.objects, bomb);
}

// Marking the bomb KindNone first stops searches for live bombs from finding it again;
// UpdateCell's sweep frees it later. An order of 1 appends its flames at the end of each list.
void Playfield::ExplodeBombNow(Field& cell, Bomb* bomb) {
    bomb->kind = KindNone;
    Explode(cell, bomb->flameLength, DirCentre, 1, bomb->owner);
}

void Playfield::Explode(Field& cell, int32_t range, int32_t direction, int32_t order, Player* owner) {
    // Each arm step lowers range by one, and the flame ends when range reaches zero.
    if (range <= 0) return;
    switch (cell.kind) {
        case FieldKind::Free: break;
        // A brick starts burning with a disintegrating wall object and stops the arm; no flame
        // piece is put on it. If the wall pool is empty, the brick still burns, with no object.
        case FieldKind::Brick: {
            cell.kind = FieldKind::BrickBurning;
            if (DesintegratingWall* w = wallPool.Acquire()) {
                w->Init(cell.position, &world.brickBreak);
                Dockable::InsertFront(&cell.objects, w);
            }
            return;
        }
        // A shown extra is destroyed and stops the arm. ExtraBurning lasts until the next
        // RelinkBombs turns the cell back into free floor.
        case FieldKind::ExtraShown:
            cell.kind = FieldKind::ExtraBurning;
            cell.extra = ExtraKind::None;
            return;
        // Solid and already burning cells stop the arm.
        default: return;
    }

    // The owner's own bombs here go off at once, before this flame goes on.
    for (;;) {
        Dockable* d = cell.objects.next;
        while (d && !(d->kind == KindBomb && static_cast<Bomb*>(d)->owner == owner)) d = d->next;
        if (!d) break;
        Bomb* b = static_cast<Bomb*>(d);
        // Only bombs of the same owner chain at once. Each is marked KindNone before it recurses,
        // so the nested search cannot pick it again, and the loop ends when none is left.
        b->kind = KindNone;
        Explode(cell, b->flameLength, DirCentre, order, owner);
    }

    const int32_t x = cell.position.cellX, y = cell.position.cellY;
    auto arm = [&](int32_t dir, int32_t nx, int32_t ny) {
        if (InGrid(nx, ny)) Explode(Cell(nx, ny), range - 1, dir, order, owner);
    };
    int32_t piece;
    // Range 3 from (5,5): the up arm lays a middle piece at (5,4) with range 2 and an end piece at
    // (5,3) with range 1, then stops at (5,2) with range 0. The arms recurse before this cell's
    // flame is made, so the farthest pieces are created first.
    if (direction == DirCentre) {
        arm(DirUp, x, y - 1);
        arm(DirRight, x + 1, y);
        arm(DirDown, x, y + 1);
        arm(DirLeft, x - 1, y);
        // bombsInPlay drops once per centre, which is once per exploded bomb, and never goes below
        // zero.
        if (owner && owner->bombsInPlay > 0) --owner->bombsInPlay;
        PlaySound(SoundExplode);
        piece = AnimExpCenter;
    } else {
        int32_t nx = x, ny = y;
        if (direction == DirUp)
            --ny;
        else if (direction == DirDown)
            ++ny;
        else if (direction == DirLeft)
            --nx;
        else
            ++nx;
        arm(direction, nx, ny);
        piece = range == 1 ? EndPiece(direction) : MiddlePiece(direction);
    }

    Explosion* e = flamePool.Acquire();
    // With the flame pool empty the arms have still spread, but this cell gets no piece.
    if (!e) return;
    e->Init(cell.position, owner, piece);
    // An order of 0 or less puts the flame at the front of the list; a positive order puts it at
    // the end.
    if (order <= 0)
        Dockable::InsertFront(&cell.objects, e);
    else
        Dockable::Append(&cell.objects, e);
    MergeFlame(cell, e);
}

// Only flames of the same owner merge, and the fresh piece always survives. A fresh centre, or the
// same piece again, removes the older one. A fresh piece over an older centre, or a horizontal
// middle crossing a vertical middle, becomes a centre. Other pairs, such as an end piece meeting
// another arm's end or middle, stay side by side.
void Playfield::MergeFlame(Field& cell, Explosion* fresh) {
    for (Dockable* d = cell.objects.next; d; d = d->next) {
        if (d == fresh || d->kind != KindFlame) continue;
        Explosion* older = static_cast<Explosion*>(d);
        if (older->owner != fresh->owner) continue;
        if (fresh->piece == AnimExpCenter || fresh->piece == older->piece) {
            older->kind = KindNone;
        } else if (older->piece == AnimExpCenter ||
                   (IsHorizontalMiddle(fresh->piece) && IsVerticalMiddle(older->piece)) ||
                   (IsVerticalMiddle(fresh->piece) && IsHorizontalMiddle(older->piece))) {
            fresh->piece = AnimExpCenter;
            older->kind = KindNone;
        }
    }
}

// Requests are dropped once the round is decided, which freezes explosions, flame removal and
// brick clearing. FinishWall frees the floor first and then reveals what the brick hid.
void Playfield::ApplyRequest(DockableRequest& r) {
    if (roundDecided || !r.target) return;
    switch (r.action) {
        case DockableRequest::ExplodeBomb:
            r.target->kind = KindNone;
            if (r.cell) Explode(*r.cell, r.flameLength, DirCentre, r.order, r.owner);
            break;
        case DockableRequest::RemoveFlame: r.target->kind = KindNone; break;
        case DockableRequest::FinishWall:
            r.target->kind = KindNone;
            if (r.cell) {
                r.cell->kind = FieldKind::Free;
                RevealExtra(*r.cell);
            }
            break;
        default: break;
    }
}

void Playfield::UpdateCell(Field& cell, Fixed dt) {
    request.cell = &cell;
    request.playfield = this;
    request.timing = timing;
    // During this first pass objects are only marked KindNone, never freed, so next pointers stay
    // valid even when a request explodes or ends objects in this cell. The second pass frees them.
    for (Dockable* d = cell.objects.next; d;) {
        if (d->kind == KindNone) {
            d = d->next;
            continue;
        }
        // request is a single member reused for every object, so its action has to be cleared
        // before each Update.
        request.ClearAction();
        d->Update(dt, request);
        Dockable* next = d->next;
        if (request.action != DockableRequest::None) ApplyRequest(request);
        d = next;
    }
    request.ClearAction();
    for (Dockable* d = cell.objects.next; d;) {
        Dockable* next = d->next;
        if (d->kind == KindNone) {
            d->Unlink();
            FreeObject(d);
        }
        d = next;
    }
}

// The push along the belt is 2 * stepTime times the direction's kParamDX or kParamDY. Across the
// belt, the offset from the centre line is taken back at 4 * stepTime of it per call. With
// stepTime 0.25 and a sideways offset of 0.1, the sideways push is -0.1 * 1, which lands exactly
// on the line.
bool Playfield::ConveyorPush(const GridPosition& p, Fixed& pushX, Fixed& pushY) const {
    pushX = pushY = Fixed();
    const Field& f = CellAt(p);
    if (f.special != FieldSpecial::Conveyor) return false;
    // A belt under a brick or any other non-floor kind pushes nothing.
    if (f.kind != FieldKind::Free && f.kind != FieldKind::ExtraShown) return false;
    const int32_t d = ((f.specialParam % 4) + 4) % 4;
    const Fixed dt2 = stepTime * 2;
    const Fixed ox = p.x - CentreOf(p.x), oy = p.y - CentreOf(p.y);
    // Along the belt at 2 cells/s, and sideways onto its centre line.
    Fixed sideX, sideY;
    if (kParamDX[d] != 0)
        sideY = -oy;
    else
        sideX = -ox;
    pushX = dt2 * kParamDX[d] + sideX * (dt2 * 2);
    pushY = dt2 * kParamDY[d] + sideY * (dt2 * 2);
    return true;
}

// Bombs move only on Free, ExtraShown or ExtraBurning floor, and a ground bomb on a shown extra
// destroys that extra. Positions change here but lists do not, so each bomb is moved once per
// frame; RelinkBombs sorts the lists afterwards.
void Playfield::MoveBombs(const Players& players) {
    for (Field& f : cells) {
        if (f.kind != FieldKind::Free && f.kind != FieldKind::ExtraShown && f.kind != FieldKind::ExtraBurning) continue;
        for (Dockable* d = f.objects.next; d; d = d->next) {
            if (d->kind != KindBomb) continue;
            if (f.kind == FieldKind::ExtraShown) {
                f.kind = FieldKind::Free;
                f.extra = ExtraKind::None;
            }
            MoveOneBomb(*static_cast<Bomb*>(d), players);
        }
    }
}

namespace {

// Integer square root of a 64-bit value (rounded down).
uint64_t ISqrt(uint64_t v) {
    // Finds the root digit by digit, two bits at a time: ISqrt(10) is 3 and ISqrt(16) is 4.
    uint64_t r = 0, bit = 1ull << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

}  // namespace

void Playfield::MoveOneBomb(Bomb& bomb, const Players& players) {
    GridPosition& p = bomb.position;
    const Fixed dt = stepTime;

    Fixed pushX, pushY;
    if (ConveyorPush(p, pushX, pushY)) {
        const Fixed nx = p.x + pushX, ny = p.y + pushY;
        const int32_t ncx = nx.Floor(), ncy = ny.Floor();
        const bool sameCell = ncx == p.cellX && ncy == p.cellY;
        // A belt does not carry a bomb into another cell that a player occupies.
        if (sameCell || !players.AnyPlayerAt(ncx, ncy)) {
            // Look about one cell ahead along the belt.
            const int64_t rx = pushX.Raw(), ry = pushY.Raw();
            // length is the push's size in raw units, and steps is how many such pushes make one
            // cell. A push of 0.25 cells gives 4 steps, so the look-ahead point is about one cell
            // down the belt. A zero push gives 0 steps, and the bomb looks at its own position.
            const Fixed length = Fixed::FromRaw(static_cast<int32_t>(ISqrt(static_cast<uint64_t>(rx * rx + ry * ry))));
            const int32_t steps = length.Raw() > 0 ? (Fixed::FromInt(1) / length).Floor() : 0;
            const Fixed qx = p.x + pushX * steps, qy = p.y + pushY * steps;
            const int32_t qcx = qx.Floor(), qcy = qy.Floor();
            // When the cell ahead is blocked, the bomb does not advance. Instead it moves
            // kCentring * dt of the way towards its own cell centre.
            if ((qcx != p.cellX || qcy != p.cellY) && IsBlocked(Cell(qcx, qcy))) {
                const Fixed cx = CentreOf(p.x), cy = CentreOf(p.y);
                p.SetCoordinates(p.x + (cx - p.x) * kCentring * dt, p.y + (cy - p.y) * kCentring * dt);
            } else {
                p.SetCoordinates(nx, ny);
            }
        }
    }

    if (!bomb.IsMoving()) return;
    // motion × speed × dt in that order: the product rounds towards minus
    // infinity, so a leftward step is not the mirror of a rightward one.
    const Fixed stepX = Fixed::FromInt(bomb.motionX) * kKickSpeed * dt;
    const Fixed stepY = Fixed::FromInt(bomb.motionY) * kKickSpeed * dt;
    p.SetCoordinates(p.x + stepX, p.y + stepY);
    const Fixed cx = CentreOf(p.x), cy = CentreOf(p.y);
    // reached is true once the bomb is at or past its cell centre along its motion. Turns and
    // stops happen only then, so a bomb always halts or turns on a centre line.
    const bool reached = (bomb.motionX > 0 && p.x >= cx) || (bomb.motionX < 0 && p.x <= cx) ||
                         (bomb.motionY > 0 && p.y >= cy) || (bomb.motionY < 0 && p.y <= cy);
    auto onCentreLine = [&] {
        if (bomb.motionX != 0) p.SetCoordinates(cx, p.y);
        if (bomb.motionY != 0) p.SetCoordinates(p.x, cy);
    };
    const Field& here = CellAt(p);
    // An arrow turns a bomb only at the centre, and only when it points elsewhere. The return
    // skips the obstacle test for this frame.
    if (here.special == FieldSpecial::Arrow && here.SpecialActive() && reached) {
        const int32_t d = ((here.specialParam % 4) + 4) % 4;
        if (kParamDX[d] != bomb.motionX || kParamDY[d] != bomb.motionY) {
            onCentreLine();
            bomb.motionX = kParamDX[d];
            bomb.motionY = kParamDY[d];
            return;
        }
    }
    const int32_t nx = p.cellX + bomb.motionX, ny = p.cellY + bomb.motionY;
    // A cell outside the grid, a blocked cell or a cell holding a player stops the bomb, and a
    // jelly bomb reverses instead.
    const bool obstacle = !InGrid(nx, ny) || IsBlocked(Cell(nx, ny)) || players.AnyPlayerAt(nx, ny);
    if (obstacle && reached) {
        onCentreLine();
        if (bomb.jelly) {
            PlaySound(SoundJelly);
            bomb.Reverse();
        } else {
            PlaySound(SoundKickStop);
            bomb.Stop();
        }
    }
}

// Runs at the end of each Update. Burning extras become free floor, and each bomb whose position
// has left its cell goes to the front of the list of the cell it is in now, destroying a shown
// extra there. next is saved first because the bomb changes lists; a bomb moved into a cell
// visited later already matches that cell and stays.
void Playfield::RelinkBombs() {
    for (Field& f : cells) {
        if (f.kind == FieldKind::ExtraBurning) {
            f.kind = FieldKind::Free;
            f.extra = ExtraKind::None;
        }
        for (Dockable* d = f.objects.next; d;) {
            Dockable* next = d->next;
            if (d->kind == KindBomb || d->kind == KindFlyingBomb) {
                Bomb* b = static_cast<Bomb*>(d);
                if (b->position.cellX != f.position.cellX || b->position.cellY != f.position.cellY) {
                    Field& target = CellAt(b->position);
                    Dockable::InsertFront(&target.objects, b);
                    if (target.kind == FieldKind::ExtraShown) {
                        target.kind = FieldKind::Free;
                        target.extra = ExtraKind::None;
                    }
                }
            }
            d = next;
        }
    }
}

}  // namespace GAME
