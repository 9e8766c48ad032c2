#pragma once
// The base of every screen: an id, up to five layouts, a level of sub-states
// and the hooks the frame loop calls. The base behaviour runs the layouts and
// the entry and exit transitions.
#include <cstdint>
#include <memory>

#include "GameStates.h"
#include "engine/core/NavCode.h"
#include "engine/core/TString.h"

namespace Orvel {

class GameManager;
class Layout;
class Settings;

enum LayoutSlot : int {
    LayoutMain = 0,        // the screen itself
    LayoutEnter = 1,       // entry animation
    LayoutExit = 2,        // exit animation
    LayoutBackground = 3,  // drawn before the main layout
    LayoutOverlay = 4,     // drawn after it
    LayoutSlotCount = 5,
};

enum StateFlags : uint32_t {
    // Music and loaded resources outlive the switch, so the next screen can reuse them.
    StateKeepMedia = 1,
    // The viewport follows the main layout's screen-format property.
    StateLayoutViewport = 16,
};

// A state's layouts by slot, owned here. The state and its subclasses read
// them as `layouts[slot]`; only SetLayout, TakeLayout and DeleteLayouts
// put one in or take one out.
class GameStateLayouts {
public:
    Layout* operator[](int slot) const { return owned[slot].get(); }

private:
    friend class GameState;
    std::unique_ptr<Layout> owned[LayoutSlotCount];
};

class GameState {
public:
    explicit GameState(uint32_t id);
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;
    virtual ~GameState();

    virtual void DrawTransitions();
    virtual bool Enter();
    virtual void Leave();
    virtual void Update();
    virtual void Draw();
    virtual void DrawAfterBackground();
    virtual void DrawAfterMain();
    virtual void Resize(int width, int height, float displayAspect, float pixelScale);
    virtual void SubStateEntered(GameState* entered);
    virtual void Suspend();
    virtual void Resume();
    virtual bool Navigate(NavCode code);
    virtual void ReloadLayouts(bool keepState);
    virtual bool CanSwitchTo(int id);
    virtual void Init();
    virtual void Shutdown();
    virtual bool AllowSubStateSwitch(int id);
    virtual void FullscreenChanged(bool fullscreen);

    uint32_t Id() const { return id; }
    GameState* Parent() const { return parent; }
    GameStates& SubStates() { return subStates; }
    // The level this state is registered on: its parent's sub-states, or the manager.
    GameStates& Level() const;
    GameManager* Manager() const { return manager; }
    float Dt() const { return dt; }
    uint32_t Flags() const { return flags; }
    bool HasFlag(uint32_t f) const { return (flags & f) != 0; }
    void SetFlags(uint32_t f) { flags = f; }

    Layout* GetLayout(int slot) const;
    int LayoutFinished(int slot) const;
    int FinishedMask() const { return finishedMask; }
    // Puts a layout into a slot (deleting the one there) as not started.
    void SetLayout(int slot, std::unique_ptr<Layout> layout);
    // Takes the layout out of its slot.
    std::unique_ptr<Layout> TakeLayout(int slot);
    // Starts the slot's layout: section "main", clock 0, not finished.
    void StartLayout(int slot);
    void DeleteLayouts();

protected:
    float dt = 0.0f;
    GameStateLayouts layouts;
    GameManager* manager;
    Settings* settings;
    uint32_t flags = StateLayoutViewport;
    GameState* parent = nullptr;
    // Non-zero: that slot's layout has finished (a layout never started counts as finished).
    int layoutFinished[LayoutSlotCount] = {1, 1, 1, 1, 1};
    // Bits (1 << slot) of transition layouts that finished during the last draw.
    int finishedMask = 0;
    GameStates subStates;
    uint32_t id;
    StringDynA text;

private:
    friend class GameStates;
};

}  // namespace Orvel
