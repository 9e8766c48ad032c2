#include "Dockable.h"

namespace GAME {

void Dockable::Update(Orvel::Fixed, DockableRequest&) {}

void Dockable::Unlink() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

void Dockable::InsertFront(Dockable* head, Dockable* object) {
    object->Unlink();
    object->prev = head;
    object->next = head->next;
    if (head->next) head->next->prev = object;
    head->next = object;
}

void Dockable::Append(Dockable* head, Dockable* object) {
    object->Unlink();
    Dockable* last = head;
    while (last->next) last = last->next;
    last->next = object;
    object->prev = last;
}

Dockable* Dockable::Find(DockableKind k) {
    for (Dockable* d = this; d; d = d->next)
        if (d->kind == k) return d;
    for (Dockable* d = prev; d; d = d->prev)
        if (d->kind == k) return d;
    return nullptr;
}

bool Dockable::Has(DockableKind k) const {
    for (const Dockable* d = next; d; d = d->next)
        if (d->kind == k) return true;
    return false;
}

bool Dockable::HasEither(DockableKind a, DockableKind b) const {
    for (const Dockable* d = next; d; d = d->next)
        if (d->kind == a || d->kind == b) return true;
    return false;
}

}  // namespace GAME
