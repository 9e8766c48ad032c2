/*
 * Turns keyboard scancodes into display names and reads a keyboard's byte array for the menu
 * direction and for system key combinations. Names come from a sparse table that a lazily built
 * 256-slot array indexes by code, so a lookup is one array read; KeyDisplayName puts the language
 * file's name ahead of it and a hex number behind it. Menu keys are tested in a fixed order so the
 * first held one decides, while system combinations must match an exact set of held keys.
 */
#include "KeyTable.h"

#include <cstdio>

#include "engine/core/Locale.h"

namespace Orvel {

namespace {

// One entry of the sparse table: a scancode and its name.
struct Named {
    uint8_t code;
    const char* name;
};

// The names shown for keys; every other code is shown by its number.
// clang-format off
const Named kNamed[] = {
    {1, "Esc"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
    {11, "0"}, {12, " -"}, {13, " ="}, {14, "Backspace"}, {15, "Tab"}, {16, "Q"}, {17, "W"}, {18, "E"},
    {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "Left Bracket"},
    {27, "Right Bracket"}, {28, "Return"}, {29, "Left Ctrl"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"},
    {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"}, {39, " ;"}, {40, "Apostrophe"}, {41, "Grave"},
    {42, "Left Shift"}, {43, " \\"}, {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"},
    {50, "M"}, {51, "Comma"}, {52, " ."}, {53, " /"}, {54, "Right Shift"}, {55, "Num *"}, {56, "Left Alt"},
    {57, "Space"}, {58, "Capital"}, {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"},
    {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "NumLock"}, {70, "Scroll"}, {71, "Num 7"},
    {72, "Num 8"}, {73, "Num 9"}, {74, "Num -"}, {75, "Num 4"}, {76, "Num 5"}, {77, "Num 6"}, {78, "Num +"},
    {79, "Num 1"}, {80, "Num 2"}, {81, "Num 3"}, {82, "Num 0"}, {83, "Num ,"}, {86, "OEM_102"}, {87, "F11"},
    {88, "F12"}, {100, "F13"}, {101, "F14"}, {102, "F15"}, {112, "KANA"}, {115, " ?"}, {121, "CONVERT"},
    {123, "NOCONVERT"}, {125, "Yen"}, {126, "Num ,"}, {141, "Num ="}, {144, "Prev. Track"}, {145, " @"},
    {146, "Comma"}, {147, " _"}, {148, "Kanji"}, {149, "Stop"}, {150, "AX"}, {151, "UNLABELED"},
    {153, "Next Track"}, {156, "Num Enter"}, {157, "Right Ctrl"}, {160, "Mute"}, {161, "Calculator"},
    {162, "Play/Pause"}, {164, "Media Stop"}, {173, "Print"}, {174, "Vol. Down"}, {176, "Vol. Up"},
    {178, "Web Home"}, {179, "Num ,"}, {181, "Num /"}, {183, "SYSRQ"}, {184, "Right Alt"}, {197, "Pause"},
    {199, "Home"}, {200, "Up"}, {201, "Page Up"}, {203, "Left"}, {205, "Right"}, {207, "End"}, {208, "Down"},
    {209, "Page Down"}, {210, "Insert"}, {211, "Delete"}, {219, "Left WinKey"}, {220, "Right WinKey"},
    {221, "AppMenu"}, {222, "Power"}, {223, "Sleep"}, {227, "Wake"}, {229, "Web Search"},
    {230, "Web Favorites"}, {231, "Web Refresh"}, {232, "Web Stop"}, {233, "Web Forward"}, {234, "Web Back"},
    {235, "My Computer"}, {236, "Mail"}, {237, "Media Select"},
};
// clang-format on

struct NameTable {
    // Slots of codes with no entry stay null, which KeyName answers for them.
    const char* names[256] = {};
    NameTable() {
        // A uint8_t code always lands inside the 256 slots.
        for (const Named& n : kNamed) names[n.code] = n.name;
    }
};

// Built on first use; C++ makes this function-local static initialization happen once even across
// threads.
const NameTable& Names() {
    static const NameTable table;
    return table;
}

// Binds a scancode to the menu direction it gives.
struct MenuKey {
    uint8_t code;
    int direction;
};

// Tested in this order.
const MenuKey kMenuKeys[] = {
    {Dik::Up, MenuUp},         {Dik::Down, MenuDown},        {Dik::Left, MenuLeft},     {Dik::Right, MenuRight},
    {Dik::Space, MenuConfirm}, {Dik::Backspace, MenuBack},   {Dik::Escape, MenuEscape}, {Dik::Return, MenuConfirm},
    {Dik::Delete, MenuBack},   {Dik::NumEnter, MenuConfirm},
};

}  // namespace

// Codes of 256 or more have no slot and answer null instead of reading past the array.
const char* KeyName(uint32_t code) { return code < 256 ? Names().names[code] : nullptr; }

void KeyDisplayName(uint32_t code, char* out, uint32_t size) {
    // A null buffer or zero size writes nothing.
    if (!out || size == 0) return;
    // The player's language may call the key otherwise ("key_name_<code>").
    char key[24];
    // Code 200 gives "key_name_200"; the 9 prefix characters, at most 10 digits and the terminator
    // fit in 24 bytes for any 32-bit code.
    std::snprintf(key, sizeof key, "key_name_%u", code);
    const StringDynA& local = LocaleManager::Instance().GetByKey(key);
    if (!local.IsEmpty()) {
        // Printed through %s so a name containing % is not read as a format; snprintf truncates to
        // size and always terminates.
        std::snprintf(out, size, "%s", local.CStr());
        return;
    }
    const char* name = KeyName(code);
    if (name) {
        std::snprintf(out, size, "%s", name);
    } else {
        // A code without a name prints in hex: 84 gives "Key 54"; codes above 0xFF print more
        // digits.
        std::snprintf(out, size, "Key %02X", code);
    }
}

int KeyboardMenuDirection(const uint8_t* keys) {
    // Earlier entries win: Up and Down held together give MenuUp, and Space, Return and NumEnter
    // all give MenuConfirm.
    for (const MenuKey& k : kMenuKeys)
        if (KeyDown(keys, k.code)) return k.direction;
    return MenuNone;
}

int KeyboardSystemCombo(const uint8_t* keys) {
    // A held Windows key answers before any other combination is looked at.
    if (KeyDown(keys, Dik::LeftWin) || KeyDown(keys, Dik::RightWin)) return ComboWindowsKey;
    const bool ctrl = KeyDown(keys, Dik::LeftCtrl) || KeyDown(keys, Dik::RightCtrl);
    const bool alt = KeyDown(keys, Dik::LeftAlt) || KeyDown(keys, Dik::RightAlt);
    // Each part of a combination owns a bit, so the sum says exactly which are held: Delete 16,
    // either Ctrl 8, F4 4, Tab 2, either Alt 1.
    const int bits = (KeyDown(keys, Dik::Delete) ? 16 : 0) + (ctrl ? 8 : 0) + (KeyDown(keys, Dik::F4) ? 4 : 0) +
                     (KeyDown(keys, Dik::Tab) ? 2 : 0) + (alt ? 1 : 0);
    // Only exact sums match: Alt+Tab is 3, Alt+F4 5, Ctrl+F4 12, Ctrl+Alt+Delete 25; an extra key,
    // as in Ctrl+Alt+Tab (11), gives ComboNone.
    switch (bits) {
        case 3: return ComboAltTab;
        case 5: return ComboAltF4;
        case 12: return ComboCtrlF4;
        case 25: return ComboCtrlAltDelete;
        default: return ComboNone;
    }
}

}  // namespace Orvel
