#pragma once
// The host's input step at the start of every frame: poll the devices,
// derive the frame's navigation code, and feed every held key, controller
// direction and button to the action layer as a binding.
#include <cstdint>

#include "engine/core/NavCode.h"

namespace Orvel {

class DirectInput;
class Input;

class InputPump {
public:
    InputPump(DirectInput& devices, Input& input) : devices(devices), input(input) {}

    // Polls all devices and answers the frame's raw code: the wheel turn
    // (when one is pending: Up for a delta of 1 or more, else Down), replaced
    // by Back while Escape (or a pad's Back button) is down, else by Pause
    // while Pause (or a pad's Start) is down, else by the held menu direction
    // (up, down, left, right, confirm).
    NavCode PollAndNavigate(bool wheelPending, int wheelDelta);
    // Feeds every held input as a binding, named while the action layer is
    // learning; a controller button bound to no action is noted as loose
    // (Input::NoteLooseButton). Answers how many were fed. Allocates nothing.
    uint32_t FeedEvents();

    static NavCode CodeForMenuDirection(int direction, NavCode otherwise);

    // The display name of a controller's direction or button binding:
    // "Joy <n> Up", "Joy <n> Btn. <k>" (buttons counted from 1), and for a
    // controller in the pad layout its buttons by their labels, "Joy <n> A".
    // out receives InputBinding::kNameSize bytes; empty for anything else.
    static void ControllerBindingName(uint32_t controller, uint32_t source, uint32_t code, bool padLayout, char* out);

private:
    DirectInput& devices;
    Input& input;
};

}  // namespace Orvel
