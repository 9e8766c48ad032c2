/*
 * Per-device polling, menu moves and learning behind a common base whose defaults learn nothing,
 * match nothing and hold no events. Each kind reads its state from the source in Poll and, when
 * the read fails, falls back to a state with nothing held. Learning is two-step: Learn first waits
 * for a call that sees nothing held (arming), and only later writes the held input into the item
 * together with the device class and GUID. IsActive then tests such an item against the state of
 * the last poll.
 */
#include "DirectInputDevice.h"

#include <cstring>

#include "InputMappingItem.h"
#include "KeyTable.h"

namespace Orvel {

DirectInputDevice::DirectInputDevice(int c, InputDeviceSource* s) : source(s), deviceClass(c) {}

bool DirectInputDevice::Learn(InputMappingItem&) { return false; }
bool DirectInputDevice::IsActive(const InputMappingItem&) const { return false; }
// -1 means there are no events.
int DirectInputDevice::NextEvent(uint32_t&, DeviceEvent&) const { return -1; }

// ---- keyboard

DirectInputDevice_Keyboard::DirectInputDevice_Keyboard(InputDeviceSource* s) : DirectInputDevice(DeviceKeyboard, s) {
    productName.Set("Keyboard");
}

bool DirectInputDevice_Keyboard::Poll() {
    if (!source || !source->ReadKeyboard(state)) {
        Reset();
        return false;
    }
    systemCombo = KeyboardSystemCombo(state.keys);
    return true;
}

int DirectInputDevice_Keyboard::MenuDirection() { return KeyboardMenuDirection(state.keys); }

void DirectInputDevice_Keyboard::Reset() {
    state = KeyboardState();
    systemCombo = ComboNone;
}

bool DirectInputDevice_Keyboard::AnyPressed() const {
    for (uint32_t i = 0; i < 256; ++i)
        if (state.keys[i] & 0x80) return true;
    return false;
}

int DirectInputDevice_Keyboard::NextEvent(uint32_t& iterator, DeviceEvent& out) const {
    // iterator is the next code to check: with keys 30 and 44 held, the first call returns 30 and
    // leaves 31, the second returns 44.
    for (uint32_t code = iterator; code < 256; ++code) {
        if (state.keys[code] & 0x80) {
            out.code = code;
            out.mask = 0;
            iterator = code + 1;
            return 1;
        }
    }
    iterator = 256;
    return -1;
}

bool DirectInputDevice_Keyboard::Learn(InputMappingItem& item) {
    // A call that arms still returns false, so learning only starts on a later poll, after all
    // keys were seen up.
    if (!armed) {
        armed = !AnyPressed();
        return false;
    }
    uint32_t it = 0;
    DeviceEvent e;
    // With several keys held, the lowest code is learned.
    if (NextEvent(it, e) < 0) return false;
    item.deviceClass = deviceClass;
    std::memcpy(item.guid, guid, sizeof(guid));
    item.code = e.code;
    item.mask = 0;
    item.learned = true;
    return true;
}

bool DirectInputDevice_Keyboard::IsActive(const InputMappingItem& item) const {
    // Only the class and the code are compared here, not the GUID.
    return item.learned && item.deviceClass == deviceClass && KeyDown(state.keys, item.code);
}

// ---- mouse

DirectInputDevice_Mouse::DirectInputDevice_Mouse(InputDeviceSource* s) : DirectInputDevice(DeviceMouse, s) {
    productName.Set("Mouse");
}

bool DirectInputDevice_Mouse::Poll() {
    if (!source || !source->ReadMouse(state)) {
        // A failed read clears the state but keeps the totals; Reset clears both.
        state = MouseState();
        return false;
    }
    // Totals grow with every good poll until MouseMenuDirection takes them back.
    totals.Add(state);
    return true;
}

int DirectInputDevice_Mouse::MenuDirection() { return MouseMenuDirection(state, totals); }

void DirectInputDevice_Mouse::Reset() {
    state = MouseState();
    totals = MouseTotals();
}

bool DirectInputDevice_Mouse::AnyPressed() const {
    for (int i = 0; i < MouseState::kButtons; ++i)
        if (state.buttons[i] & 0x80) return true;
    return false;
}

// ---- controller

DirectInputDevice_Joystick::DirectInputDevice_Joystick(InputDeviceSource* s, const JoystickInfo& info, uint32_t id)
    : DirectInputDevice(DeviceController, s), handle(info.handle), deviceId(id), padLayout(info.padLayout) {
    std::memcpy(guid, info.guid, sizeof(guid));
    char name[JoystickInfo::kNameSize + 1];
    // The name field may fill all kNameSize bytes, so the terminator is added here.
    std::memcpy(name, info.name, JoystickInfo::kNameSize);
    name[JoystickInfo::kNameSize] = 0;
    productName.Set(name);
}

// Adds the first 16 GUID bytes as four little-endian 32-bit words with wrap-around. Example: a
// first word of bytes 01 02 00 00 adds 513.
uint32_t DirectInputDevice_Joystick::GuidSum(const uint8_t* g) {
    uint32_t sum = 0;
    for (int w = 0; w < 4; ++w) {
        const uint8_t* p = g + 4 * w;
        sum += static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }
    return sum;
}

bool DirectInputDevice_Joystick::Poll() {
    if (!source || !source->ReadJoystick(handle, state)) {
        // Unplugged or unreadable: everything it held counts as released.
        Reset();
        return false;
    }
    // Derived once per poll, so NextEvent, Learn and IsActive all see the same frame.
    directions = JoystickDirections(state);
    buttons = JoystickButtons(state);
    return true;
}

int DirectInputDevice_Joystick::MenuDirection() {
    return padLayout ? PadMenuDirection(state) : JoystickMenuDirection(state);
}

void DirectInputDevice_Joystick::Reset() {
    state.Clear();
    directions = buttons = 0;
}

int DirectInputDevice_Joystick::NextEvent(uint32_t& iterator, DeviceEvent& out) const {
    // At most one event per walk, carrying all directions as the code and all buttons as the mask;
    // iterator 1 marks it taken.
    if (iterator != 0 || (directions == 0 && buttons == 0)) return -1;
    iterator = 1;
    out.code = directions;
    out.mask = buttons;
    return 1;
}

bool DirectInputDevice_Joystick::Learn(InputMappingItem& item) {
    if (!armed) {
        armed = !AnyPressed();
        return false;
    }
    // Everything held is learned at once: up plus button 0 stores code 1 and mask 1.
    if (directions == 0 && buttons == 0) return false;
    item.deviceClass = deviceClass;
    std::memcpy(item.guid, guid, sizeof(guid));
    item.code = directions;
    item.mask = buttons;
    item.learned = true;
    return true;
}

bool DirectInputDevice_Joystick::IsActive(const InputMappingItem& item) const {
    if (!item.learned || item.deviceClass != deviceClass || std::memcmp(item.guid, guid, sizeof(guid)) != 0)
        return false;
    // Any one learned direction or any one learned button currently held is enough.
    return (directions & item.code) != 0 || (buttons & item.mask) != 0;
}

}  // namespace Orvel
