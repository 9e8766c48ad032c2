// The arena's part of a match snapshot: the world, the round values, the
// cells and their objects as records in list order (links to players become
// slot indices), and the bombs the players carry.
#include "Playfield.h"

#include "game/match/AnimTiming.h"
#include "game/match/MatchSnapshot.h"
#include "game/match/Player.h"
#include "game/match/Players.h"

namespace GAME {

using Orvel::Fixed;
using Snapshot = MatchSnapshot;

namespace {

// Maps a player to its slot index, with -1 standing for none.
int32_t IndexOf(const Player* p) { return p ? p->index : -1; }
// The inverse of IndexOf: -1 or any out-of-range slot gives nullptr.
Player* PlayerAt(Players& players, int32_t i) { return i >= 0 && i < Players::kCount ? &players[i] : nullptr; }

// The record is reset first, so fields the object's class does not use keep their defaults. An
// unknown class stores only its class and kind.
void SaveObject(const Dockable& d, Snapshot::ObjectState& o) {
    o = Snapshot::ObjectState();
    o.objectClass = d.objectClass;
    o.kind = d.kind;
    switch (d.objectClass) {
        case Dockable::ClassBomb: {
            const Bomb& b = static_cast<const Bomb&>(d);
            o.position = b.position;
            o.animTime = b.animTime;
            o.owner = IndexOf(b.owner);
            o.anim = b.anim;
            o.fuse = b.fuse;
            o.flameLength = b.flameLength;
            o.kicker = IndexOf(b.kicker);
            o.motionX = b.motionX;
            o.motionY = b.motionY;
            o.flightProgress = b.flightProgress;
            o.flightSpeed = b.flightSpeed;
            o.flightHeight = b.flightHeight;
            o.jelly = b.jelly ? 1 : 0;
            o.triggerId = b.triggerId;
            break;
        }
        case Dockable::ClassExplosion: {
            const Explosion& e = static_cast<const Explosion&>(d);
            o.position = e.position;
            o.animTime = e.animTime;
            o.owner = IndexOf(e.owner);
            // A flame's piece is stored in the anim field.
            o.anim = e.piece;
            break;
        }
        case Dockable::ClassWall: {
            const DesintegratingWall& w = static_cast<const DesintegratingWall&>(d);
            o.position = w.position;
            o.animTime = w.animTime;
            // The wall's animation pointer is kept only as a 0/1 flag. On restore a 1 points back
            // at world.brickBreak.
            o.anim = w.anim ? 1 : 0;
            break;
        }
        default: break;
    }
}

// Mirrors the bomb branch of SaveObject. The kind is cast unchecked, so callers rely on
// ObjectValid; owner and kicker slots of -1 become null.
void LoadBomb(const Snapshot::ObjectState& o, Bomb& b, Players& players) {
    b.kind = static_cast<DockableKind>(o.kind);
    b.position = o.position;
    b.animTime = o.animTime;
    b.fuse = o.fuse;
    b.flameLength = o.flameLength;
    b.owner = PlayerAt(players, o.owner);
    b.kicker = PlayerAt(players, o.kicker);
    b.anim = o.anim;
    b.motionX = o.motionX;
    b.motionY = o.motionY;
    b.flightProgress = o.flightProgress;
    b.flightSpeed = o.flightSpeed;
    b.flightHeight = o.flightHeight;
    b.jelly = o.jelly != 0;
    b.triggerId = o.triggerId;
}

// Whole cells of the grid, the cell following the coordinates (as
// GridPosition keeps them).
bool PositionValid(const GridPosition& p) {
    // Example: x = 3.5 needs cellX = 3. Negative coordinates and cells outside the grid fail.
    return p.x >= Fixed() && p.y >= Fixed() && p.cellX == p.x.Floor() && p.cellY == p.y.Floor() &&
           InGrid(p.cellX, p.cellY);
}

// -1 is the encoding for no player.
bool PlayerIndexValid(int32_t i) { return i >= -1 && i < Players::kCount; }

bool ObjectValid(const Snapshot::ObjectState& o) {
    // The kind is read to tell what an object is (a flame's owner is asked of
    // whatever says it is a flame): it must be one of its class's, or none
    // (marked for removal).
    switch (o.objectClass) {
        case Dockable::ClassBomb:
            if (o.kind != KindNone && o.kind != KindBomb && o.kind != KindFlyingBomb) return false;
            break;
        case Dockable::ClassExplosion:
            if (o.kind != KindNone && o.kind != KindFlame) return false;
            break;
        case Dockable::ClassWall:
            if (o.kind != KindNone && o.kind != KindWall) return false;
            break;
        default: return false;
    }
    // A bomb's and a flame's animation index the animation tables.
    if (o.objectClass != Dockable::ClassWall && (o.anim < 0 || o.anim >= AnimCount)) return false;
    // Position, owner and kicker are checked for every class, even those that never set owner or
    // kicker.
    if (!PositionValid(o.position) || !PlayerIndexValid(o.owner) || !PlayerIndexValid(o.kicker)) return false;
    // A bomb moves at most three cells a step (a throw); landing walks round
    // the arena one cell at a time.
    return o.motionX >= -3 && o.motionX <= 3 && o.motionY >= -3 && o.motionY <= 3;
}

}  // namespace

// Records are written cell by cell in list order, with objectCount telling each cell how many it
// owns. Carried bombs follow after all cell objects. RestoreSnapshot reads them back in this same
// order.
void Playfield::TakeSnapshot(MatchSnapshot& out, const Players& players) const {
    Snapshot::WorldState& w = out.world;
    w.flags = world.flags;
    w.arrowVariant = world.arrowVariant;
    w.brickFrames = world.brickBreak.frameCount;
    w.brickLoop = world.brickBreak.loop ? 1 : 0;
    for (int f = 0; f < AnimClip::kMaxFrames; ++f) w.brickSpeed[f] = world.brickBreak.speed[f];

    Snapshot::ArenaState& a = out.arena;
    a.timeLeft = timeLeft;
    a.roundEndCountdown = roundEndCountdown;
    a.hurryTimer = hurryTimer;
    a.getReadyCountdown = getReadyCountdown;
    a.powerfulExtrasDelay = powerfulExtrasDelay;
    a.teamColourTimer = teamColourTimer;
    a.conveyorPhase = conveyorPhase;
    a.stepTime = stepTime;
    a.bombCountdown = bombCountdown;
    a.hurryStopped = hurryStopped;
    a.roundDecided = roundDecided;
    a.hurryStarted = hurryStarted;
    a.hurryTextShown = hurryTextShown;
    a.matchTime = matchTime;
    a.hurryRings = hurryRings;
    a.iceSlide = iceSlide;
    a.hurryX = hurryX;
    a.hurryY = hurryY;
    a.hurryDX = hurryDX;
    a.hurryDY = hurryDY;
    a.wallsPlaced = wallsPlaced;
    a.triggerSerial = triggerSerial;

    out.objects.clear();
    for (int32_t i = 0; i < kGridCells; ++i) {
        const Field& f = cells[i];
        Snapshot::CellState& c = out.cells[i];
        c.kind = static_cast<int32_t>(f.kind);
        c.extra = static_cast<int32_t>(f.extra);
        c.special = static_cast<int32_t>(f.special);
        c.specialParam = f.specialParam;
        c.danger = f.danger;
        c.objectCount = 0;
        for (const Dockable* d = f.objects.next; d; d = d->next) {
            out.objects.emplace_back();
            SaveObject(*d, out.objects.back());
            ++c.objectCount;
        }
    }
    for (int i = 0; i < Players::kCount; ++i) {
        const Bomb* held = players[i].heldBomb;
        // The index is taken before emplace_back, so it is exactly the slot the record is about to
        // fill.
        out.players[i].heldBomb = held ? static_cast<int32_t>(out.objects.size()) : -1;
        if (!held) continue;
        out.objects.emplace_back();
        SaveObject(*held, out.objects.back());
    }
}

// Rejects a snapshot whose enum values, counts, object records or carried-bomb indices
// RestoreSnapshot could not rebuild. Every record must belong either to one cell or to one
// carrying player.
bool Playfield::SnapshotValid(const MatchSnapshot& in) {
    const Snapshot::WorldState& w = in.world;
    // brickFrames must lie in 0..65535 and brickLoop must be exactly 0 or 1.
    if (w.brickFrames < 0 || w.brickFrames > 65535 || (w.brickLoop != 0 && w.brickLoop != 1)) return false;
    uint64_t inCells = 0;
    for (const Snapshot::CellState& c : in.cells) {
        // The range tests treat each enum as running contiguously from its first to its last
        // listed value.
        if (c.kind < static_cast<int32_t>(FieldKind::Free) || c.kind > static_cast<int32_t>(FieldKind::ExtraBurning))
            return false;
        if (c.extra < static_cast<int32_t>(ExtraKind::Bomb) || c.extra > static_cast<int32_t>(ExtraKind::None))
            return false;
        if (c.special < static_cast<int32_t>(FieldSpecial::Warp) ||
            c.special > static_cast<int32_t>(FieldSpecial::NoSpecial) || c.objectCount < 0)
            return false;
        // The counts are summed in 64 bits, so many large per-cell counts cannot wrap.
        inCells += static_cast<uint64_t>(c.objectCount);
    }
    if (inCells > in.objects.size()) return false;
    for (const Snapshot::ObjectState& o : in.objects)
        if (!ObjectValid(o)) return false;
    // Every object after the cells' is a bomb that exactly one player carries.
    uint64_t carried = 0;
    for (const Snapshot::PlayerState& p : in.players) {
        if (p.heldBomb == -1) continue;
        // A carried bomb's index must point past all cell objects and inside the list.
        if (p.heldBomb < 0 || static_cast<uint64_t>(p.heldBomb) < inCells ||
            static_cast<uint64_t>(p.heldBomb) >= in.objects.size())
            return false;
        if (in.objects[static_cast<size_t>(p.heldBomb)].objectClass != Dockable::ClassBomb) return false;
        // The same record shared by two players is refused.
        for (const Snapshot::PlayerState& q : in.players)
            if (&q != &p && q.heldBomb == p.heldBomb) return false;
        ++carried;
    }
    // For example, 7 cell objects and 2 carried bombs must make exactly 9 records, so no record is
    // left unowned.
    return inCells + carried == in.objects.size();
}

// Must succeed before RestoreSnapshot, whose Acquire calls count on the room made here. Masking
// with 3 keeps the index inside the four-slot array. The && stops reserving at the first pool that
// fails.
bool Playfield::ReserveFor(const MatchSnapshot& in) {
    uint64_t count[4] = {};
    for (const Snapshot::ObjectState& o : in.objects) ++count[o.objectClass & 3];
    return bombPool.Reserve(count[Dockable::ClassBomb]) && flamePool.Reserve(count[Dockable::ClassExplosion]) &&
           wallPool.Reserve(count[Dockable::ClassWall]);
}

// Expects a snapshot that passed SnapshotValid and a successful ReserveFor. It restores the world,
// then the round values, then rebuilds every cell list and every carried bomb.
void Playfield::RestoreSnapshot(const MatchSnapshot& in, Players& players) {
    const Snapshot::WorldState& w = in.world;
    WorldInfo restored;
    restored.flags = w.flags;
    restored.arrowVariant = w.arrowVariant;
    restored.brickBreak.frameCount = w.brickFrames;
    restored.brickBreak.loop = w.brickLoop != 0;
    for (int f = 0; f < AnimClip::kMaxFrames; ++f) restored.brickBreak.speed[f] = w.brickSpeed[f];
    // The world goes in first because restored walls take &world.brickBreak.
    SetWorld(restored);

    const Snapshot::ArenaState& a = in.arena;
    timeLeft = a.timeLeft;
    roundEndCountdown = a.roundEndCountdown;
    hurryTimer = a.hurryTimer;
    getReadyCountdown = a.getReadyCountdown;
    powerfulExtrasDelay = a.powerfulExtrasDelay;
    teamColourTimer = a.teamColourTimer;
    conveyorPhase = a.conveyorPhase;
    stepTime = a.stepTime;
    bombCountdown = a.bombCountdown;
    // Flags come back from their stored integers, with any nonzero value meaning true.
    hurryStopped = a.hurryStopped != 0;
    roundDecided = a.roundDecided != 0;
    hurryStarted = a.hurryStarted != 0;
    hurryTextShown = a.hurryTextShown != 0;
    matchTime = a.matchTime;
    hurryRings = a.hurryRings;
    iceSlide = a.iceSlide;
    hurryX = a.hurryX;
    hurryY = a.hurryY;
    hurryDX = a.hurryDX;
    hurryDY = a.hurryDY;
    wallsPlaced = a.wallsPlaced;
    triggerSerial = a.triggerSerial;

    // Every object goes at once (a carried one too), as a round start does.
    for (Field& f : cells) f.objects.next = nullptr;
    // The lists are cut before the pools are released, so no cell still links to a released
    // object.
    bombPool.ReleaseAll();
    flamePool.ReleaseAll();
    wallPool.ReleaseAll();
    // Carried bombs live in the bomb pool too, so their pointers are cleared along with it.
    for (int i = 0; i < Players::kCount; ++i) players[i].heldBomb = nullptr;

    // ReserveFor made room for them all: no Acquire below fails.
    auto make = [&](const Snapshot::ObjectState& o) -> Dockable* {
        // Any class other than bomb or explosion is built as a wall; SnapshotValid allows only
        // those three.
        switch (o.objectClass) {
            case Dockable::ClassBomb: {
                Bomb* b = bombPool.Acquire();
                if (b) LoadBomb(o, *b, players);
                return b;
            }
            case Dockable::ClassExplosion: {
                Explosion* e = flamePool.Acquire();
                if (!e) return nullptr;
                e->kind = static_cast<DockableKind>(o.kind);
                e->position = o.position;
                e->animTime = o.animTime;
                e->owner = PlayerAt(players, o.owner);
                e->piece = o.anim;
                return e;
            }
            default: {
                DesintegratingWall* wall = wallPool.Acquire();
                if (!wall) return nullptr;
                wall->kind = static_cast<DockableKind>(o.kind);
                wall->position = o.position;
                wall->animTime = o.animTime;
                wall->anim = o.anim ? &world.brickBreak : nullptr;
                return wall;
            }
        }
    };
    // next walks the records in saved order. It advances even when make fails, so later cells
    // still read their own records.
    size_t next = 0;
    for (int32_t i = 0; i < kGridCells; ++i) {
        Field& f = cells[i];
        const Snapshot::CellState& c = in.cells[i];
        f.kind = static_cast<FieldKind>(c.kind);
        f.extra = static_cast<ExtraKind>(c.extra);
        f.special = static_cast<FieldSpecial>(c.special);
        f.specialParam = c.specialParam;
        f.danger = c.danger;
        // Linking starts at the list head, so the first object's prev is the head itself.
        Dockable* last = &f.objects;
        for (int32_t k = 0; k < c.objectCount; ++k) {
            Dockable* d = make(in.objects[next++]);
            if (!d) continue;
            d->prev = last;
            last->next = d;
            last = d;
        }
    }
    for (int i = 0; i < Players::kCount; ++i) {
        const int32_t held = in.players[i].heldBomb;
        // Carried bombs are built after the cell objects from their stored indices and are linked
        // into no cell.
        if (held >= 0) players[i].heldBomb = static_cast<Bomb*>(make(in.objects[static_cast<size_t>(held)]));
    }
}

}  // namespace GAME
