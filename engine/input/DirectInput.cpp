/*
 * Keeps one list of devices per class and drives them each frame. Attach builds the keyboard and
 * mouse and reads the current controllers. PollAll first re-syncs the controller list when the
 * source's device generation changed, then polls each device of the enabled classes, hands the
 * shared learn target to them, and rebuilds the system-combo bits from the keyboards.
 * UpdateMenuDirection reads the states of that same poll, so it belongs after PollAll in a frame.
 * The learn target is cleared as soon as one device learns it.
 */
#include "DirectInput.h"

#include <memory>

#include "InputMappingItem.h"
#include "KeyTable.h"

namespace Orvel {

DirectInput::DirectInput() = default;

DirectInput::~DirectInput() { Detach(); }

void DirectInput::Detach() {
    // Each class list is emptied, and the direction and learn target are reset, so a later Attach
    // starts from nothing.
    for (auto& list : devices) list.Clear();
    source = nullptr;
    systemCombos = 0;
    menuDirection = MenuNone;
    learnTarget.Reset();
}

bool DirectInput::Attach(InputDeviceSource* s) {
    Detach();
    if (!s) return false;
    source = s;
    devices[DeviceKeyboard].Add(std::make_unique<DirectInputDevice_Keyboard>(s));
    devices[DeviceMouse].Add(std::make_unique<DirectInputDevice_Mouse>(s));
    // Recorded before the sync, so the next PollAll does not sync again for the same generation.
    seenGeneration = s->DeviceGeneration();
    SyncControllers();
    return true;
}

uint32_t DirectInput::UniqueDeviceId(uint32_t base) const {
    // Two controllers of one model share a GUID; the later ones get the next
    // free ids so that each can be bound on its own.
    const auto& pads = devices[DeviceController];
    // At most Count() ids are taken, so one of the Count()+1 candidates is free: with base 100 and
    // pads using 100 and 101, the result is 102.
    for (uint32_t k = 0; k <= pads.Count(); ++k) {
        const uint32_t id = base + k;
        bool used = false;
        for (uint32_t i = 0; i < pads.Count() && !used; ++i)
            used = static_cast<const DirectInputDevice_Joystick*>(pads[i])->DeviceId() == id;
        if (!used) return id;
    }
    return base;
}

void DirectInput::SyncControllers() {
    if (!source) return;
    auto& pads = devices[DeviceController];
    const uint32_t n = source->JoystickCount();
    // Gone controllers first, so their ids are free for newcomers. One that
    // changed its layout (a mapping for it arrived) is taken again as new.
    for (uint32_t i = pads.Count(); i-- > 0;) {
        const auto* pad = static_cast<DirectInputDevice_Joystick*>(pads[i]);
        bool present = false;
        JoystickInfo info;
        for (uint32_t j = 0; j < n && !present; ++j)
            present = source->JoystickAt(j, info) && info.handle == pad->Handle() && info.padLayout == pad->PadLayout();
        if (!present) pads.RemoveAt(i);
    }
    // New controllers are taken in the source's order until kMaxControllers; entries with a
    // negative handle are skipped.
    for (uint32_t j = 0; j < n && pads.Count() < kMaxControllers; ++j) {
        JoystickInfo info;
        if (!source->JoystickAt(j, info) || info.handle < 0) continue;
        bool known = false;
        for (uint32_t i = 0; i < pads.Count() && !known; ++i)
            known = static_cast<DirectInputDevice_Joystick*>(pads[i])->Handle() == info.handle;
        if (known) continue;
        const uint32_t id = UniqueDeviceId(DirectInputDevice_Joystick::GuidSum(info.guid));
        pads.Add(std::make_unique<DirectInputDevice_Joystick>(source, info, id));
    }
}

void DirectInput::PollAll() {
    if (!source) return;
    source->BeginFrame();
    const uint32_t generation = source->DeviceGeneration();
    if (generation != seenGeneration) {
        seenGeneration = generation;
        SyncControllers();
    }
    InputMappingItem* target = learnTarget.Get();
    for (int c = 0; c < DeviceClassCount; ++c) {
        // Bit c of polledClasses enables class c; the devices of other classes keep their last
        // state.
        if (!(polledClasses & (1u << c))) continue;
        for (DirectInputDevice* d : devices[c]) {
            // Every enabled device is polled even with no target; one whose poll failed is not
            // offered the target.
            if (!d->Poll() || !target) continue;
            // The first device to learn takes the target; the rest of this frame's devices only
            // poll.
            if (d->Learn(*target)) {
                learnTarget.Reset();
                target = nullptr;
            }
        }
    }
    systemCombos = 0;
    for (DirectInputDevice* d : devices[DeviceKeyboard]) {
        const int combo = static_cast<DirectInputDevice_Keyboard*>(d)->SystemCombo();
        // Combinations outside 0 to 15 do not fit the 16 bits and are ignored.
        if (combo >= 0 && combo < 16) systemCombos |= static_cast<uint16_t>(1u << combo);
    }
}

bool DirectInput::UpdateMenuDirection() {
    // Fixed priority: a keyboard direction hides a controller's, and a controller's hides the
    // mouse's.
    const int order[] = {DeviceKeyboard, DeviceController, DeviceMouse};
    int found = MenuNone;
    for (int c : order) {
        if (!(directionClasses & (1u << c))) continue;
        for (DirectInputDevice* d : devices[c]) {
            found = d->MenuDirection();
            if (found != MenuNone) break;
        }
        if (found != MenuNone) break;
    }
    // Holding up over many frames reports a change only on the first; letting go stores none, so
    // pressing up again reports anew.
    const bool changed = found != menuDirection && found != MenuNone;
    menuDirection = found;
    return changed;
}

bool DirectInput::PadButtonDown(uint32_t button) const {
    for (DirectInputDevice* d : devices[DeviceController]) {
        const auto* pad = static_cast<DirectInputDevice_Joystick*>(d);
        // Only controllers in the pad layout count, since the button numbers are pad buttons.
        if (pad->PadLayout() && pad->IsButtonDown(button)) return true;
    }
    return false;
}

bool DirectInput::IsEscapeDown() const { return IsKeyDown(Dik::Escape) || PadButtonDown(PadBack); }

bool DirectInput::IsKeyDown(uint8_t code) const {
    for (DirectInputDevice* d : devices[DeviceKeyboard])
        if (static_cast<DirectInputDevice_Keyboard*>(d)->IsDown(code)) return true;
    return false;
}

bool DirectInput::IsPauseDown() const { return IsKeyDown(Dik::Pause) || PadButtonDown(PadStart); }

DirectInputDevice* DirectInput::NextEvent(int deviceClass, DeviceEventCursor& cursor, DeviceEvent& out) const {
    if (deviceClass < 0 || deviceClass >= DeviceClassCount) return nullptr;
    const auto& list = devices[deviceClass];
    while (cursor.device < list.Count()) {
        DirectInputDevice* d = list[cursor.device];
        // inner is the device's own iterator; when that device has no more events, the walk moves
        // to the next device and starts it from 0.
        if (d->NextEvent(cursor.inner, out) > 0) return d;
        ++cursor.device;
        cursor.inner = 0;
    }
    return nullptr;
}

void DirectInput::SetLearnTarget(InputMappingItem* item) {
    learnTarget = item;
    // Every device of every class is disarmed whenever the target is set, null included.
    for (auto& list : devices)
        for (DirectInputDevice* d : list) d->Disarm();
}

uint32_t DirectInput::DeviceCount(int deviceClass) const {
    return deviceClass >= 0 && deviceClass < DeviceClassCount ? devices[deviceClass].Count() : 0;
}

DirectInputDevice* DirectInput::Device(int deviceClass, uint32_t index) const {
    if (deviceClass < 0 || deviceClass >= DeviceClassCount || index >= devices[deviceClass].Count()) return nullptr;
    return devices[deviceClass][index];
}

uint32_t DirectInput::ControllerNumber(const DirectInputDevice* device) const {
    const auto& pads = devices[DeviceController];
    for (uint32_t i = 0; i < pads.Count(); ++i)
        if (pads[i] == device) return i + 1;
    return 0;
}

}  // namespace Orvel
