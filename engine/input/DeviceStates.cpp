/*
 * Pure rules that turn the raw device states into direction bits, button masks and menu moves, so
 * they can be tested without hardware. Joystick and pad rules check the X and Y axes against the
 * dead zone and fall back to the first hat only when the stick is centred. The mouse is the one
 * stateful case: MouseTotals collects movement across polls, and MouseMenuDirection consumes it
 * when it reports a move.
 */
#include "DeviceStates.h"

#include "KeyTable.h"

namespace Orvel {

namespace {

constexpr int32_t kMouseThreshold = 50;

// Adds without wrapping: a device that reports nonsense must not flip a total.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t s = static_cast<int64_t>(a) + b;
    if (s > INT32_MAX) return INT32_MAX;
    if (s < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(s);
}

}  // namespace

uint32_t JoystickDirections(const JoystickState& s) {
    uint32_t d = 0;
    const int32_t x = s.axes[0];
    const int32_t y = s.axes[1];
    // Y grows downward, so a low Y is up. X and Y are tested separately, so a stick pushed
    // diagonally sets two bits.
    if (y < kDeadZoneLow) d |= JoyUp;
    if (y > kDeadZoneHigh) d |= JoyDown;
    if (x > kDeadZoneHigh) d |= JoyRight;
    if (x < kDeadZoneLow) d |= JoyLeft;
    if (d != 0) return d;
    // Only the eight exact 45-degree positions count; any other angle, and the centred 65535, give
    // no direction.
    switch (s.hats[0]) {
        case 0: return JoyUp;
        case 4500: return JoyUp | JoyRight;
        case 9000: return JoyRight;
        case 13500: return JoyDown | JoyRight;
        case 18000: return JoyDown;
        case 22500: return JoyDown | JoyLeft;
        case 27000: return JoyLeft;
        case 31500: return JoyUp | JoyLeft;
        default: return 0;
    }
}

uint32_t JoystickButtons(const JoystickState& s) {
    uint32_t b = 0;
    for (int i = 0; i < JoystickState::kButtons; ++i)
        if (s.buttons[i] & 0x80) b |= 1u << i;
    return b;
}

namespace {

int StickOrHatMenuDirection(const JoystickState& s) {
    const int32_t x = s.axes[0];
    const int32_t y = s.axes[1];
    // Unlike the direction bits, this gives a single move, in the order up, down, right, left. The
    // hat gives only its four straight positions, so a diagonal such as 4500 yields none.
    if (y < kDeadZoneLow) return MenuUp;
    if (y > kDeadZoneHigh) return MenuDown;
    if (x > kDeadZoneHigh) return MenuRight;
    if (x < kDeadZoneLow) return MenuLeft;
    switch (s.hats[0]) {
        case 0: return MenuUp;
        case 9000: return MenuRight;
        case 18000: return MenuDown;
        case 27000: return MenuLeft;
        default: return MenuNone;
    }
}

const char* const kPadButtonNames[PadButtonCount] = {
    "A",  "B",  "X",    "Y",        "Back",     "Guide",    "Start",    "Left Stick", "Right Stick",
    "LB", "RB", "Misc", "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad"};

}  // namespace

int JoystickMenuDirection(const JoystickState& s) {
    for (int i = 0; i < JoystickState::kButtons; ++i)
        if (s.buttons[i] & 0x80) return MenuConfirm + (i & 1);
    return StickOrHatMenuDirection(s);
}

const char* PadButtonName(uint32_t button) { return button < PadButtonCount ? kPadButtonNames[button] : nullptr; }

int PadMenuDirection(const JoystickState& s) {
    // Checked in this order, so holding A and B together confirms.
    if (s.buttons[PadA] & 0x80) return MenuConfirm;
    if (s.buttons[PadB] & 0x80) return MenuBack;
    if (s.buttons[PadBack] & 0x80) return MenuEscape;
    return StickOrHatMenuDirection(s);
}

uint32_t HatFromBits(uint32_t bits) {
    bool up = (bits & 1) != 0, right = (bits & 2) != 0, down = (bits & 4) != 0, left = (bits & 8) != 0;
    // Example: bits 7 (up, right, down) lose up and down and give right, 9000.
    if (up && down) up = down = false;
    if (left && right) left = right = false;
    if (up) return right ? 4500 : left ? 31500 : 0;
    if (down) return right ? 13500 : left ? 22500 : 18000;
    if (right) return 9000;
    if (left) return 27000;
    return JoystickState::kHatCentred;
}

void MouseTotals::Add(const MouseState& s) {
    // Saturating, so a long run of large reports stays at the limit instead of flipping sign.
    x = SaturatingAdd(x, s.dx);
    y = SaturatingAdd(y, s.dy);
    wheel = SaturatingAdd(wheel, s.wheel);
}

int MouseMenuDirection(const MouseState& s, MouseTotals& t) {
    int result = MenuNone;
    for (int i = 0; i < MouseState::kButtons && result == MenuNone; ++i)
        if (s.buttons[i] & 0x80) result = MenuConfirm + (i & 1);
    if (result == MenuNone) {
        // Movement must pass 50 counts strictly; vertical is checked before horizontal, and the
        // wheel only counts when movement stays under the threshold.
        if (t.y < -kMouseThreshold)
            result = MenuUp;
        else if (t.y > kMouseThreshold)
            result = MenuDown;
        else if (t.x > kMouseThreshold)
            result = MenuRight;
        else if (t.x < -kMouseThreshold)
            result = MenuLeft;
        else if (t.wheel > 0)
            result = MenuRight;
        else if (t.wheel < 0)
            result = MenuLeft;
    }
    if (result != MenuNone) {
        // Movement is dropped whole, but the wheel moves one step toward zero, so a wheel total of
        // 3 yields three moves over three calls.
        t.x = t.y = 0;
        if (t.wheel > 0)
            --t.wheel;
        else if (t.wheel < 0)
            ++t.wheel;
    }
    return result;
}

}  // namespace Orvel
