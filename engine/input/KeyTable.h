#pragma once
// Keyboard scancodes as the game numbers them (the classic PC set, extended
// keys at 0x80 + code), their display names, the keys that move through the
// menus and the system key combinations.
#include <cstdint>

namespace Orvel {

namespace Dik {
constexpr uint8_t Escape = 1;
constexpr uint8_t Key1 = 2;
constexpr uint8_t Key2 = 3;
constexpr uint8_t Backspace = 14;
constexpr uint8_t Tab = 15;
constexpr uint8_t Q = 16;
constexpr uint8_t W = 17;
constexpr uint8_t E = 18;
constexpr uint8_t U = 22;
constexpr uint8_t I = 23;
constexpr uint8_t O = 24;
constexpr uint8_t P = 25;
constexpr uint8_t Return = 28;
constexpr uint8_t LeftCtrl = 29;
constexpr uint8_t A = 30;
constexpr uint8_t S = 31;
constexpr uint8_t D = 32;
constexpr uint8_t F = 33;
constexpr uint8_t J = 36;
constexpr uint8_t K = 37;
constexpr uint8_t L = 38;
constexpr uint8_t LeftShift = 42;
constexpr uint8_t RightShift = 54;
constexpr uint8_t LeftAlt = 56;
constexpr uint8_t Space = 57;
constexpr uint8_t F4 = 62;
constexpr uint8_t F9 = 67;
constexpr uint8_t F11 = 87;
constexpr uint8_t NumEnter = 156;
constexpr uint8_t RightCtrl = 157;
constexpr uint8_t RightAlt = 184;
constexpr uint8_t Pause = 197;
constexpr uint8_t Up = 200;
constexpr uint8_t Left = 203;
constexpr uint8_t Right = 205;
constexpr uint8_t Down = 208;
constexpr uint8_t Delete = 211;
constexpr uint8_t LeftWin = 219;
constexpr uint8_t RightWin = 220;
}  // namespace Dik

// A device's menu direction.
enum MenuDirection : int {
    MenuUp = 0,
    MenuDown = 1,
    MenuLeft = 2,
    MenuRight = 3,
    MenuConfirm = 4,
    MenuBack = 5,
    MenuEscape = 6,
    MenuNone = 7,
};

// System combinations a keyboard reports (`systemCombo`).
enum SystemCombo : int {
    ComboAltTab = 0,
    ComboAltF4 = 1,
    ComboCtrlF4 = 2,
    ComboCtrlAltDelete = 3,
    ComboWindowsKey = 4,
    ComboNone = 8,
};

// A key is down when bit 7 of its byte is set.
inline bool KeyDown(const uint8_t* keys, uint32_t code) { return code < 256 && (keys[code] & 0x80) != 0; }

// The key's name, or null for a code without one.
const char* KeyName(uint32_t code);
// The name in the player's language ("key_name_<code>" of the language
// file), else the table's, or "Key %02X" for a code without one; out holds size bytes.
void KeyDisplayName(uint32_t code, char* out, uint32_t size);
// The first key of the menu table that is down decides.
int KeyboardMenuDirection(const uint8_t* keys);
int KeyboardSystemCombo(const uint8_t* keys);

}  // namespace Orvel
