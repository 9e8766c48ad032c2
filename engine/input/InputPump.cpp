#include "InputPump.h"

#include <cstdio>

#include "DirectInput.h"
#include "Input.h"
#include "InputBinding.h"
#include "KeyTable.h"

namespace Orvel {

namespace {

const char* const kDirectionNames[4] = {"Up", "Down", "Left", "Right"};

}  // namespace

NavCode InputPump::CodeForMenuDirection(int direction, NavCode otherwise) {
    switch (direction) {
        case MenuUp: return NavCode::Up;
        case MenuDown: return NavCode::Down;
        case MenuLeft: return NavCode::Left;
        case MenuRight: return NavCode::Right;
        case MenuConfirm: return NavCode::Confirm;
        default: return otherwise;
    }
}

NavCode InputPump::PollAndNavigate(bool wheelPending, int wheelDelta) {
    devices.PollAll();
    devices.UpdateMenuDirection();
    NavCode code = NavCode::None;
    if (wheelPending) code = wheelDelta >= 1 ? NavCode::Up : NavCode::Down;
    if (devices.IsEscapeDown()) return NavCode::Back;
    if (devices.IsPauseDown()) return NavCode::Pause;
    return CodeForMenuDirection(devices.MenuDirection(), code);
}

uint32_t InputPump::FeedEvents() {
    const bool naming = input.IsLearning();
    uint32_t fed = 0;
    InputBinding b;
    DeviceEvent e;

    DeviceEventCursor keys;
    while (devices.NextEvent(DeviceKeyboard, keys, e)) {
        b.Clear();
        b.code = e.code;
        b.source = InputSourceKey;
        if (naming) KeyDisplayName(e.code, b.name, InputBinding::kNameSize);
        input.Feed(b);
        ++fed;
    }

    DeviceEventCursor pads;
    while (DirectInputDevice* d = devices.NextEvent(DeviceController, pads, e)) {
        const auto* pad = static_cast<const DirectInputDevice_Joystick*>(d);
        const uint32_t number = naming ? devices.ControllerNumber(d) : 0;
        for (uint32_t bit = 0; bit < 4; ++bit) {
            if (!(e.code & (1u << bit))) continue;
            b.Clear();
            b.code = 1u << bit;
            b.source = InputSourceDirection;
            b.deviceId = pad->DeviceId();
            if (naming) std::snprintf(b.name, sizeof(b.name), "Joy %u %s", number, kDirectionNames[bit]);
            input.Feed(b);
            ++fed;
        }
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (!(e.mask & (1u << bit))) continue;
            b.Clear();
            b.code = 1u << bit;
            b.source = InputSourceButton;
            b.deviceId = pad->DeviceId();
            // Buttons are counted from 1, as controllers label them.
            if (naming) std::snprintf(b.name, sizeof(b.name), "Joy %u Btn. %u", number, bit + 1);
            input.Feed(b);
            ++fed;
        }
    }
    return fed;
}

}  // namespace Orvel
