/*
 * Provides the list operations for a cell's intrusive doubly linked object list. InsertFront and
 * Append unlink the object first, so an object sits in only one list at a time.
 */
#include "Dockable.h"

namespace GAME {

// The base does nothing, so a head object leaves the request untouched.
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
    // The backward search starts at prev, so this object is not checked twice.
    for (Dockable* d = prev; d; d = d->prev)
        if (d->kind == k) return d;
    return nullptr;
}

}  // namespace GAME
