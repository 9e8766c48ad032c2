// A layout's events and input: raising an item's events, bindings and item
// commands, sounds and music, pointers, navigation, typing and the focus.
#include <cmath>

#include "LayoutScene.h"
#include "engine/app/AudioOutput.h"
#include "engine/app/GameHost.h"
#include "engine/core/Utf8.h"

namespace Orvel {

namespace {
// InputNames holds the hashed names that navigation compares with an item's navActionId and that
// ItemCommand compares with a command, so no string is compared per event.
struct InputNames {
    NameId pause = HashName("pause"), cancel = HashName("cancel"), okay = HashName("okay"),
           enable = HashName("!enable"), disable = HashName("!disable"), spawn = HashName("!spawn");
};
// Built once, on first call, as a function-local static; each later call returns the same hashed
// names.
const InputNames& N() {
    static const InputNames n;
    return n;
}
}  // namespace

// Returns true when the item's conditions handled the event or a URL was opened. The URL open
// happens first and does not stop the conditions from being raised. A null item returns false.
bool Layout_Scene::Raise(Layout_AnimationItem* placed, int type) {
    if (!placed) return false;
    // An item with an address opens it in the browser when it is clicked.
    bool opened = false;
    if (type == EventClick && placed->item && !placed->item->url.IsEmpty())
        if (GameHost* host = ActiveHost()) opened = host->OpenUrl(Resolve(placed->item->url.CStr()));
    return placed->conditions.Raise(type) || opened;
}

// A name starting with '!' is an item command: the resolved value names the target item and the
// name itself is the command, for example "!spawn". Any other binding, an empty name included,
// stores its value in the variable with the binding's id.
void Layout_Scene::ApplyBinding(const Layout_Variable& binding) {
    if (binding.name.Length() > 0 && binding.name[0] == '!') {
        StringDynA target(Resolve(binding.value.CStr()));
        ItemCommand(target.CStr(), binding.name.CStr());
        return;
    }
    SetVariable(binding.id, binding.value.CStr());
}

// Looks the name up among the scene's items first, then among the current section's placed items.
// Only an item with a particle effect reacts, and only to the three known commands; anything else
// is ignored without a word.
void Layout_Scene::ItemCommand(const char* itemName, const char* command) {
    const NameId id = HashName(itemName);
    Layout_Item* item = FindItem(id);
    if (!item && section) {
        if (Layout_AnimationItem* p = section->FindPlaced(id)) item = p->item;
    }
    ParticleEffect_Combi* effect = item ? item->particles.Get() : nullptr;
    if (!effect) return;
    const NameId c = HashName(command);
    if (c == N().enable)
        effect->SetEmitting(true);
    else if (c == N().disable)
        effect->SetEmitting(false);
    else if (c == N().spawn)
        effect->Retrigger();
}

// The count and the last sound are updated even when there is no audio output, so they reflect
// what was asked for, not what was heard.
void Layout_Scene::PlaySound(NameId soundId) {
    ++soundsPlayed;
    lastSound = soundId;
    if (AudioOutput* audio = ActiveAudio()) audio->PlaySound(soundId);
}

void Layout_Scene::PlayMusic(NameId musicId) {
    lastMusic = musicId;
    if (AudioOutput* audio = ActiveAudio()) audio->PlayMusic(musicId);
}

void Layout_Scene::StopMusic() {
    lastMusic = 0;
    if (AudioOutput* audio = ActiveAudio()) audio->StopMusic();
}

// Only a placed item with editMaxLength > 0 becomes the editing field; null or any other item ends
// editing. Moving to a new field sets typingFromNextFrame, so HandleTyping ignores this frame's
// typed text.
void Layout_Scene::StartEditing(Layout_AnimationItem* p) {
    if (!section) return;
    Layout_AnimationItem* e = (p && p->editMaxLength > 0) ? p : nullptr;
    if (e && e != section->editing) section->typingFromNextFrame = true;
    // Another field, or none: "full" belonged to the one before.
    if (e != section->editing) SetVariableText(HashName(kEditFull), "0");
    section->editing = e;
}

// Pointer input is normalized to the view: x = viewRect[0] + lp.x * width. For example, with
// viewRect {0,0,800,600}, lp.x = 0.5 gives 400. The first pointer's position and its frame delta
// are copied into every placed item. Up to two held presses are then updated, and only after that
// are new presses hit-tested.
void Layout_Scene::HandlePointers(Layout_Animation* s, LayoutInput& input) {
    const float vw = viewRect[2] - viewRect[0], vh = viewRect[3] - viewRect[1];
    auto toLayout = [&](const LayoutPointer& lp, float& x, float& y) {
        x = viewRect[0] + lp.x * vw;
        y = viewRect[1] + lp.y * vh;
    };
    // With no pointer this frame, pointerPos is left as it was, and the items' deltas are not
    // updated.
    s->lastPointerPos[0] = s->pointerPos[0];
    s->lastPointerPos[1] = s->pointerPos[1];
    if (input.pointerCount > 0) {
        toLayout(input.pointers[0], s->pointerPos[0], s->pointerPos[1]);
        for (uint32_t i = 0; i < s->Count(); ++i) {
            Layout_AnimationItem* p = s->At(i);
            p->pointerDelta[0] = s->pointerPos[0] - s->lastPointerPos[0];
            p->pointerDelta[1] = s->pointerPos[1] - s->lastPointerPos[1];
            p->pointerPos[0] = s->pointerPos[0];
            p->pointerPos[1] = s->pointerPos[1];
        }
    }
    // Presses in progress.
    for (auto& slot : s->pointers) {
        if (!slot.used) continue;
        const LayoutPointer* lp = nullptr;
        for (int i = 0; i < input.pointerCount; ++i)
            if (input.pointers[i].id == slot.pointerId) lp = &input.pointers[i];
        const bool released = !lp || !lp->down;
        if (lp) toLayout(*lp, slot.x, slot.y);
        Layout_AnimationItem* p = slot.item;
        const bool inside = p->Contains(slot.x, slot.y);
        bool active;
        // With PlacedReleaseOnLeave, the press lasts only while the pointer is inside. Otherwise
        // it lasts while held, or while inside in hoverMode.
        if (p->placedFlags & PlacedReleaseOnLeave)
            active = inside;
        else
            active = !released || (s->hoverMode && inside);
        const bool clicked = released && inside;
        // The pointer left, or was released outside: Leave is raised and the slot is freed, with
        // no click.
        if (!active && !clicked) {
            Raise(p, EventLeave);
            slot = Layout_Animation::PointerSlot();
            continue;
        }
        // A release inside raises Leave and then Click, and may make the item the editing field.
        if (clicked) {
            Raise(p, EventLeave);
            Raise(p, EventClick);
            StartEditing(p);
            slot = Layout_Animation::PointerSlot();
            continue;
        }
        Raise(p, EventDrag);
    }
    // Keeps the older remaining press in slot 0, so slot 0 fills first.
    if (!s->pointers[0].used && s->pointers[1].used) {
        s->pointers[0] = s->pointers[1];
        s->pointers[1] = Layout_Animation::PointerSlot();
    }
    // New presses (and hover reports).
    for (int i = 0; i < input.pointerCount; ++i) {
        const LayoutPointer& lp = input.pointers[i];
        // In hoverMode, a pointer that hovers without a press still goes through the hit test, but
        // it raises EventOver instead of EventEnter and never moves the focus.
        const bool hoverReport = !lp.pressed && lp.hover && s->hoverMode;
        if (!lp.pressed && !hoverReport) continue;
        bool taken = false;
        for (auto& slot : s->pointers) taken = taken || (slot.used && slot.pointerId == lp.id);
        // A pointer already held in a slot is not started again.
        if (taken) continue;
        float x, y;
        toLayout(lp, x, y);
        // A new press ends editing before the hit test. A pressed field becomes editable again
        // only on its click, at release.
        if (lp.pressed) StartEditing(nullptr);
        // Walks drawOrder backwards: the item drawn last is on top, so the topmost hittable item
        // under the pointer decides.
        for (uint32_t d = s->drawOrder.Count(); d-- > 0;) {
            Layout_AnimationItem* p = static_cast<Layout_AnimationItem*>(s->drawOrder[d]);
            if (!(p->placedFlags & PlacedHittable) || !p->Contains(x, y)) continue;
            if (p->placedFlags & PlacedClickable) {
                // Only two presses are tracked. When both slots are busy, the item still gets
                // Enter and the focus, but no slot, so no drag or click follows.
                Layout_Animation::PointerSlot* free = !s->pointers[0].used   ? &s->pointers[0]
                                                      : !s->pointers[1].used ? &s->pointers[1]
                                                                             : nullptr;
                if (free) {
                    free->used = true;
                    free->pointerId = lp.id;
                    free->item = p;
                    free->x = x;
                    free->y = y;
                    p->HitRect(free->rect);
                }
                if (lp.pressed && (p->placedFlags & PlacedCanFocus) && s->focus != p) {
                    s->focus = p;
                    input.focusChanged = true;
                }
                Raise(p, hoverReport ? EventOver : EventEnter);
            }
            taken = true;
            break;  // the first hit decides; a non-clickable one only blocks
        }
    }
}

// Click first. Enter is raised only when nothing handled the click. Returns true for any non-null
// item, so the callers' search loops stop at the first match. The bool parameter is not read.
bool Layout_Scene::Activate(Layout_AnimationItem* p, bool) {
    if (!p) return false;
    if (!Raise(p, EventClick)) Raise(p, EventEnter);
    StartEditing(p);
    return true;
}

// Confirm acts on the focused item when it is visible or editable. It clicks the item unless it is
// already the editing field, then calls StartEditing. Without such a focus, the topmost visible
// item whose navActionId is "okay" is activated.
void Layout_Scene::HandleNavigation(Layout_Animation* s, LayoutInput& input) {
    Layout_AnimationItem* before = s->focus;
    bool handled = false;
    NavCode nav = input.nav;
    if (nav == NavCode::Confirm) {
        Layout_AnimationItem* f = s->focus;
        if (f && (f->Visible() || f->editMaxLength > 0)) {
            if (f != s->editing) Raise(f, EventClick);
            StartEditing(f);
            handled = true;
        } else {
            nav = NavCode::None;  // acts as "okay" below
            handled = false;
            for (uint32_t d = s->drawOrder.Count(); d-- > 0 && !handled;) {
                Layout_AnimationItem* p = static_cast<Layout_AnimationItem*>(s->drawOrder[d]);
                if (p->navActionId == N().okay && p->Visible()) handled = Activate(p, true);
            }
        }
    } else if (nav == NavCode::Up || nav == NavCode::Down || nav == NavCode::Left || nav == NavCode::Right) {
        // The direction is first offered to the focused item as an event. Focus moves
        // geometrically only when there is no focus or the event went unhandled.
        const int type = nav == NavCode::Up     ? EventUp
                         : nav == NavCode::Down ? EventDown
                         : nav == NavCode::Left ? EventLeft
                                                : EventRight;
        if (!(s->focus && Raise(s->focus, type))) {
            const int dx = nav == NavCode::Left ? -1 : nav == NavCode::Right ? 1 : 0;
            const int dy = nav == NavCode::Up ? -1 : nav == NavCode::Down ? 1 : 0;
            MoveFocus(dx, dy);
        }
        handled = true;
    } else if (nav == NavCode::Pause || nav == NavCode::Back) {
        // Pause looks for "pause" and Back for "cancel", from the top of the draw order down; the
        // first visible match is activated.
        const NameId want = nav == NavCode::Pause ? N().pause : N().cancel;
        for (uint32_t d = s->drawOrder.Count(); d-- > 0 && !handled;) {
            Layout_AnimationItem* p = static_cast<Layout_AnimationItem*>(s->drawOrder[d]);
            if (p->navActionId == want && p->Visible()) handled = Activate(p, false);
        }
    }
    // A consumed direction is cleared so later consumers do not act on it again, unless
    // keepNavigation is set.
    if (handled && !keepNavigation) input.nav = NavCode::None;
    if (s->focus != before) input.focusChanged = true;
}

void Layout_Scene::HandleTyping(Layout_Animation* s, LayoutInput& input) {
    Layout_AnimationItem* e = s->editing;
    // The frame in which a new field was chosen is skipped, and its typed text is left in the
    // input.
    if (s->typingFromNextFrame) {
        s->typingFromNextFrame = false;
        return;
    }
    if (!e || !e->item || input.typed.IsEmpty()) return;
    // The item's text is normally "$var": the variable is what is edited.
    const StringDynA& t = e->item->text;
    // "$name" edits the variable "name"; a lone "$" or any other text is edited as the item's own
    // text.
    const bool isVar = t.Length() > 1 && t[0] == '$';
    StringDynA value(isVar ? GetVariable(HashName(t.CStr() + 1)) : t);
    // The limit counts characters, and a character is taken whole or not at
    // all: a name cut inside one would be saved broken.
    const uint32_t limit = static_cast<uint32_t>(e->editMaxLength);
    // A text that is cut, or a character that finds no room, is said on
    // screen (kEditFull) rather than dropped without a word.
    bool full = Utf8CharCount(value.CStr(), value.Length()) > limit;
    // An existing value over the limit is cut to whole characters first. For example, with limit
    // 4, "abcdef" becomes "abcd" and full is set.
    value.SetLength(Utf8BytesOfChars(value.CStr(), value.Length(), limit));
    uint32_t chars = Utf8CharCount(value.CStr(), value.Length());
    const char* typed = input.typed.CStr();
    const uint32_t typedLength = input.typed.Length();
    for (uint32_t i = 0; i < typedLength;) {
        // n is the byte length of the next whole UTF-8 character; only its first byte is tested
        // for control codes.
        const uint32_t n = Utf8BytesOfChars(typed + i, typedLength - i, 1);
        const char c = typed[i];
        i += n;
        // Return or newline ends editing and drops the rest of this frame's typed text.
        if (c == '\r' || c == '\n') {
            s->editing = nullptr;
            full = false;
            break;
        }
        if (c == '\b') {
            // One character back.
            if (chars > 0) value.SetLength(Utf8BytesOfChars(value.CStr(), value.Length(), --chars));
            full = false;
            continue;
        }
        if (static_cast<unsigned char>(c) < 32) continue;
        // At the limit the character is dropped and full is set; a later backspace or Return
        // clears it.
        if (chars >= limit) {
            full = true;
            continue;
        }
        value.Append(typed + i - n, static_cast<int>(n));
        ++chars;
    }
    SetVariableText(HashName(kEditFull), full ? "1" : "0");
    if (isVar)
        SetVariableText(HashName(t.CStr() + 1), value.CStr());
    else
        e->item->text = value;
    // Cleared so that the typed text is consumed once.
    input.typed.Clear();
}

// Nothing happens when there is no section or the item already has the focus. The held presses are
// dropped so a press on the old item does not carry on.
void Layout_Scene::SetFocus(Layout_AnimationItem* p) {
    if (!section || section->focus == p) return;
    Layout_AnimationItem* old = section->focus;
    section->focus = p;
    if (old) Raise(old, EventLeave);
    for (auto& slot : section->pointers) slot = Layout_Animation::PointerSlot();
    if (p) Raise(p, EventOver);
}

// Steps circularly through the placed items from the focused one. A dir of 0 starts before index
// 0, so the search begins at the first item. The index wraps: with n = 5, start 0 and step -1, k =
// 1 gives 4. The first walk wants a focusable item whose focusItem is another item; the second
// takes any visible focusable item. No events are raised here.
void Layout_Scene::CycleFocus(int dir) {
    Layout_Animation* s = section;
    if (!s || s->Count() == 0) return;
    const int n = static_cast<int>(s->Count());
    int start = s->focus ? s->placed.IndexOf(s->focus) : -1;
    const int step = dir < 0 ? -1 : 1;
    if (dir == 0) start = -1;
    auto walk = [&](bool needLink) -> Layout_AnimationItem* {
        for (int k = 1; k <= n; ++k) {
            const int i = ((start + step * k) % n + n) % n;
            Layout_AnimationItem* p = s->At(static_cast<uint32_t>(i));
            if (!(p->placedFlags & PlacedCanFocus)) continue;
            if (needLink ? (p->focusItem && p->focusItem != p) : p->Visible()) return p;
        }
        return nullptr;
    };
    Layout_AnimationItem* found = walk(true);
    if (!found) found = walk(false);
    if (found) s->focus = found;
}

void Layout_Scene::MoveFocus(int dx, int dy) {
    Layout_Animation* s = section;
    if (!s) return;
    // Set even when no move results.
    s->navigationUsed = true;
    Layout_AnimationItem* old = s->focus;
    if (!old) {
        CycleFocus(0);
    } else {
        float cx = (old->box[0] + old->box[2]) * 0.5f, cy = (old->box[1] + old->box[3]) * 0.5f;
        // Distances along the direction of motion are scaled by navWeight; those across it are
        // kept as they are.
        const float wx = dy != 0 ? 1.0f : s->navWeight, wy = dy != 0 ? s->navWeight : 1.0f;
        Layout_AnimationItem* best = nullptr;
        for (int pass = 0; pass < 2 && !best; ++pass) {
            if (pass == 1) {
                // Wrap around: search again from far beyond the other edge.
                cx -= 10000.0f * dx;
                cy -= 10000.0f * dy;
            }
            float bestScore = 0.0f;
            for (uint32_t i = 0; i < s->Count(); ++i) {
                Layout_AnimationItem* p = s->At(i);
                if (p == old || !(p->placedFlags & PlacedCanFocus) || !p->Visible()) continue;
                const float ddx = ((p->box[0] + p->box[2]) * 0.5f - cx) * wx;
                const float ddy = ((p->box[1] + p->box[3]) * 0.5f - cy) * wy;
                const float proj = dx * ddx + dy * ddy;
                // Only items ahead of the old centre count. The score is the distance plus the
                // projection, and the lowest wins, which favours items near the line of motion.
                if (proj <= 0.0f) continue;
                const float score = std::sqrt(ddx * ddx + ddy * ddy) + proj;
                if (!best || score < bestScore) {
                    best = p;
                    bestScore = score;
                }
            }
        }
        // If even the wrapped search finds nothing, focus cycles by index: forward for right or
        // down, backward for left or up.
        if (best)
            s->focus = best;
        else
            CycleFocus(dx + dy > 0 ? 1 : -1);
    }
    // Events fire and held presses are dropped only when the focus really changed.
    if (s->focus != old) {
        if (old) Raise(old, EventLeave);
        for (auto& slot : s->pointers) slot = Layout_Animation::PointerSlot();
        Raise(s->focus, EventOver);
    }
}

}  // namespace Orvel
