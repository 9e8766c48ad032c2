// The arena's part of a match snapshot: the world, the round values, the
// cells and their objects as records in list order (links to players become
// slot indices), and the bombs the players carry.
#include "Playfield.h"

#include "game/match/MatchSnapshot.h"
#include "game/match/Player.h"
#include "game/match/Players.h"

namespace GAME {

using Snapshot = MatchSnapshot;

namespace {

int32_t IndexOf(const Player* p) { return p ? p->index : -1; }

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
            o.anim = e.piece;
            break;
        }
        case Dockable::ClassWall: {
            const DesintegratingWall& w = static_cast<const DesintegratingWall&>(d);
            o.position = w.position;
            o.animTime = w.animTime;
            o.anim = w.anim ? 1 : 0;
            break;
        }
        default: break;
    }
}

}  // namespace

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
        out.players[i].heldBomb = held ? static_cast<int32_t>(out.objects.size()) : -1;
        if (!held) continue;
        out.objects.emplace_back();
        SaveObject(*held, out.objects.back());
    }
}

}  // namespace GAME
