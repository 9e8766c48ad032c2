/*
 * Turns each frame's device poll into a navigation code for the menus and into bindings fed to the
 * action layer. PollAndNavigate polls every device and refreshes the menu direction it then reads;
 * Escape and Pause outrank the held direction, which outranks the wheel. FeedEvents walks keyboard
 * events and controller events with separate cursors, reusing one binding and one event
 * throughout, and names each binding only while the action layer is learning.
 * ControllerBindingName builds those names from the single set bit of a binding's code.
 */
#include "InputPump.h"

#include <cstdio>

#include "DirectInput.h"
#include "Input.h"
#include "InputBinding.h"
#include "KeyTable.h"

namespace Orvel {

namespace {

// Indexed by the bit number of a direction binding, bit 0 Up through bit 3 Right;
// ControllerBindingName indexes it only for bits below 4.
const char* const kDirectionNames[4] = {"Up", "Down", "Left", "Right"};

}  // namespace

// MenuBack, MenuEscape and MenuNone fall to the default and answer otherwise, so the caller's
// wheel code survives when no direction maps.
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
    // A delta of 0 or any negative delta gives Down: 2 gives Up, -3 Down. This is only a fallback
    // that every return below replaces.
    if (wheelPending) code = wheelDelta >= 1 ? NavCode::Up : NavCode::Down;
    if (devices.IsEscapeDown()) return NavCode::Back;
    if (devices.IsPauseDown()) return NavCode::Pause;
    // Many laptops have no Pause key: P pauses too, unless some profile
    // plays with it (or it is being bound to an action now).
    if (devices.IsKeyDown(Dik::P) && !input.IsLearning() && !input.BindsKey(Dik::P)) return NavCode::Pause;
    // The held direction replaces the wheel code; only a direction with no code, such as MenuBack
    // or MenuNone, lets the wheel code through.
    return CodeForMenuDirection(devices.MenuDirection(), code);
}

uint32_t InputPump::FeedEvents() {
    // Read once, so every binding fed in this call is named, or left unnamed, alike.
    const bool naming = input.IsLearning();
    uint32_t fed = 0;
    // One binding and one event serve every input, which is why each binding is cleared before it
    // is filled.
    InputBinding b;
    DeviceEvent e;

    DeviceEventCursor keys;
    while (devices.NextEvent(DeviceKeyboard, keys, e)) {
        b.Clear();
        b.code = e.code;
        b.source = InputSourceKey;
        if (naming) KeyDisplayName(e.code, b.name, InputBinding::kNameSize);
        // A key of no action may be the fire key of a key block nobody uses yet.
        if (input.Feed(b) == 0 && !naming) input.NoteLooseButton(b, 0, false);
        ++fed;
    }

    DeviceEventCursor pads;
    while (DirectInputDevice* d = devices.NextEvent(DeviceController, pads, e)) {
        const auto* pad = static_cast<const DirectInputDevice_Joystick*>(d);
        // The number only matters for names, so it is looked up only while learning;
        // NoteLooseButton below asks for it itself.
        const uint32_t number = naming ? devices.ControllerNumber(d) : 0;
        // Each set direction bit becomes its own binding: a code of 0b0101 feeds Up (bit 0) and
        // Left (bit 2).
        for (uint32_t bit = 0; bit < 4; ++bit) {
            if (!(e.code & (1u << bit))) continue;
            b.Clear();
            b.code = 1u << bit;
            b.source = InputSourceDirection;
            b.deviceId = pad->DeviceId();
            if (naming) ControllerBindingName(number, b.source, b.code, pad->PadLayout(), b.name);
            input.Feed(b);
            ++fed;
        }
        // Likewise each of the 32 button bits is fed separately, so two held buttons give two
        // bindings.
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (!(e.mask & (1u << bit))) continue;
            b.Clear();
            b.code = 1u << bit;
            b.source = InputSourceButton;
            b.deviceId = pad->DeviceId();
            if (naming) ControllerBindingName(number, b.source, b.code, pad->PadLayout(), b.name);
            // A button of no action may be a pad nobody has set up yet.
            if (input.Feed(b) == 0 && !naming) input.NoteLooseButton(b, devices.ControllerNumber(d), pad->PadLayout());
            ++fed;
        }
    }
    return fed;
}

void InputPump::ControllerBindingName(uint32_t controller, uint32_t source, uint32_t code, bool padLayout, char* out) {
    out[0] = 0;
    // Finds the index of the single set bit; a code of 0, or one with several bits such as 6, runs
    // bit to 32 and leaves out empty.
    uint32_t bit = 0;
    while (bit < 32 && code != (1u << bit)) ++bit;
    if (bit == 32) return;
    // Only bits 0 to 3 have direction names; a higher direction bit, or any other source, leaves
    // out empty.
    if (source == InputSourceDirection && bit < 4) {
        std::snprintf(out, InputBinding::kNameSize, "Joy %u %s", controller, kDirectionNames[bit]);
    } else if (source == InputSourceButton) {
        const char* label = padLayout ? PadButtonName(bit) : nullptr;
        // Buttons without a label are counted from 1, as controllers number them.
        if (label)
            std::snprintf(out, InputBinding::kNameSize, "Joy %u %s", controller, label);
        else
            std::snprintf(out, InputBinding::kNameSize, "Joy %u Btn. %u", controller, bit + 1);
    }
}

}  // namespace Orvel
