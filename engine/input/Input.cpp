/*
 * Input keeps the game's actions (triggers) in an owning array and fills them each frame through
 * Feed: an input marks every trigger bound to it, or, once a learn is armed, becomes the binding
 * of the trigger being learned. EndFrame closes the frame. It runs the guided sequence, arms a
 * learn after an event-free frame, lets Back clear a just-learned binding, saves this frame's
 * loose buttons for comparison and releases triggers that were not fed. SetNavigationCode turns
 * the raw code into one-shot presses with held-direction repeat, muted while learning. Pointer
 * events are mapped into view units and spread over a fixed set of trackers. Bindings are stored
 * in Settings under each trigger's settings key, and trigger owners save and release their own
 * triggers first.
 */
#include "Input.h"

#include <memory>

#include "AutoConfigInput.h"
#include "KeyTable.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/Layout.h"
#include "engine/core/Settings.h"
#include "engine/render/RAL.h"

namespace Orvel {

namespace {

// Each direction action on its own arrow key, in the order the players'
// actions are made: up, down, left, right, primary, secondary.
const uint8_t kDefaultKeys[6] = {Dik::Up, Dik::Down, Dik::Left, Dik::Right, Dik::LeftCtrl, Dik::LeftShift};

}  // namespace

Input::Input(Settings& s) : settings(&s) { SetPointerCount(kDefaultPointers); }

// Each owner is detached before it is told, so the loop moves on even if the owner never calls
// RemoveTriggerOwner.
Input::~Input() {
    // Owners drop their triggers while this object is still whole.
    while (owners.Count() > 0) {
        InputTriggerOwner* owner = owners[owners.Count() - 1];
        owners.DetachAt(owners.Count() - 1);
        owner->ReleaseOwnedTriggers();
    }
    autoConfig.reset();
    learning = lastLearned = nullptr;
}

uint32_t Input::DefaultKey(int id) {
    // Cast first so a negative id still picks a slot: id 7 gives 7 % 6 = 1 (Down), id -1 gives
    // 4294967295 % 6 = 3 (Right).
    const uint32_t u = static_cast<uint32_t>(id);
    return kDefaultKeys[u % 6];
}

// ---- triggers

InputTrigger* Input::AddTrigger(InputTrigger* trigger) {
    // A trigger already listed under its id is returned as is, so it is never wrapped in a second
    // owning pointer.
    if (trigger && FindTrigger(trigger->id) == trigger) return trigger;
    return AddTrigger(std::unique_ptr<InputTrigger>(trigger));
}

InputTrigger* Input::AddTrigger(std::unique_ptr<InputTrigger> owned) {
    if (!owned) return nullptr;
    // On a duplicate id the new trigger is deleted with `owned` when this returns.
    if (InputTrigger* existing = FindTrigger(owned->id)) return existing;
    // The raw pointer is taken here because `owned` is empty after the move below.
    InputTrigger* trigger = owned.get();
    if (!triggers.Add(std::move(owned))) return nullptr;
    if (trigger->binding.IsEmpty()) trigger->binding.SetKey(DefaultKey(trigger->id));
    if (!trigger->settingsKey.IsEmpty()) settings->Register(trigger->settingsKey.CStr(), "", true);
    return trigger;
}

void Input::RemoveTrigger(InputTrigger* trigger, bool keepSetting) {
    // A trigger not in the list is ignored.
    const int index = triggers.IndexOf(trigger);
    if (index < 0) return;
    // The learning pointers are cleared before deletion so that neither Feed nor EndFrame touches
    // the freed trigger.
    if (learning == trigger) StopLearning();
    if (lastLearned == trigger) lastLearned = nullptr;
    // The guided sequence is told the index while the array still holds it.
    if (autoConfig) autoConfig->OnTriggerRemoved(static_cast<uint32_t>(index));
    if (!keepSetting && !trigger->settingsKey.IsEmpty()) settings->Remove(trigger->settingsKey.CStr());
    triggers.RemoveAt(static_cast<uint32_t>(index));
}

InputTrigger* Input::FindTrigger(int id) const {
    // Fast path for triggers stored at the index equal to their id; otherwise a linear scan.
    if (id >= 0 && static_cast<uint32_t>(id) < triggers.Count() && triggers[static_cast<uint32_t>(id)]->id == id)
        return triggers[static_cast<uint32_t>(id)];
    for (InputTrigger* t : triggers)
        if (t->id == id) return t;
    return nullptr;
}

uint32_t Input::Feed(const InputBinding& binding) {
    if (binding.IsEmpty()) return 0;
    // Counted even while learning, so a held input keeps the learn from arming in EndFrame.
    ++eventsThisFrame;
    if (learning) {
        // Inputs still held from the press that started the learn are swallowed until a frame with
        // no events has passed.
        if (!learnArmed) return 0;
        learning->binding = binding;
        lastLearned = learning;
        learning = nullptr;
        learnArmed = false;
        // learnJustEnded mutes navigation and loose-button notes for the rest of this frame, so
        // the learned press does not also act in the menu.
        learnJustEnded = true;
        return 0;
    }
    uint32_t bound = 0;
    // Several actions may share one input; each is marked, and the count tells the caller whether
    // it was loose.
    for (InputTrigger* t : triggers)
        if (t->binding == binding) {
            t->MarkDown();
            ++bound;
        }
    return bound;
}

void Input::NoteLooseButton(const InputBinding& binding, uint32_t controller, bool padLayout) {
    if (learning || learnJustEnded || looseCount >= kMaxLooseButtons) return;
    if (binding.source != InputSourceButton && binding.source != InputSourceKey) return;
    // Each binding is noted once per frame.
    for (uint32_t i = 0; i < looseCount; ++i)
        if (loose[i].binding == binding) return;
    LooseButton& l = loose[looseCount++];
    l.binding = binding;
    l.controller = controller;
    l.padLayout = padLayout;
    l.fresh = true;
    // Fresh only if absent from last frame's list: a button held two frames is fresh in the first
    // and not in the second.
    for (uint32_t i = 0; i < looseBeforeCount && l.fresh; ++i) l.fresh = looseBefore[i] != binding;
}

bool Input::BindsKey(uint32_t code) const {
    for (uint32_t i = 0; i < triggers.Count(); ++i)
        if (triggers[i]->binding.source == InputSourceKey && triggers[i]->binding.code == code) return true;
    return false;
}

bool Input::IsPressed(int id) const {
    const InputTrigger* t = FindTrigger(id);
    return t && t->IsPressed();
}

// ---- learning

void Input::StartLearning(int id) {
    if (learning) return;
    InputTrigger* t = FindTrigger(id);
    if (!t) return;
    // The action stays unbound until something is learned, or for good if the learn is stopped.
    t->binding.Clear();
    learning = t;
    learnArmed = false;
}

void Input::StopLearning() {
    if (!learning) return;
    learning = nullptr;
    learnArmed = false;
    learnJustEnded = true;
    // Nothing was learned, so there is nothing for Escape to take back.
    lastLearned = nullptr;
}

// ---- frame

void Input::Update(float dt) {
    frameDt = dt;
    // A zero or negative step leaves the clock where it is.
    if (dt > 0.0f) clock += dt;
}

void Input::SetNavigationCode(NavCode code) {
    const int raw = static_cast<int>(code);
    // While learning, and in the frame a learn ends, no code is given. lastNavigationCode still
    // follows the raw code so EndFrame can see Back, and a code held on afterwards is not taken as
    // a new press.
    if (learning || learnJustEnded) {
        navigationCode = 0;
        lastNavigationCode = raw;
        return;
    }
    ++eventsThisFrame;
    const bool direction =
        code == NavCode::Up || code == NavCode::Down || code == NavCode::Left || code == NavCode::Right;
    // A change of code is an edge: it is given once and the repeat timer restarts.
    if (raw != lastNavigationCode) {
        navigationCode = raw;
        heldSeconds = 0.0f;
        nextRepeat = kRepeatDelay;
    } else if (direction) {
        // Held on: the code again once the delay has passed, then at the
        // repeat rate (at most once a frame; a long frame does not burst).
        // A frame counts at most kRepeatFrameMost: a tap seen in a few slow
        // frames (a busy machine, a faster clock) stays one press.
        navigationCode = 0;
        // At 60 frames a second each frame adds about 0.0167, so the first repeat comes after
        // roughly 24 frames (0.4 s), the next at 0.525. A 0.5 s frame adds only 0.0625.
        heldSeconds += frameDt > 0.0f ? (frameDt < kRepeatFrameMost ? frameDt : kRepeatFrameMost) : 0.0f;
        if (heldSeconds >= nextRepeat) {
            navigationCode = raw;
            nextRepeat += kRepeatInterval;
            // When the advanced target is still not ahead of heldSeconds, it is moved one interval
            // past it, so the next frame cannot fire at once.
            if (nextRepeat <= heldSeconds) nextRepeat = heldSeconds + kRepeatInterval;
        }
    } else {
        // Non-direction codes (such as Back) held on give nothing after their first frame.
        navigationCode = 0;
    }
    lastNavigationCode = raw;
}

void Input::DropFramePresses() {
    navigationCode = 0;
    wheel = 0;
    for (PointerTracker* p : pointers) p->pressedInFrame = false;
    // Still noted, so a button held on is no fresh press in the next frame.
    for (uint32_t i = 0; i < looseCount; ++i) loose[i].fresh = false;
    // Held on, an action stays held; with noRepeat it does not count as
    // pressed again in the next frame either (it has been held a frame).
    for (InputTrigger* t : triggers) t->pressed = false;
}

void Input::EndFrame(float dt) {
    // Update answering false ends the guided sequence, and it is destroyed here.
    if (autoConfig && !autoConfig->Update(dt)) autoConfig.reset();
    // Kept so IsIdle sees pointer activity over two frames.
    pointerEventsLastFrame = pointerEvents;
    pointerEvents = 0;
    activePointers = 0;
    for (PointerTracker* p : pointers) {
        activePointers += p->active ? 1 : 0;
        p->pressedInFrame = p->movedInFrame = false;
    }
    wheel = 0;

    if (learning) {
        // A learn waits until every input has been let go.
        if (eventsThisFrame == 0) learnArmed = true;
    } else if (learnJustEnded && lastLearned && lastNavigationCode == static_cast<int>(NavCode::Back)) {
        // Escape answers "no key for this action".
        lastLearned->binding.Clear();
        lastLearned = nullptr;
    }
    // learnJustEnded lasts exactly one frame.
    learnJustEnded = false;
    eventsThisFrame = 0;
    navigationCode = 0;
    // Saved as last frame's list, so NoteLooseButton can tell a new press from a held one.
    for (uint32_t i = 0; i < looseCount; ++i) looseBefore[i] = loose[i].binding;
    looseBeforeCount = looseCount;
    looseCount = 0;

    for (InputTrigger* t : triggers) {
        // A fed trigger's flag is cleared, so it must be fed again next frame to stay held.
        if (t->fedThisFrame) {
            t->fedThisFrame = false;
        } else {
            t->Release();
        }
    }
}

// ---- pointers

void Input::SetPointerCount(uint32_t n) {
    if (n > kMaxPointers) n = kMaxPointers;
    // Old trackers are deleted with their state, and pointers to them from Pointer() become
    // invalid.
    pointers.Clear();
    for (uint32_t i = 0; i < n; ++i) {
        pointers.Add(std::make_unique<PointerTracker>());
    }
    activePointers = 0;
}

void Input::SetViewport(float x, float y, float width, float height) {
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

void Input::WindowToView(float& x, float& y, bool relative) const {
    float vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3];
    // The render layer draws the layouts into its viewport, so that is where
    // a pointer position means something (bars and all).
    if ((!(vw > 0.0f) || !(vh > 0.0f)) && RAL::CurrentViewport().virtualWidth > 0) {
        RAL::WindowToView(x, y, relative);
        return;
    }
    if (!(vw > 0.0f) || !(vh > 0.0f)) {
        const DisplayMetrics& m = DisplayMetrics::Instance();
        vx = vy = 0.0f;
        // With no display size either, 1 stands in to avoid dividing by zero.
        vw = m.width > 0 ? static_cast<float>(m.width) : 1.0f;
        vh = m.height > 0 ? static_cast<float>(m.height) : 1.0f;
    }
    // Relative moves are deltas: only scaled, never offset. For an absolute point with viewport
    // (100, 0, 800, 600), x = 500 becomes (500 − 100) / 800 = 0.5.
    if (!relative) {
        x -= vx;
        y -= vy;
    }
    x /= vw;
    y /= vh;
}

void Input::AddPointerEvent(const PointerEvent& event) {
    if (pointers.Count() == 0) return;
    ++pointerEvents;
    PointerEvent e = event;
    if (e.kind == PointerMovedRelative) {
        // Captured-mouse counts are scaled by a constant rather than the viewport: 100 counts
        // become 0.12.
        e.x *= kRelativeScale;
        e.y *= kRelativeScale;
    } else {
        WindowToView(e.x, e.y, false);
    }
    // Events without a time are stamped with the input clock.
    if (!(e.time > 0.0f)) e.time = clock;
    PointerTracker* target = nullptr;
    // An event goes to the active tracker with its id, else the first free one. With all trackers
    // busy, every tracker is reset and the first one is reused.
    for (PointerTracker* p : pointers)
        if (p->active && p->id == e.pointerId) {
            target = p;
            break;
        }
    if (!target)
        for (PointerTracker* p : pointers)
            if (!p->active) {
                target = p;
                break;
            }
    if (!target) {
        for (PointerTracker* p : pointers) p->Reset();
        target = pointers[0];
    }
    target->Take(e);
}

void Input::AddWheel(int steps) {
    // A spinning wheel gives a few dozen steps at most; anything past this is noise.
    constexpr int kMaxWheel = 1000;
    // Steps accumulate over the frame and are clamped at ±1000.
    wheel += steps;
    if (wheel > kMaxWheel) wheel = kMaxWheel;
    if (wheel < -kMaxWheel) wheel = -kMaxWheel;
}

void Input::FillLayoutInput(LayoutInput& out) const {
    out.pointerCount = 0;
    out.wheel = wheel;
    for (const PointerTracker* p : pointers) {
        if (out.pointerCount >= LayoutInput::kMaxPointers) break;
        // Trackers that are idle this frame are left out, up to the layout's capacity.
        if (!p->active && !p->pressedInFrame && !p->movedInFrame) continue;
        LayoutPointer& lp = out.pointers[out.pointerCount++];
        lp.id = p->id;
        lp.x = p->x;
        lp.y = p->y;
        lp.down = p->active;
        lp.pressed = p->pressedInFrame;
        // Hover means the pointer moved without being held or pressed.
        lp.hover = p->movedInFrame && !p->active && !p->pressedInFrame;
        if (lp.down) out.anyHeld = true;
    }
}

void Input::ResetPointers() {
    for (PointerTracker* p : pointers) p->eventCount = 0;
    pointerEvents = 0;
}

bool Input::AnyPointerActive() const {
    for (const PointerTracker* p : pointers)
        if (p->active) return true;
    return false;
}

bool Input::AnyPointerPressed() const {
    for (const PointerTracker* p : pointers)
        if (p->active || p->pressedInFrame) return true;
    return false;
}

bool Input::IsIdle() const {
    for (const PointerTracker* p : pointers)
        if (p->active) return false;
    // Idle needs no held tracker, no pointer events this frame or last, and no navigation code.
    return pointerEvents == 0 && pointerEventsLastFrame == 0 && navigationCode == 0;
}

// ---- settings

void Input::SaveBindings() {
    for (InputTrigger* t : triggers) {
        if (t->settingsKey.IsEmpty()) continue;
        // An empty binding formats to empty text, which LoadBindings treats as "keep the default".
        t->binding.Format(scratch);
        // Registered first so that Set has a key to write to.
        settings->Register(t->settingsKey.CStr(), "", true);
        settings->Set(t->settingsKey.CStr(), scratch.CStr());
    }
}

void Input::LoadBindings() {
    for (InputTrigger* t : triggers) {
        if (t->settingsKey.IsEmpty()) continue;
        const StringDynA& text = settings->Get(t->settingsKey.CStr());
        // Nothing stored keeps the default key; a damaged text leaves the action unbound.
        if (text.IsEmpty()) continue;
        // A failed Parse leaves the binding empty.
        t->binding.Parse(text.CStr());
    }
}

void Input::SaveBindings(bool quitting) {
    for (uint32_t i = 0; i < owners.Count(); ++i) owners[i]->SaveOwnedTriggers();
    // Written before the owners let go, so that their triggers' bindings are in it.
    SaveBindings();
    if (quitting) {
        // Owners are released as in the destructor, detached before they are told.
        while (owners.Count() > 0) {
            InputTriggerOwner* owner = owners[owners.Count() - 1];
            owners.DetachAt(owners.Count() - 1);
            owner->ReleaseOwnedTriggers();
        }
    }
}

void Input::AddTriggerOwner(InputTriggerOwner* owner) {
    // A null owner or one already listed is ignored.
    if (owner && owners.IndexOf(owner) < 0) owners.Add(owner);
}

void Input::RemoveTriggerOwner(InputTriggerOwner* owner) {
    const int i = owners.IndexOf(owner);
    if (i >= 0) owners.DetachAt(static_cast<uint32_t>(i));
}

// ---- guided binding

bool Input::StartAutoConfig(uint32_t firstGroup, uint32_t groupCount, bool force, const char* title) {
    // Only one guided sequence runs at a time.
    if (autoConfig) return false;
    auto a = std::make_unique<AutoConfigInput>(*this);
    // If Start fails, the new sequence is discarded and nothing changes.
    if (!a->Start(firstGroup, groupCount, force, title)) return false;
    autoConfig = std::move(a);
    return true;
}

void Input::StopAutoConfig() {
    if (!autoConfig) return;
    autoConfig.reset();
    // A learn the sequence had started is closed as well, leaving that action unbound.
    StopLearning();
}

void Input::DrawAutoConfig() {
    if (autoConfig) autoConfig->Draw();
}

void Input::ReloadOverlay(bool keepState) {
    if (autoConfig) autoConfig->ReloadLayout(keepState);
}

}  // namespace Orvel
