// The object methods of a layout's containers and placed items: event lists,
// a placed item's visibility and hit area, a section's links and draw order.
#include "LayoutObjects.h"

#include <memory>

namespace Orvel {

// The event array is allocated at full kMax size on the first add; once count reaches kMax the
// event is dropped and false is returned. Target pointers are left unresolved here, to be looked
// up later.
bool Layout_EventsContainer::Add(int type, NameId var, const char* varName, const char* value, NameId target) {
    if (count >= kMax) return false;
    if (!events) events = std::make_unique<Layout_VariableEvent[]>(kMax);
    Layout_VariableEvent& e = events[count++];
    e.type = type;
    e.variable.id = var;
    e.variable.name.Set(varName);
    e.variable.value.Set(value);
    e.targetId = target;
    e.target = nullptr;
    e.targetResolved = false;
    return true;
}

// Copies by re-adding each event, so copied targets start unresolved again rather than sharing the
// source's resolved pointers.
void Layout_EventsContainer::CopyFrom(const Layout_EventsContainer& from) {
    Clear();
    for (uint32_t i = 0; i < from.count; ++i) {
        const Layout_VariableEvent& e = from.events[i];
        Add(e.type, e.variable.id, e.variable.name.CStr(), e.variable.value.CStr(), e.targetId);
    }
}

bool Layout_EventsContainer::HasType(int type) const {
    for (uint32_t i = 0; i < count; ++i)
        if (events[i].type == type) return true;
    return false;
}

// Without an item the current and start values are kept as they are; only time and condition state
// restart.
void Layout_AnimationItem::Restart() {
    if (item) {
        current.CopyWithVariables(item->baseValues);
        start.CopyWithVariables(item->baseValues);
    }
    time = 0.0f;
    conditions.ResetAll();
    conditions.ClearState();
}

// Either a zero own alpha or a zero parentAlpha hides the item.
bool Layout_AnimationItem::Visible() const { return current.Scalar(PropAlpha) * parentAlpha > 0.0f; }

void Layout_AnimationItem::HitRect(float* r) const {
    const float* o = item ? item->hitAreaOffset : nullptr;
    for (int i = 0; i < 4; ++i) r[i] = box[i] + (o ? o[i] : 0.0f);
}

// Half-open test: a box spanning 0 to 10 contains x = 0 but not x = 10, so adjacent items never
// both claim an edge.
bool Layout_AnimationItem::Contains(float x, float y) const {
    float r[4];
    HitRect(r);
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Linear search; with duplicate ids the first placed item wins.
Layout_AnimationItem* Layout_Animation::FindPlaced(NameId placedId) const {
    for (uint32_t i = 0; i < placed.Count(); ++i)
        if (placed[i]->id == placedId) return At(i);
    return nullptr;
}

// All links are resolved before any cycle check, so the walk below follows final parent pointers.
void Layout_Animation::ResolveLinks() {
    const uint32_t n = placed.Count();
    for (uint32_t i = 0; i < n; ++i) {
        Layout_AnimationItem* p = At(i);
        p->parent = p->parentId ? FindPlaced(p->parentId) : nullptr;
        p->focusItem = p->focusItemId ? FindPlaced(p->focusItemId) : nullptr;
        p->isFocusTarget = false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        Layout_AnimationItem* p = At(i);
        // A chain longer than the section has items runs in a circle.
        uint32_t steps = 0;
        // For A→B→A with n = 2, the walk from A reaches A, which clears A's parent; B then keeps
        // A, so only one link of the loop is cut.
        for (Layout_AnimationItem* q = p->parent; q && steps <= n; q = q->parent, ++steps)
            if (q == p) steps = n + 1;
        if (steps > n) p->parent = nullptr;
        // An item focusing itself is not marked as a focus target.
        if (p->focusItem && p->focusItem != p) p->focusItem->isFocusTarget = true;
    }
}

// p is detached before target's index is read, so "after" lands directly behind target; a target
// missing from drawOrder sends p to the end.
void Layout_Animation::MoveInDrawOrder(Layout_AnimationItem* p, Layout_AnimationItem* target, bool after) {
    if (!p || !target || p == target) return;
    const int from = drawOrder.IndexOf(p);
    if (from < 0) return;
    drawOrder.DetachAt(static_cast<uint32_t>(from));
    const int at = drawOrder.IndexOf(target);
    if (at < 0) {
        drawOrder.Add(p);
        return;
    }
    drawOrder.InsertAt(static_cast<uint32_t>(at + (after ? 1 : 0)), p);
}

// Does nothing if p is absent or already last.
void Layout_Animation::ToFront(Layout_AnimationItem* p) {
    const int from = drawOrder.IndexOf(p);
    if (from < 0 || static_cast<uint32_t>(from) + 1 == drawOrder.Count()) return;
    drawOrder.DetachAt(static_cast<uint32_t>(from));
    drawOrder.Add(p);
}

}  // namespace Orvel
