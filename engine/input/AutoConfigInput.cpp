/*
 * Runs the guided binding sequence over the owner's list of triggers. Start checks that the group
 * range holds actions, loads the layout and, when forced, clears the range's bindings; then
 * Update, once per frame, moves through fade-in, choosing the next action, waiting for the owner
 * to learn it, and fade-out. `current` is an index into the owner's trigger list, so
 * OnTriggerRemoved must be told of each removal to keep it pointing at the same trigger. Update
 * returns false once, after fade-out has released the layout.
 */
#include "AutoConfigInput.h"

#include <cstdio>
#include <memory>

#include "Input.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"

namespace Orvel {

AutoConfigInput::AutoConfigInput(Input& o) : owner(o) {}

AutoConfigInput::~AutoConfigInput() = default;

bool AutoConfigInput::Start(uint32_t first, uint32_t count, bool force, const char* name) {
    title.Set(name ? name : "");
    firstGroup = first;
    // The end is clamped instead of wrapping: with first 5 and count 0xFFFFFFFF the sum would
    // overflow, so endGroup becomes 0xFFFFFFFF.
    endGroup = count > 0xFFFFFFFFu - first ? 0xFFFFFFFFu : first + count;
    bool any = false;
    bool unbound = false;
    for (uint32_t i = 0; i < owner.TriggerCount(); ++i) {
        const InputTrigger* t = owner.TriggerAt(i);
        if (!InRange(t->group)) continue;
        any = true;
        if (t->binding.IsEmpty()) unbound = true;
    }
    // Unforced, a range whose actions are all bound already has nothing to ask, so nothing starts.
    if (!any || (!force && !unbound)) return false;
    std::unique_ptr<Layout> l = Layout::Create();
    if (!l->Load(kLayoutFile)) return false;
    l->Start();
    layout = std::move(l);
    ShowTitle(first);
    if (force) {
        for (uint32_t i = 0; i < owner.TriggerCount(); ++i) {
            InputTrigger* t = owner.TriggerAt(i);
            // Cleared only after the layout loaded, so a failed Start leaves the bindings as they
            // were.
            if (InRange(t->group)) t->binding.Clear();
        }
    }
    phase = PhaseFadeIn;
    fade = 0.0f;
    current = -1;
    armed = false;
    return true;
}

bool AutoConfigInput::Update(float dt) {
    // The negated test also catches NaN, so a bad frame time counts as no time.
    if (!(dt >= 0.0f)) dt = 0.0f;
    if (layout) {
        layout->SetFade(fade);
        LayoutInput input;
        input.nav = owner.NavigationCode();
        owner.FillLayoutInput(input);
        layout->Update(dt, &input);
    }
    // A click or touch skips the rest, but only a new one: the press that
    // started the sequence may still be held.
    if (!owner.AnyPointerPressed()) {
        armed = true;
    } else if (armed && phase != PhaseFadeOut) {
        phase = PhaseFadeOut;
    }
    switch (phase) {
        case PhaseFadeIn:
            // Fade rises at 2 per second: with dt 0.1 it reaches 1 after five frames.
            fade += 2.0f * dt;
            if (fade >= 1.0f) {
                fade = 1.0f;
                phase = PhaseNextAction;
            }
            break;
        case PhaseNextAction: {
            const uint32_t n = owner.TriggerCount();
            // current -1 gives 0, so the first search starts at the top of the list.
            uint32_t i = static_cast<uint32_t>(current + 1);
            while (i < n && !InRange(owner.TriggerAt(i)->group)) ++i;
            if (i >= n) {
                phase = PhaseFadeOut;
                break;
            }
            current = static_cast<int>(i);
            InputTrigger* t = owner.TriggerAt(i);
            phase = PhaseWaiting;
            if (layout) {
                char number[16];
                // This shows the raw group number; the title fallback in ShowTitle counts from 1.
                std::snprintf(number, sizeof(number), "%u", t->group);
                layout->SetVariableText("player_num", number);
                ShowTitle(t->group);
                // A description may name a text of the player's language ("%key").
                layout->SetVariableText("input_desc", LocaleManager::Instance().Translate(t->description).CStr());
            }
            owner.StartLearning(t->id);
            break;
        }
        case PhaseWaiting:
            // The owner stops learning once the press is taken, which moves on to the next action.
            if (!owner.IsLearning()) phase = PhaseNextAction;
            break;
        default:
            fade -= 2.0f * dt;
            if (fade <= 0.0f) {
                fade = 0.0f;
                layout.reset();
                // Ends any learning still pending when the sequence was cut short by a click.
                owner.StopLearning();
                return false;
            }
            break;
    }
    return true;
}

void AutoConfigInput::Draw() {
    if (layout) layout->Draw();
}

void AutoConfigInput::ShowTitle(uint32_t group) {
    if (!layout) return;
    if (!title.IsEmpty()) {
        layout->SetVariableText("profile_name", title.CStr());
        return;
    }
    char number[16];
    std::snprintf(number, sizeof(number), "%u", group + 1);
    layout->SetVariableText("profile_name", number);
}

void AutoConfigInput::ReloadLayout(bool keepState) {
    if (!layout) return;
    layout = layout->Reload(keepState);
}

void AutoConfigInput::OnTriggerRemoved(uint32_t index) {
    // Removing at or before current moves current back by one, so the next search resumes at the
    // trigger that slid into the removed slot.
    if (current >= 0 && index <= static_cast<uint32_t>(current)) --current;
}

}  // namespace Orvel
