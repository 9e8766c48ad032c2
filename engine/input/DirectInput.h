#pragma once
// All input devices of the machine: one keyboard, one mouse and every
// controller plugged in (they may come and go while the game runs). Polled
// once per frame; combines the devices' menu directions and walks the inputs
// they hold down.
#include <cstdint>

#include "DirectInputDevice.h"
#include "InputDeviceSource.h"
#include "engine/core/Array.h"
#include "engine/core/RefCounting.h"

namespace Orvel {

class InputMappingItem;

// Where a walk over the held inputs of one device class stands.
struct DeviceEventCursor {
    uint32_t device = 0;
    uint32_t inner = 0;
};

class DirectInput {
public:
    // More controllers than this are not taken (the rest are ignored).
    static constexpr uint32_t kMaxControllers = 16;

    DirectInput();
    DirectInput(const DirectInput&) = delete;
    DirectInput& operator=(const DirectInput&) = delete;
    ~DirectInput();

    // Drops every device, then takes the keyboard, the mouse and the
    // controllers of the source (not owned). False without a source.
    bool Attach(InputDeviceSource* source);
    void Detach();

    // Polls the devices of the polled classes; first brings the controller
    // list up to date when one was plugged in or out.
    void PollAll();
    // The first direction other than none, asking keyboard, controllers and
    // mouse in that order (those of the direction classes). True only when
    // it changed to a value other than none.
    bool UpdateMenuDirection();
    int MenuDirection() const { return menuDirection; }

    // Escape on a keyboard, or Back on a controller in the pad layout.
    bool IsEscapeDown() const;
    // Pause on a keyboard, or Start on a controller in the pad layout.
    bool IsPauseDown() const;
    // The key (a scancode) held on some keyboard.
    bool IsKeyDown(uint8_t code) const;
    // Bit n set when some keyboard reported the combination n in the last poll.
    uint16_t SystemCombos() const { return systemCombos; }

    // The next held input of the class after the cursor; the device that
    // holds it, or null when there is no more. A fresh cursor starts over.
    DirectInputDevice* NextEvent(int deviceClass, DeviceEventCursor& cursor, DeviceEvent& out) const;

    // While set, the next press of any device is learned into the item.
    void SetLearnTarget(InputMappingItem* item);
    InputMappingItem* LearnTarget() const { return learnTarget.Get(); }

    uint32_t DeviceCount(int deviceClass) const;
    DirectInputDevice* Device(int deviceClass, uint32_t index) const;
    // The controller's number for people, from 1 in enumeration order; 0 when unknown.
    uint32_t ControllerNumber(const DirectInputDevice* device) const;

    void SetPolledClasses(uint32_t bits) { polledClasses = bits; }
    void SetDirectionClasses(uint32_t bits) { directionClasses = bits; }

private:
    void SyncControllers();
    bool PadButtonDown(uint32_t button) const;
    uint32_t UniqueDeviceId(uint32_t base) const;

    Array<DirectInputDevice*, DeletePolicy_Delete> devices[DeviceClassCount];
    InputDeviceSource* source = nullptr;
    uint32_t seenGeneration = 0;
    uint16_t systemCombos = 0;
    int menuDirection = MenuNone;
    uint32_t polledClasses = 1u | 2u | 4u;
    uint32_t directionClasses = 1u | 2u;
    SmartPointer<InputMappingItem> learnTarget;
};

}  // namespace Orvel
