#pragma once
// The raw state of each kind of input device, as the platform layer fills it
// every frame, and the rules that turn it into directions, buttons and menu
// moves. Plain data, so the rules can be checked without any device.
#include <cstdint>

namespace Orvel {

struct KeyboardState {
    uint8_t keys[256] = {};  // bit 7 set: the key is down
};

struct MouseState {
    static constexpr int kButtons = 4;
    // Movement and wheel turn since the last read.
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    uint8_t buttons[kButtons] = {};  // bit 7 set: held
};

// A controller in the standard joystick layout: eight axes on 0..65535
// (X, Y, Z, X rotation, Y rotation, Z rotation, two sliders), four hats in
// hundredths of degrees clockwise from up (65535 when centred), 32 buttons.
struct JoystickState {
    static constexpr int kAxes = 8;
    static constexpr int kHats = 4;
    static constexpr int kButtons = 32;
    static constexpr uint32_t kHatCentred = 65535;
    static constexpr int32_t kAxisCentre = 32767;

    int32_t axes[kAxes] = {kAxisCentre, kAxisCentre, kAxisCentre, kAxisCentre,
                           kAxisCentre, kAxisCentre, kAxisCentre, kAxisCentre};
    uint32_t hats[kHats] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    uint8_t buttons[kButtons] = {};  // bit 7 set: held

    void Clear() { *this = JoystickState(); }
};

enum JoystickDirection : uint32_t {
    JoyUp = 1,
    JoyDown = 2,
    JoyLeft = 4,
    JoyRight = 8,
};

// Axis values from 12768 to 52768 are the dead zone around the centre.
constexpr int32_t kDeadZoneLow = 12768;
constexpr int32_t kDeadZoneHigh = 52768;

// The direction bits of the X and Y axes; only when they give nothing, of the first hat.
uint32_t JoystickDirections(const JoystickState& s);
// Bit i set for each held button i.
uint32_t JoystickButtons(const JoystickState& s);
// A held button (even: confirm, odd: back), else the axes, else the first hat.
int JoystickMenuDirection(const JoystickState& s);

// A controller whose buttons the platform knows (a game pad with a known
// mapping) reports them in this order, whatever its own numbering. Its d-pad
// is the first hat and its left stick the X and Y axes, so directions come out
// as on any controller; the right stick is on X rotation and Y rotation
// (axes 3 and 4), the left and right triggers on Z and Z rotation (2 and 5).
// The d-pad is not repeated as buttons.
enum PadButton : uint32_t {
    PadA = 0,
    PadB = 1,
    PadX = 2,
    PadY = 3,
    PadBack = 4,
    PadGuide = 5,
    PadStart = 6,
    PadLeftStick = 7,
    PadRightStick = 8,
    PadLeftShoulder = 9,
    PadRightShoulder = 10,
    PadMisc = 11,
    PadPaddle1 = 12,
    PadPaddle2 = 13,
    PadPaddle3 = 14,
    PadPaddle4 = 15,
    PadTouchpad = 16,
    PadButtonCount = 17,
};
// The label printed on the pad ("A", "Start", ...); null past the layout.
const char* PadButtonName(uint32_t button);
// A on a pad confirms, B is back, Back is escape; the other buttons do not
// move through menus. Then the axes, then the first hat, as on any controller.
int PadMenuDirection(const JoystickState& s);

// A signed 16-bit axis (-32768..32767) on the 0..65535 scale.
inline int32_t AxisFromSigned16(int32_t v) {
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    return v + 32768;
}
// Hat position bits as controllers report them (up 1, right 2, down 4,
// left 8) in hundredths of degrees; opposite bits together cancel out.
uint32_t HatFromBits(uint32_t bits);

// The mouse's running totals between menu moves.
struct MouseTotals {
    int32_t x = 0;
    int32_t y = 0;
    int32_t wheel = 0;

    void Add(const MouseState& s);
};
// A held button (even: confirm, odd: back), else movement past 50 counts, else
// the wheel; any result but none takes the totals back (wheel one step).
int MouseMenuDirection(const MouseState& s, MouseTotals& totals);

}  // namespace Orvel
