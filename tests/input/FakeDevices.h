#pragma once
// A device source over plain data: the test sets what is held, plugs
// controllers in and out, and the devices read it as they would the platform's.
#include <cstring>
#include <vector>

#include "engine/input/InputDeviceSource.h"

// Tests set keys, mouse motion and pads in the public fields, and the device layer reads them back
// through the InputDeviceSource overrides on each poll. Plug and Unplug change the pad list and
// raise a generation counter. ReadMouse hands out each movement once. ReadJoystick finds pads by
// handle and fails for missing or unreadable ones.
class FakeDevices : public Orvel::InputDeviceSource {
public:
    struct Pad {
        Orvel::JoystickInfo info;
        Orvel::JoystickState state;
        bool readable = true;
    };

    void BeginFrame() override { ++frames; }
    bool ReadKeyboard(Orvel::KeyboardState& out) override {
        out = keyboard;
        return keyboardOk;
    }
    bool ReadMouse(Orvel::MouseState& out) override {
        out = mouse;
        // Motion is reset after each read, so a movement counts in one poll only; buttons stay as
        // set.
        mouse.dx = mouse.dy = mouse.wheel = 0;
        return true;
    }
    uint32_t DeviceGeneration() const override { return generation; }
    uint32_t JoystickCount() const override { return static_cast<uint32_t>(pads.size()); }
    bool JoystickAt(uint32_t index, Orvel::JoystickInfo& out) const override {
        if (index >= pads.size()) return false;
        out = pads[index].info;
        return true;
    }
    // Returns the first pad whose handle matches, but only if it is readable.
    bool ReadJoystick(int32_t handle, Orvel::JoystickState& out) override {
        for (const Pad& p : pads)
            if (p.info.handle == handle && p.readable) {
                out = p.state;
                return true;
            }
        // A missing or unreadable pad gives a cleared state and false, so callers get no stale
        // input.
        out.Clear();
        return false;
    }

    void Press(uint32_t scancode) { keyboard.keys[scancode] = 0x80; }
    void ReleaseKey(uint32_t scancode) { keyboard.keys[scancode] = 0; }
    // Empties the keyboard and clears every pad's state; the mouse fields are left as they are.
    void ReleaseAll() {
        keyboard = Orvel::KeyboardState();
        for (Pad& p : pads) p.state.Clear();
    }
    // Plugs a controller in; its GUID is the given bytes repeated.
    Orvel::JoystickState& Plug(int32_t handle, uint8_t guidByte, const char* name = "Pad") {
        Pad p;
        p.info.handle = handle;
        std::memset(p.info.guid, guidByte, sizeof(p.info.guid));
        std::snprintf(p.info.name, sizeof(p.info.name), "%s", name);
        pads.push_back(p);
        // The generation changes on each Plug, and on each Unplug that finds its handle, so
        // DeviceGeneration differs whenever the pad list does.
        ++generation;
        return pads.back().state;
    }
    // Removes only the first pad with that handle; an unknown handle changes nothing, the
    // generation included.
    void Unplug(int32_t handle) {
        for (size_t i = 0; i < pads.size(); ++i)
            if (pads[i].info.handle == handle) {
                pads.erase(pads.begin() + static_cast<long>(i));
                ++generation;
                return;
            }
    }
    Orvel::JoystickState* PadState(int32_t handle) {
        for (Pad& p : pads)
            if (p.info.handle == handle) return &p.state;
        return nullptr;
    }

    Orvel::KeyboardState keyboard;
    Orvel::MouseState mouse;
    bool keyboardOk = true;
    std::vector<Pad> pads;
    uint32_t generation = 1;
    int frames = 0;
};
