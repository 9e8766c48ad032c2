#pragma once
// The action layer: the game's actions (triggers) with their bindings, fed
// each frame with the inputs held down; rebinding by learning the next press
// (also as a guided on-screen sequence); the frame's navigation code with
// edge detection; and the pointers the UI follows.
#include <cstdint>
#include <memory>

#include "InputTrigger.h"
#include "PointerTracker.h"
#include "engine/app/FrameInput.h"
#include "engine/core/Array.h"

namespace Orvel {

class AutoConfigInput;
class Settings;

// Keeps triggers of the action layer and stores them itself (the players'
// profiles). Told before the bindings are written at the end, and when the
// action layer goes away: the owner must then drop its triggers.
class InputTriggerOwner {
public:
    virtual ~InputTriggerOwner() = default;
    virtual void SaveOwnedTriggers() = 0;
    // Must remove its triggers keeping their settings keys.
    virtual void ReleaseOwnedTriggers() = 0;
};

// A controller button or keyboard key held this frame that no action is
// bound to, with what the device layer knows of its controller. A pad nobody
// has set up yet, or a block of default keys nobody uses, is found this way
// (the player selection gives it a profile of its own).
struct LooseButton {
    InputBinding binding;     // a button (its bit, the controller's id) or a key (its scancode)
    uint32_t controller = 0;  // the controller's number for people (from 1)
    bool padLayout = false;   // its buttons are in the pad layout (PadButton)
    bool fresh = false;       // it was not held in the previous frame
};

class Input : public FrameInput {
public:
    static constexpr uint32_t kDefaultPointers = 3;
    // Loose buttons kept per frame; more held at once are not noted.
    static constexpr uint32_t kMaxLooseButtons = 8;
    static constexpr uint32_t kMaxPointers = 16;
    // Relative pointer movements (captured mouse) are scaled by this into view units.
    static constexpr float kRelativeScale = 0.0012f;

    explicit Input(Settings& settings);
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() override;

    // The frame driver's mapper, attached to the game manager on first use.
    static Input* Main();

    // ---- triggers
    // Takes ownership. An id already present: the new trigger is deleted and
    // the one present returned. A trigger without a binding gets a default
    // key; its settings key (when it has one) is registered with an empty default.
    InputTrigger* AddTrigger(std::unique_ptr<InputTrigger> trigger);
    // The same for a caller that still hands over a bare pointer (a trigger
    // already in the list comes back as it is).
    InputTrigger* AddTrigger(InputTrigger* trigger);
    // Deletes it; unless keepSetting, its settings key goes too (kept when
    // the action only goes away with the program and its binding must stay stored).
    void RemoveTrigger(InputTrigger* trigger, bool keepSetting = false);
    InputTrigger* FindTrigger(int id) const;
    uint32_t TriggerCount() const { return triggers.Count(); }
    InputTrigger* TriggerAt(uint32_t index) const { return index < triggers.Count() ? triggers[index] : nullptr; }
    // The default key of a new trigger without a binding, by id: arrows up,
    // down, left, right, then Left Ctrl and Left Shift, repeating every six ids.
    static uint32_t DefaultKey(int id);

    // One input held this frame (an empty binding is ignored). Answers how
    // many actions it is bound to (0 while a binding is being learned).
    uint32_t Feed(const InputBinding& binding);
    // A controller button or key Feed found no action for (the device layer
    // tells); ignored while learning and past kMaxLooseButtons in a frame.
    void NoteLooseButton(const InputBinding& binding, uint32_t controller, bool padLayout);
    // This frame's loose buttons, in the order they were noted.
    uint32_t LooseButtonCount() const { return looseCount; }
    const LooseButton* LooseButtonAt(uint32_t i) const { return i < looseCount ? &loose[i] : nullptr; }
    bool IsPressed(int id) const;
    // Whether some action is bound to this keyboard key (a scancode).
    bool BindsKey(uint32_t code) const;

    // ---- learning
    void StartLearning(int id);
    void StopLearning();
    bool IsLearning() const { return learning != nullptr; }
    InputTrigger* LearningTrigger() const { return learning; }
    bool LearnArmed() const { return learnArmed; }

    // ---- frame
    void Update(float dt) override;
    void FrameConsumed() override { EndFrame(frameDt); }
    void DropFramePresses() override;
    void SetNavigationCode(NavCode code) override;
    NavCode NavigationCode() const override { return static_cast<NavCode>(navigationCode); }
    NavCode RawNavigationCode() const { return static_cast<NavCode>(lastNavigationCode); }
    // Ends the frame: runs the guided sequence, arms or finishes learning and
    // releases every trigger not fed this frame.
    void EndFrame(float dt);
    uint32_t EventsThisFrame() const { return eventsThisFrame; }
    float Clock() const { return clock; }

    // ---- pointers
    void SetPointerCount(uint32_t n);
    uint32_t PointerCount() const { return pointers.Count(); }
    const PointerTracker* Pointer(uint32_t i) const { return i < pointers.Count() ? pointers[i] : nullptr; }
    void AddPointerEvent(const PointerEvent& e);
    void ResetPointers();
    // Active trackers as counted at the end of the last frame.
    uint32_t ActivePointers() const { return activePointers; }
    // Some tracker is active right now.
    bool AnyPointerActive() const;
    // Some tracker is active or was pressed this frame (a click whose press
    // and release came in one frame is over before the frame ends).
    bool AnyPointerPressed() const;
    // The view area in drawable pixels that pointer positions are mapped
    // into. Without one, the render layer's viewport once it has one (the
    // 4:3 letterbox, the stretched view or the screen-format area), else the
    // whole display.
    void SetViewport(float x, float y, float width, float height);
    bool IsIdle() const;
    // Wheel steps of this frame (the host adds them as they come).
    void AddWheel(int steps);
    int Wheel() const { return wheel; }
    // The pointers that are held or reported something this frame, in tracker
    // order, and the wheel; see FrameInput.
    void FillLayoutInput(LayoutInput& out) const override;

    // ---- settings
    void SaveBindings();
    void LoadBindings() override;
    void SaveBindings(bool quitting) override;
    void AddTriggerOwner(InputTriggerOwner* owner);
    void RemoveTriggerOwner(InputTriggerOwner* owner);

    // ---- guided binding
    bool StartAutoConfig(uint32_t firstGroup, uint32_t groupCount, bool force, const char* title = nullptr);
    // Ends the guided binding at once (no fade); what it cleared stays cleared.
    void StopAutoConfig();
    AutoConfigInput* AutoConfig() const { return autoConfig.get(); }
    void DrawAutoConfig();
    void DrawOverlay() override { DrawAutoConfig(); }
    void ReloadOverlay(bool keepState) override;
    bool OverlayActive() const override { return autoConfig != nullptr; }

private:
    void WindowToView(float& x, float& y, bool relative) const;

    Array<PointerTracker*, DeletePolicy_Delete> pointers;
    uint32_t activePointers = 0;
    Array<InputTrigger*, DeletePolicy_Delete> triggers;
    int navigationCode = 0;
    int lastNavigationCode = 0;
    // A held direction repeats: after kRepeatDelay, then every kRepeatInterval.
    static constexpr float kRepeatDelay = 0.4f;
    static constexpr float kRepeatInterval = 0.125f;
    static constexpr float kRepeatFrameMost = 0.0625f;
    float heldSeconds = 0.0f;  // how long the present direction has been held
    float nextRepeat = 0.0f;   // when it gives its code again
    InputTrigger* learning = nullptr;
    InputTrigger* lastLearned = nullptr;
    uint32_t eventsThisFrame = 0;
    bool learnArmed = false;
    bool learnJustEnded = false;
    Settings* settings;
    uint32_t pointerEvents = 0;
    uint32_t pointerEventsLastFrame = 0;
    std::unique_ptr<AutoConfigInput> autoConfig;
    Array<InputTriggerOwner*> owners;
    float clock = 0.0f;
    float frameDt = 0.0f;
    float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int wheel = 0;
    StringDynA scratch;
    LooseButton loose[kMaxLooseButtons];
    uint32_t looseCount = 0;
    // Last frame's, to tell a new press from a held button.
    InputBinding looseBefore[kMaxLooseButtons];
    uint32_t looseBeforeCount = 0;
};

}  // namespace Orvel
