// The name every screen shows for a slot's player: computers numbered by
// their slot, local people by their profile, network players by the nick
// their machine joined with (with the profile when a machine steers more
// than one slot), and what is left when the nick is not known.
#include <gtest/gtest.h>

#include <string>

#include "game/match/MatchTypes.h"
#include "game/screens/PlayerNames.h"

namespace {

// The modes as the int32_t the case tables store, so each row can name a mode without a cast.
constexpr int32_t kOff = static_cast<int32_t>(GAME::PlayerMode::Off);
constexpr int32_t kComputer = static_cast<int32_t>(GAME::PlayerMode::Computer);
constexpr int32_t kHuman = static_cast<int32_t>(GAME::PlayerMode::Human);

// Each row gives the facts of one slot and the exact text expected with the default texts; slots
// are shown counted from one, so the computer in slot 3 reads "AI 4".
TEST(PlayerNames, ShownNameRule) {
    // clang-format off
    const struct {
        const char* what;
        int32_t mode;
        int slot;
        bool network;
        // Both nullptr and an empty string count as an unknown nick: the row with "" and no
        // profile name falls back to "Player 7" for slot 6.
        const char* nick;
        const char* profile;
        // Zero-based, shown from one: an unnamed profile at index 2 reads "Profile 3".
        int profileIndex;
        // How many slots the player's machine steers; at 2 on a network match the profile is added
        // after the nick, as "Bob: Keys 2", unless the profile's name is the nick itself.
        int ownerSlots;
        const char* shown;
    } cases[] = {
        {"a slot that does not play",            kOff,      2, false, nullptr, "Ann",  0, 1, ""},
        {"a computer, numbered by its slot",     kComputer, 3, false, nullptr, "",     0, 1, "AI 4"},
        {"the computer of the first slot",       kComputer, 0, false, nullptr, "",     0, 1, "AI 1"},
        {"a local person by their profile",      kHuman,    0, false, nullptr, "Ann",  0, 1, "Ann"},
        {"a local profile without a name",       kHuman,    4, false, nullptr, "",     2, 1, "Profile 3"},
        {"a local match has no nicks",           kHuman,    0, false, "Hoster", "Ann", 0, 1, "Ann"},
        {"a network player by their nick",       kHuman,    1, true,  "Bob",   "",     0, 1, "Bob"},
        {"the nick before the profile's name",   kHuman,    1, true,  "Bob",   "Keys", 0, 1, "Bob"},
        {"one machine, two slots: the profile",  kHuman,    2, true,  "Bob",   "Keys 2", 1, 2, "Bob: Keys 2"},
        {"two slots, an unnamed profile",        kHuman,    5, true,  "Bob",   "",     0, 2, "Bob: Profile 1"},
        {"two slots, the profile is the nick",   kHuman,    2, true,  "Bob",   "Bob",  0, 2, "Bob"},
        {"nick unknown: the profile's name",     kHuman,    6, true,  nullptr, "Cid",  0, 1, "Cid"},
        {"nick unknown and empty profile name",  kHuman,    6, true,  "",      "",     3, 1, "Player 7"},
        {"nick unknown, never a profile number", kHuman,    2, true,  nullptr, nullptr, 0, 2, "Player 3"},
    };
    // clang-format on
    const GAME::PlayerNameTexts english;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GAME::PlayerNameFacts f;
        f.mode = c.mode;
        f.slot = c.slot;
        f.network = c.network;
        f.nick = c.nick;
        f.profileName = c.profile;
        f.profileIndex = c.profileIndex;
        f.ownerSlots = c.ownerSlots;
        // The output starts with text in it, so the row expecting "" proves the old contents are
        // replaced, not appended to.
        Orvel::StringDynA out("left over");
        GAME::ShownPlayerName(f, english, out);
        EXPECT_EQ(std::string(out.CStr()), c.shown);
    }
}

// Every format is swapped, so each expected text can only come from the texts passed in; slot 4
// shows as 5, profile index 1 as 2.
TEST(PlayerNames, TheFormatsOfTheLanguageAreUsed) {
    GAME::PlayerNameTexts german;
    german.computer = "KI %u";
    german.slot = "Spieler %u";
    german.unnamedProfile = "Profil %u";
    german.nickAndProfile = "%s / %s";
    const struct {
        int32_t mode;
        bool network;
        const char* nick;
        int ownerSlots;
        const char* shown;
    } cases[] = {
        {kComputer, false, nullptr, 1, "KI 5"},
        {kHuman, false, nullptr, 1, "Profil 2"},
        {kHuman, true, nullptr, 1, "Spieler 5"},
        {kHuman, true, "Bob", 2, "Bob / Profil 2"},
    };
    for (const auto& c : cases) {
        GAME::PlayerNameFacts f;
        f.mode = c.mode;
        f.slot = 4;
        f.network = c.network;
        f.nick = c.nick;
        // An empty profile name forces the unnamed-profile or slot format in every row.
        f.profileName = "";
        f.profileIndex = 1;
        f.ownerSlots = c.ownerSlots;
        Orvel::StringDynA out;
        GAME::ShownPlayerName(f, german, out);
        EXPECT_EQ(std::string(out.CStr()), c.shown);
    }
}

}  // namespace
