#pragma once
// Everything that lies in a cell besides the cell itself (bombs, flame pieces,
// bricks breaking) is a Dockable in the cell's doubly linked list. Each cell
// owns a head object of kind KindNone; its objects follow it.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "game/match/FieldTypes.h"

namespace GAME {

class Dockable;
class Player;
class Playfield;
struct AnimTiming;
struct Field;

// What an object's update asks the playfield to do right after it.
struct DockableRequest {
    enum Action : int32_t { None = 0, ExplodeBomb = 1, RemoveFlame = 2, FinishWall = 3 };

    int32_t action = None;
    Player* owner = nullptr;
    Dockable* target = nullptr;
    Field* cell = nullptr;
    Playfield* playfield = nullptr;  // null for a carried bomb: it only animates
    const AnimTiming* timing = nullptr;
    int32_t flameLength = 0;
    int32_t order = 1;

    void ClearAction() {
        action = None;
        owner = nullptr;
        target = nullptr;
        flameLength = 0;
        order = 1;
    }
};

class Dockable {
public:
    // Which pool an object came from; kind changes during its life, this not.
    enum ObjectClass : int32_t { ClassHead = 0, ClassBomb = 1, ClassExplosion = 2, ClassWall = 3 };

    Dockable* prev = nullptr;
    Dockable* next = nullptr;
    DockableKind kind = KindNone;
    ObjectClass objectClass = ClassHead;

    Dockable() = default;
    Dockable(const Dockable&) = delete;
    Dockable& operator=(const Dockable&) = delete;
    virtual ~Dockable() = default;

    virtual void Update(Orvel::Fixed dt, DockableRequest& request);

    void Unlink();
    static void InsertFront(Dockable* head, Dockable* object);
    static void Append(Dockable* head, Dockable* object);
    // From this object forwards, then from it backwards: the first of the kind.
    Dockable* Find(DockableKind k);
    // Any object of the kind after this one (called on a head: in the list).
    // Inline: the computer players ask this of every cell every frame.
    bool Has(DockableKind k) const {
        for (const Dockable* d = next; d; d = d->next)
            if (d->kind == k) return true;
        return false;
    }
    bool HasEither(DockableKind a, DockableKind b) const {
        for (const Dockable* d = next; d; d = d->next)
            if (d->kind == a || d->kind == b) return true;
        return false;
    }
};

}  // namespace GAME
