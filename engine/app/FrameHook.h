#pragma once
// Work the game does around the state tree in every frame (its network
// session: what arrived is taken in before the screens update, what they
// wrote goes out after). The manager knows only this interface; the game sets
// the implementation (GameManager::SetFrameHook).

namespace Orvel {

class FrameHook {
public:
    virtual ~FrameHook() = default;
    // Once a frame, before the state tree updates.
    virtual void BeforeStates() = 0;
    // Once a frame, after the state tree updated (and after a switch it
    // performed and the new state's first update).
    virtual void AfterStates() = 0;
};

}  // namespace Orvel
