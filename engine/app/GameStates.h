#pragma once
// One level of the state tree: the states registered on it, the one that is
// current, and the switch that waits for the current state's exit animation.
// The manager is the top level; every state holds a level for its sub-states
// (message boxes shown on top of a screen).
#include <cstdint>
#include <memory>

#include "engine/core/Array.h"

namespace Orvel {

class GameState;

class GameStates {
public:
    // Exit code of the process when one level gets two states with one id.
    static constexpr int kDuplicateStateExitCode = -1111;

    explicit GameStates(GameState* owner);
    GameStates(const GameStates&) = delete;
    GameStates& operator=(const GameStates&) = delete;
    // Deletes the registered states, the last registered first.
    virtual ~GameStates();

    // Takes ownership; false when it could not be stored (the state is then
    // freed). A second state with an id already on this level is a
    // programming error that ends the process.
    bool Register(std::unique_ptr<GameState> state);
    // The same for a caller that still hands over a bare pointer.
    bool Register(GameState* state);
    // Asks for a switch to the state with this id; -1 leaves the current state
    // at once, an id no state has leaves it after its exit animation. Returns
    // the pending state.
    GameState* RequestSwitch(int id);
    void LeaveCurrent();
    // Completes a requested switch once the current state's exit layout has
    // finished; true when a new state was entered.
    bool PerformSwitch(float dt);
    // Updates the current state's sub-states, then the current state.
    void Update(float dt);
    // Draws the current state; false when there is none.
    bool Draw();

    GameState* Find(int id) const;
    GameState* Current() const { return current; }
    GameState* Previous() const { return previous; }
    GameState* Pending() const { return pending; }
    GameState* Owner() const { return owner; }
    bool IsSwitchPending() const { return pending != nullptr || switchPending; }
    uint32_t Count() const { return states.Count(); }
    GameState* At(uint32_t i) const { return i < states.Count() ? states[i] : nullptr; }

protected:
    // Makes a just registered state the pending one when nothing is current or pending.
    void MakePendingIfIdle(GameState* state);
    // Deletes every state of the level (the last registered first) without leaving any.
    void DeleteStates();

private:
    GameState* current = nullptr;
    GameState* pending = nullptr;
    GameState* previous = nullptr;
    Array<GameState*, DeletePolicy_Delete> states;
    bool switchPending = false;
    GameState* owner;
};

}  // namespace Orvel
