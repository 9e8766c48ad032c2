#pragma once
// The guided binding: an on-screen sequence that asks for each action of a
// range of groups (players) in turn and learns the next press for it.
#include <cstdint>
#include <memory>

#include "engine/core/TString.h"

namespace Orvel {

class Input;
class Layout;

class AutoConfigInput {
public:
    static constexpr const char* kLayoutFile = "layout_input_auto_config.xml";

    enum Phase : int {
        PhaseFadeIn = 0,
        PhaseNextAction = 1,
        PhaseWaiting = 2,
        PhaseFadeOut = 3,
    };

    explicit AutoConfigInput(Input& owner);
    AutoConfigInput(const AutoConfigInput&) = delete;
    AutoConfigInput& operator=(const AutoConfigInput&) = delete;
    ~AutoConfigInput();

    // False when no action lies in the groups [firstGroup, firstGroup + count),
    // when (unless forced) all of them are bound already, or when the layout
    // cannot be loaded. Forced, the bindings of the range are cleared. The
    // layout shows `title` as "profile_name" (without one: the group's
    // number counted from 1).
    bool Start(uint32_t firstGroup, uint32_t count, bool force, const char* title = nullptr);
    // One frame; false once the sequence has faded out and finished.
    bool Update(float dt);
    void Draw();
    void ReloadLayout(bool keepState);
    // The owner removed the trigger at this index of its list.
    void OnTriggerRemoved(uint32_t index);

    int GetPhase() const { return phase; }
    float Fade() const { return fade; }
    int Current() const { return current; }
    Layout* GetLayout() const { return layout.get(); }

private:
    bool InRange(uint32_t group) const { return group >= firstGroup && group < endGroup; }
    void ShowTitle(uint32_t group);

    Input& owner;
    std::unique_ptr<Layout> layout;
    int phase = PhaseFadeIn;
    float fade = 0.0f;
    int current = -1;
    uint32_t firstGroup = 0;
    uint32_t endGroup = 0;
    StringDynA title;
    // All pointers were released since the start: a press now ends the sequence.
    bool armed = false;
};

}  // namespace Orvel
