// The stored text of a binding and the names shown for keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Locale.h"
#include "engine/core/TString.h"
#include "engine/input/InputBinding.h"
#include "engine/input/KeyTable.h"

using Orvel::InputBinding;

// Each case goes from text to binding and back: Parse must fill the fields, Format must rebuild
// the very same text, and parsing that output must give an equal binding.
TEST(BindingText, StoredTextLoadsAsTheSameBinding) {
    struct Case {
        const char* text;
        uint32_t code, source, deviceId;
        const char* name;
    };
    // The text is code, source, deviceId, a fourth number and the name, joined by '-'; 2147483648
    // and 3735928559 check that codes and ids above INT32_MAX are read whole.
    const Case cases[] = {
        {"203-0-0-0-Left", 203, 0, 0, "Left"},
        {"29-0-0-0-Left Ctrl", 29, 0, 0, "Left Ctrl"},
        {"1-1-3735928559-0-Joy 1 Up", 1, 1, 3735928559u, "Joy 1 Up"},
        {"8-1-7-0-Joy 2 Right", 8, 1, 7, "Joy 2 Right"},
        {"2147483648-2-12-0-Joy 1 Btn. 32", 2147483648u, 2, 12, "Joy 1 Btn. 32"},
        // Names may hold the separator; only four numbers are read.
        {"12-0-0-0- -", 12, 0, 0, " -"},
        {"200-0-0-0-", 200, 0, 0, ""},
        {"84-0-0-0-Key 54", 84, 0, 0, "Key 54"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InputBinding b;
        ASSERT_TRUE(b.Parse(c.text));
        EXPECT_EQ(b.code, c.code);
        EXPECT_EQ(b.source, c.source);
        EXPECT_EQ(b.deviceId, c.deviceId);
        EXPECT_STREQ(b.name, c.name);
        Orvel::StringDynA text;
        b.Format(text);
        // An empty name still writes its separator, so "200-0-0-0-" comes back with the trailing
        // '-'.
        EXPECT_STREQ(text.CStr(), c.text);
        InputBinding again;
        ASSERT_TRUE(again.Parse(text.CStr()));
        // Equality is checked after a second Parse, so every field that == compares must survive
        // Format unchanged.
        EXPECT_TRUE(again == b);
    }
}

// Each text is tried on a binding that already holds key 200; a failed Parse must clear it rather
// than keep the old key or half-read fields.
TEST(BindingText, DamagedTextLeavesTheActionUnbound) {
    // Some texts fail by shape (too few numbers, no name part, a sign, a space, hex, more than 32
    // bits), others by meaning: a key code with no table entry, a key with a device, a nonzero
    // fourth number, source 3, or a joystick code such as 3, 6 or 16 that does not name exactly
    // one direction or button.
    const char* const bad[] = {
        "",
        "Left",
        "203",
        "203-0-0-Left",     // three numbers
        "203-0-0-0",        // no name part
        "-203-0-0-0-Left",  // negative
        "203 -0-0-0-Left",  // stray space
        "0x1F-0-0-0-x",
        "99999999999-0-0-0-Left",  // past 32 bits
        "4294967296-2-0-0-x",
        "256-0-0-0-Key 100",       // no such scancode
        "0-0-0-0-Nothing",         // no key at all
        "203-0-5-0-Left",          // a key carries no device
        "203-0-0-9-Left",          // the fourth number is always 0
        "203-3-0-0-Left",          // unknown source
        "3-1-0-0-Joy 1 Up+Down",   // two directions
        "16-1-0-0-Joy 1 ?",        // not a direction
        "0-2-0-0-Joy 1 Btn. 0",    // no button
        "6-2-0-0-Joy 1 Btn. 2+3",  // two buttons
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        InputBinding b;
        b.SetKey(200);
        EXPECT_FALSE(b.Parse(text));
        EXPECT_TRUE(b.IsEmpty());
    }
    InputBinding b;
    // A null pointer is refused and leaves the binding empty, like any bad text.
    EXPECT_FALSE(b.Parse(nullptr));
    EXPECT_TRUE(b.IsEmpty());
}

TEST(BindingText, LongNamesAreCutAndEmptyBindingsHaveNoText) {
    InputBinding b;
    const std::string longName(100, 'x');
    ASSERT_TRUE(b.Parse(("57-0-0-0-" + longName).c_str()));
    // kNameSize counts the terminator, so of the 100 'x' characters only kNameSize - 1 are kept.
    EXPECT_EQ(std::strlen(b.name), InputBinding::kNameSize - 1);
    Orvel::StringDynA text("stale");
    // Formatting a default binding must empty the target string, not append to the "stale" text
    // already there.
    InputBinding().Format(text);
    EXPECT_TRUE(text.IsEmpty());
}

// The operators compare code, source and deviceId: the same key with and without a name is equal,
// while the same joystick direction on device 7 and device 8 differs.
TEST(BindingText, EqualityIgnoresTheName) {
    InputBinding a, b;
    ASSERT_TRUE(a.Parse("203-0-0-0-Left"));
    ASSERT_TRUE(b.Parse("203-0-0-0-"));
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(b.Parse("205-0-0-0-Left"));
    EXPECT_TRUE(a != b);
    ASSERT_TRUE(a.Parse("1-1-7-0-Joy 1 Up"));
    ASSERT_TRUE(b.Parse("1-1-8-0-Joy 1 Up"));
    EXPECT_TRUE(a != b) << "another controller";
}

TEST(KeyNames, TableAndUnnamedCodes) {
    int named = 0;
    // Counts the codes 0 to 255 that have a table name; 145 fixes the table's size, so adding or
    // removing an entry fails here.
    for (uint32_t code = 0; code < 256; ++code) named += Orvel::KeyName(code) != nullptr;
    EXPECT_EQ(named, 145);
    struct Case {
        uint32_t code;
        const char* shown;
    };
    // Codes with no table name are shown as "Key " and two uppercase hex digits: 84 is 0x54,
    // giving "Key 54", and 0 gives "Key 00".
    const Case cases[] = {
        {1, "Esc"},     {12, " -"},     {43, " \\"},     {29, "Left Ctrl"},
        {197, "Pause"}, {200, "Up"},    {203, "Left"},   {237, "Media Select"},
        {0, "Key 00"},  {84, "Key 54"}, {255, "Key FF"}, {156, "Num Enter"},
        {67, "F9"},
    };
    for (const Case& c : cases) {
        char out[32];
        Orvel::KeyDisplayName(c.code, out, sizeof(out));
        EXPECT_STREQ(out, c.shown) << c.code;
    }
    EXPECT_EQ(Orvel::KeyName(256), nullptr);
    // A default binding has no name of its own: the key's name is shown.
    InputBinding b;
    b.SetKey(42);
    char shown[InputBinding::kNameSize];
    // The binding stores no name, so DisplayName falls back to the table name for key 42.
    b.DisplayName(shown);
    EXPECT_STREQ(shown, "Left Shift");
    // The language file names keys in the player's language, also those
    // whose binding kept the name of the language they were learned in.
    Orvel::LocaleManager::Instance().Set(Orvel::HashName("key_name_42"), "Umschalt links");
    b.DisplayName(shown);
    EXPECT_STREQ(shown, "Umschalt links");
    std::snprintf(b.name, sizeof b.name, "%s", "Left Shift");
    b.DisplayName(shown);
    EXPECT_STREQ(shown, "Umschalt links");
    // Removing the entry brings back the fallback and leaves the shared LocaleManager instance as
    // other tests expect it.
    Orvel::LocaleManager::Instance().Remove(Orvel::HashName("key_name_42"));
    b.DisplayName(shown);
    EXPECT_STREQ(shown, "Left Shift");
}

TEST(KeyNames, MenuDirectionsAndSystemCombos) {
    namespace Dik = Orvel::Dik;
    struct Case {
        std::vector<uint8_t> down;
        int direction;
    };
    // When several keys match, the function's own order decides: Up before Down, Left before
    // Right, Escape before Confirm.
    const Case directions[] = {
        {{}, Orvel::MenuNone},
        {{Dik::Up}, Orvel::MenuUp},
        {{Dik::Down, Dik::Up}, Orvel::MenuUp},  // the table's order decides
        {{Dik::Right, Dik::Left}, Orvel::MenuLeft},
        {{Dik::Space}, Orvel::MenuConfirm},
        {{Dik::Return}, Orvel::MenuConfirm},
        {{Dik::NumEnter}, Orvel::MenuConfirm},
        {{Dik::Backspace}, Orvel::MenuBack},
        {{Dik::Delete}, Orvel::MenuBack},
        {{Dik::Escape}, Orvel::MenuEscape},
        {{Dik::Escape, Dik::Return}, Orvel::MenuEscape},
        {{Dik::A}, Orvel::MenuNone},
    };
    for (const Case& c : directions) {
        uint8_t keys[256] = {};
        // 0x80 marks a key as held, the same value FakeDevices::Press writes.
        for (uint8_t k : c.down) keys[k] = 0x80;
        EXPECT_EQ(Orvel::KeyboardMenuDirection(keys), c.direction) << c.direction;
    }
    // The direction field holds the expected combo here; the Windows key wins over Alt+Tab, and
    // Alt held with both Tab and F4 gives ComboNone.
    const Case combos[] = {
        {{Dik::LeftAlt, Dik::Tab}, Orvel::ComboAltTab},
        {{Dik::RightAlt, Dik::F4}, Orvel::ComboAltF4},
        {{Dik::RightCtrl, Dik::F4}, Orvel::ComboCtrlF4},
        {{Dik::LeftCtrl, Dik::LeftAlt, Dik::Delete}, Orvel::ComboCtrlAltDelete},
        {{Dik::LeftAlt, Dik::Tab, Dik::LeftWin}, Orvel::ComboWindowsKey},
        {{Dik::RightWin}, Orvel::ComboWindowsKey},
        {{Dik::LeftAlt, Dik::Tab, Dik::F4}, Orvel::ComboNone},
        {{Dik::Tab}, Orvel::ComboNone},
        {{}, Orvel::ComboNone},
    };
    for (const Case& c : combos) {
        uint8_t keys[256] = {};
        for (uint8_t k : c.down) keys[k] = 0x80;
        EXPECT_EQ(Orvel::KeyboardSystemCombo(keys), c.direction) << c.direction;
    }
}
