#include "GameStates.h"

#include <cstdlib>
#include <memory>

#include "AudioOutput.h"
#include "GameManager.h"
#include "GameState.h"
#include "Layout.h"
#include "Tutorials.h"
#include "engine/core/Resources.h"

namespace Orvel {

GameStates::GameStates(GameState* o) : owner(o) {}

GameStates::~GameStates() { DeleteStates(); }

void GameStates::DeleteStates() {
    current = pending = previous = nullptr;
    switchPending = false;
    states.Clear();
}

bool GameStates::Register(std::unique_ptr<GameState> state) {
    if (!state) return false;
    if (Find(static_cast<int>(state->Id()))) {
        // Two screens answering to one id would make switches ambiguous.
        state.reset();
        std::exit(kDuplicateStateExitCode);
    }
    state->parent = owner;
    return states.Add(std::move(state)) != 0;
}

bool GameStates::Register(GameState* state) { return Register(std::unique_ptr<GameState>(state)); }

void GameStates::MakePendingIfIdle(GameState* state) {
    if (!current && !pending) {
        pending = state;
        switchPending = true;
    }
}

GameState* GameStates::Find(int id) const {
    for (uint32_t i = 0; i < states.Count(); ++i)
        if (static_cast<int>(states[i]->Id()) == id) return states[i];
    return nullptr;
}

GameState* GameStates::RequestSwitch(int id) {
    if (id == -1) {
        LeaveCurrent();
        return nullptr;
    }
    if (owner && !owner->AllowSubStateSwitch(id)) return pending;
    // The first request of a frame wins.
    if (IsSwitchPending()) return pending;
    if (current && static_cast<int>(current->Id()) == id) return pending;
    if (current && !current->CanSwitchTo(id)) return pending;
    // No state with the id: the level closes after the exit animation.
    pending = Find(id);
    switchPending = true;
    if (current) current->StartLayout(LayoutExit);
    return pending;
}

void GameStates::LeaveCurrent() {
    if (owner && !owner->AllowSubStateSwitch(-1)) return;
    if (current) {
        // The press that closed it (a message box leaving at once) is not
        // one for the screen below as well.
        if (GameManager* m = current->Manager()) m->DropFramePresses();
        current->Leave();
    }
    current = pending = previous = nullptr;
    switchPending = false;
}

bool GameStates::PerformSwitch(float dt) {
    if (!IsSwitchPending()) return false;
    // The old state keeps running and drawing until its exit animation is done.
    if (current && current->LayoutFinished(LayoutExit) == 0) return false;

    std::unique_ptr<Layout> keptExit;
    GameState* old = current;
    bool purged = false;
    // From here on the frame belongs to the new screen (or to the one below a
    // closed level): it sees no press made before it appeared, and a press
    // that made the old one leave is not taken a second time.
    if (GameState* any = old ? old : pending)
        if (GameManager* m = any->Manager()) m->DropFramePresses();
    if (old) {
        keptExit = old->TakeLayout(LayoutExit);
        old->Leave();
        // A switch of screens silences the effects, and the music too unless
        // the old state keeps its media; unused resources go unless it keeps
        // them for the next screen, which then purges after its entry.
        AudioOutput* audio = !owner && old->Manager() ? old->Manager()->Audio() : nullptr;
        if (audio) {
            audio->StopAllSounds();
            if (!old->HasFlag(StateKeepMedia)) audio->StopMusic();
        }
        if (!old->HasFlag(StateKeepMedia)) {
            Resources::Instance().ReleaseUnused();
            purged = true;
        }
        previous = old;
    } else {
        previous = pending;
        purged = true;
    }
    current = pending;
    pending = nullptr;
    switchPending = false;

    if (!current) {
        if (!purged || keptExit) Resources::Instance().ReleaseUnused();
        keptExit.reset();
        return false;
    }
    // A new screen: the tutorial window of the old one fades out and what
    // was queued for it is dropped.
    if (!owner) {
        Tutorials& tutorials = Tutorials::Instance();
        tutorials.Dismiss();
        tutorials.ClearQueue();
    }
    current->Enter();
    // Give the state tree the present size; Resize forwards down to sub-states.
    if (current->Manager()) current->Manager()->ApplyDisplayToCurrent();
    if (Layout* main = current->GetLayout(LayoutMain)) {
        for (int slot = 0; slot < LayoutSlotCount; ++slot) {
            Layout* l = current->GetLayout(slot);
            if (l && l != main) l->SetScreenFormat(main->ScreenFormat());
        }
    }
    const bool exitKept = keptExit != nullptr;
    keptExit.reset();
    if (!purged || exitKept) Resources::Instance().ReleaseUnused();
    static const int kStartOrder[] = {LayoutEnter, LayoutMain, LayoutBackground, LayoutOverlay};
    for (int slot : kStartOrder) current->StartLayout(slot);
    if (owner) owner->SubStateEntered(current);
    Update(dt);
    return true;
}

void GameStates::Update(float dt) {
    GameState* state = current;
    if (!state) return;
    state->dt = dt;
    if (!state->subStates.PerformSwitch(dt)) state->subStates.Update(dt);
    // A sub-state may have closed this level meanwhile (a message box closing
    // every enclosing one at once); a state that was left gets no update.
    if (current == state) state->Update();
}

bool GameStates::Draw() {
    if (!current) return false;
    current->Draw();
    return true;
}

}  // namespace Orvel
