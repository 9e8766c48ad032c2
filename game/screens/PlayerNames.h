#pragma once
// The name every screen shows for the player of a slot: the player
// selection and the colour selection, the match's top bar and name tags, the
// result lines and the victory screen, on every machine of a network game.
//
// - A computer player is "AI" with its slot's number ("AI 4" in slot 4), so
//   that several computers can be told apart.
// - A person of a local match is called by their profile ("Profile 2" while
//   it has no name, as on the controls screen).
// - A person of a network game is called by the nick their machine joined
//   with; a machine that steers several slots adds the profile to tell them
//   apart ("Ann: Keys 2"). Where this machine does not know the nick (a
//   classic host sends no ids with its lobby list), the profile's own name,
//   and without one "Player N".
#include <cstdint>

#include "engine/core/TString.h"

namespace GAME {

class NetworkGame;

// What decides a slot's name.
struct PlayerNameFacts {
    int32_t mode = 0;  // PlayerMode
    int slot = 0;      // 0..9
    bool network = false;
    // The owner's nick (network; null or empty: not known).
    const char* nick = nullptr;
    // The profile's own name (empty: not named) and its index in its
    // owner's list of profiles.
    const char* profileName = nullptr;
    int profileIndex = 0;
    // Network: the slots the same machine steers (this one included).
    int ownerSlots = 1;
};

// The formats, in the player's language (FromLocale) or English (the defaults).
struct PlayerNameTexts {
    const char* computer = "AI %u";             // the slot's number from 1
    const char* slot = "Player %u";             // the slot's number from 1
    const char* unnamedProfile = "Profile %u";  // the profile's number from 1
    const char* nickAndProfile = "%s: %s";      // the nick, the profile

    static PlayerNameTexts FromLocale();
};

// The name shown for the slot ("" for a slot that does not take part).
void ShownPlayerName(const PlayerNameFacts& facts, const PlayerNameTexts& texts, Orvel::StringDynA& out);

// The name shown for a slot of the session ("" for a free one).
void NetworkSlotName(const NetworkGame& session, int slot, const PlayerNameTexts& texts, Orvel::StringDynA& out);

}  // namespace GAME
