#pragma once
// One action of the game (a player's "Up", the toilet-mode key): its binding
// and whether it is down this frame.
#include <cstdint>

#include "InputBinding.h"
#include "engine/core/TString.h"

namespace Orvel {

class InputTrigger {
public:
    InputTrigger() = default;
    InputTrigger(int id, const char* settingsKey, const char* description, uint32_t group)
        : id(id), settingsKey(settingsKey), description(description), group(group) {}
    InputTrigger(const InputTrigger&) = delete;
    InputTrigger& operator=(const InputTrigger&) = delete;
    virtual ~InputTrigger() = default;

    // Its binding was seen this frame. With noRepeat only the first frame of
    // a hold counts as pressed; a second report in one frame changes nothing.
    void MarkDown() {
        if (fedThisFrame) return;
        held = true;
        pressed = !(noRepeat && heldFrames > 0);
        if (heldFrames < 0xFFFFFFFFu) ++heldFrames;
        fedThisFrame = true;
    }
    void Release() {
        held = pressed = false;
        heldFrames = 0;
        fedThisFrame = false;
    }
    // This frame's state: stale flags of a frame in which the binding was not
    // seen do not count.
    bool IsPressed() const { return pressed && fedThisFrame; }
    bool IsHeld() const { return held && fedThisFrame; }

    int id = 0;
    InputBinding binding;
    // Where the action layer stores the binding; empty when its owner stores it.
    StringDynA settingsKey;
    StringDynA description;
    // Selects actions for the guided binding (a profile's index).
    uint32_t group = 0;
    bool pressed = false;
    bool noRepeat = false;
    bool held = false;
    uint32_t heldFrames = 0;
    bool fedThisFrame = false;
};

}  // namespace Orvel
