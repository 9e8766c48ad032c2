#pragma once
// One input device: the keyboard, the mouse or a controller. Each frame Poll
// reads its state through the platform's device source; the device then
// answers its menu direction and the inputs it has held down.
#include <cstdint>

#include "DeviceStates.h"
#include "InputDeviceSource.h"
#include "KeyTable.h"
#include "engine/core/TString.h"

namespace Orvel {

class InputMappingItem;

enum DeviceClass : int {
    DeviceKeyboard = 0,
    DeviceController = 1,
    DeviceMouse = 2,
    DeviceClassCount = 3,
};

// One held input: a key (code = scancode), or a controller's direction bits
// (code) and button bits (mask).
struct DeviceEvent {
    uint32_t code = 0;
    uint32_t mask = 0;
};

class DirectInputDevice {
public:
    DirectInputDevice(int deviceClass, InputDeviceSource* source);
    DirectInputDevice(const DirectInputDevice&) = delete;
    DirectInputDevice& operator=(const DirectInputDevice&) = delete;
    virtual ~DirectInputDevice() = default;

    // Reads the state; false (and no input) when the device cannot be read.
    virtual bool Poll() = 0;
    virtual int MenuDirection() { return MenuNone; }
    // Fills the item with the first input pressed after all were released.
    virtual bool Learn(InputMappingItem& item);
    virtual bool IsActive(const InputMappingItem& item) const;
    virtual void Reset() {}
    virtual bool AnyPressed() const { return false; }
    // 1 and the next held input after `iterator` (which moves on), or -1.
    virtual int NextEvent(uint32_t& iterator, DeviceEvent& out) const;

    int Class() const { return deviceClass; }
    const uint8_t* Guid() const { return guid; }
    const StringDynA& ProductName() const { return productName; }
    void Disarm() { armed = false; }
    bool Armed() const { return armed; }

protected:
    InputDeviceSource* source;
    uint8_t guid[16] = {};
    int deviceClass;
    StringDynA productName;
    bool armed = false;
};

class DirectInputDevice_Keyboard : public DirectInputDevice {
public:
    explicit DirectInputDevice_Keyboard(InputDeviceSource* source);
    bool Poll() override;
    int MenuDirection() override;
    bool Learn(InputMappingItem& item) override;
    bool IsActive(const InputMappingItem& item) const override;
    void Reset() override;
    bool AnyPressed() const override;
    int NextEvent(uint32_t& iterator, DeviceEvent& out) const override;

    bool IsDown(uint32_t scancode) const { return KeyDown(state.keys, scancode); }
    int SystemCombo() const { return systemCombo; }
    const KeyboardState& State() const { return state; }

private:
    KeyboardState state;
    int systemCombo = ComboNone;
};

class DirectInputDevice_Mouse : public DirectInputDevice {
public:
    explicit DirectInputDevice_Mouse(InputDeviceSource* source);
    bool Poll() override;
    int MenuDirection() override;
    void Reset() override;
    bool AnyPressed() const override;

    const MouseState& State() const { return state; }
    const MouseTotals& Totals() const { return totals; }

private:
    MouseState state;
    MouseTotals totals;
};

class DirectInputDevice_Joystick : public DirectInputDevice {
public:
    DirectInputDevice_Joystick(InputDeviceSource* source, const JoystickInfo& info, uint32_t deviceId);
    bool Poll() override;
    int MenuDirection() override;
    bool Learn(InputMappingItem& item) override;
    bool IsActive(const InputMappingItem& item) const override;
    void Reset() override;
    bool AnyPressed() const override { return directions != 0 || buttons != 0; }
    int NextEvent(uint32_t& iterator, DeviceEvent& out) const override;

    int32_t Handle() const { return handle; }
    // The buttons are in the pad layout (PadButton): Back goes back, Start pauses.
    bool PadLayout() const { return padLayout; }
    bool IsButtonDown(uint32_t button) const { return button < 32 && (buttons & (1u << button)) != 0; }
    // The id bindings carry for this controller.
    uint32_t DeviceId() const { return deviceId; }
    uint32_t Directions() const { return directions; }
    uint32_t Buttons() const { return buttons; }
    const JoystickState& State() const { return state; }

    // The sum of the four 32-bit words of a GUID (little-endian words).
    static uint32_t GuidSum(const uint8_t* guid);

private:
    JoystickState state;
    int32_t handle;
    uint32_t deviceId;
    uint32_t directions = 0;
    uint32_t buttons = 0;
    bool padLayout;
};

}  // namespace Orvel
