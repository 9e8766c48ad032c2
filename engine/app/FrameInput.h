#pragma once
// What the frame driver asks of the input mapper. The mapper lives in the
// input layer, which builds on this one; the manager reaches it only through
// this interface and owns the object attached to it.
#include "engine/core/NavCode.h"

namespace Orvel {

struct LayoutInput;

class FrameInput {
public:
    virtual ~FrameInput() = default;

    // Start of an update: the frame's time step.
    virtual void Update(float dt) = 0;
    // End of an update: the states have seen this frame's input.
    virtual void FrameConsumed() = 0;
    // The screens changed in the middle of the frame: a press of this frame
    // belongs to the screen that was there when it was made, so the rest of
    // the frame sees none (no navigation code, pointer press, wheel step or
    // newly pressed action). What is held stays held, and stays no press in
    // the frames after.
    virtual void DropFramePresses() = 0;
    // Records the host's raw code of this frame; see NavigationCode.
    virtual void SetNavigationCode(NavCode code) = 0;
    // The frame's code: a code held over several frames counts in the first
    // of them only, and none is recorded while a binding is being learned.
    virtual NavCode NavigationCode() const = 0;
    virtual void LoadBindings() = 0;
    // Writes every binding into the settings; when quitting, the owners of
    // triggers save and let go of theirs first.
    virtual void SaveBindings(bool quitting) = 0;
    // The guided binding's overlay, drawn after the current state.
    virtual void DrawOverlay() = 0;
    virtual void ReloadOverlay(bool keepState) = 0;
    virtual bool OverlayActive() const = 0;
    // The frame's pointers (at most LayoutInput::kMaxPointers, in 0-1 view
    // units) and wheel steps into `out`; navigation and typed text are left alone.
    virtual void FillLayoutInput(LayoutInput& /*out*/) const {}
};

}  // namespace Orvel
