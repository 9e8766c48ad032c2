#pragma once
// Where the devices' states come from: the platform layer implements this
// over the window toolkit (and tests over plain data). Every read fills a
// caller's structure; nothing here allocates.
#include <cstdint>

#include "DeviceStates.h"

namespace Orvel {

struct JoystickInfo {
    static constexpr uint32_t kNameSize = 64;
    // Names the controller while it stays plugged in; never reused for another.
    int32_t handle = -1;
    uint8_t guid[16] = {};
    char name[kNameSize] = {};
    // Its buttons, sticks and d-pad come in the pad layout (PadButton); else
    // in the controller's own numbering.
    bool padLayout = false;
};

class InputDeviceSource {
public:
    virtual ~InputDeviceSource() = default;

    // Start of a frame's poll: bring the controller list up to date.
    virtual void BeginFrame() {}

    // False when the keyboard cannot be read this frame.
    virtual bool ReadKeyboard(KeyboardState& out) = 0;
    // Movement and wheel since the previous read; false when there is no mouse.
    virtual bool ReadMouse(MouseState& out) = 0;

    // Changes whenever a controller was plugged in or out.
    virtual uint32_t DeviceGeneration() const = 0;
    virtual uint32_t JoystickCount() const = 0;
    virtual bool JoystickAt(uint32_t index, JoystickInfo& out) const = 0;
    // False when the controller is gone (unplugged since it was listed).
    virtual bool ReadJoystick(int32_t handle, JoystickState& out) = 0;
};

}  // namespace Orvel
