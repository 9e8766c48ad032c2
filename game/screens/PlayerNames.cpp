/*
 * Builds the name a screen shows for a player slot. FromLocale reads the formats from the locale,
 * keeping the English defaults as fallbacks. ShownPlayerName chooses a computer, local or network
 * name from a PlayerNameFacts. NetworkSlotName gathers those facts from a session slot, including
 * how many slots the same owner steers.
 */
#include "PlayerNames.h"

#include <cstring>

#include "engine/core/Locale.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"

namespace GAME {

PlayerNameTexts PlayerNameTexts::FromLocale() {
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    PlayerNameTexts t;
    t.computer = locale.FormatText("player_select_ai", "u", t.computer);
    t.slot = locale.FormatText("player_select_slot", "u", t.slot);
    t.unnamedProfile = locale.FormatText("controls_unnamed", "u", t.unnamedProfile);
    t.nickAndProfile = locale.FormatText("player_select_nick_profile", "ss", t.nickAndProfile);
    return t;
}

void ShownPlayerName(const PlayerNameFacts& f, const PlayerNameTexts& texts, Orvel::StringDynA& out) {
    out.Clear();
    // Slots count from 0 but are shown from 1, so slot 3 is called "AI 4".
    const unsigned number = static_cast<unsigned>(f.slot + 1);
    if (f.mode == static_cast<int32_t>(PlayerMode::Computer)) {
        out.Format(texts.computer, number);
        return;
    }
    // Any mode but Computer or Human leaves out empty.
    if (f.mode != static_cast<int32_t>(PlayerMode::Human)) return;
    const char* nick = f.nick ? f.nick : "";
    const char* own = f.profileName ? f.profileName : "";
    Orvel::StringDynA profile;
    if (*own)
        profile.Set(own);
    else
        profile.Format(texts.unnamedProfile, static_cast<unsigned>(f.profileIndex + 1));
    if (!f.network) {
        out = profile;
    } else if (!*nick) {
        // A profile number means nothing on another machine.
        if (*own)
            out.Set(own);
        else
            out.Format(texts.slot, number);
    } else if (f.ownerSlots <= 1 || std::strcmp(profile.CStr(), nick) == 0) {
        out.Set(nick);
    } else {
        out.Format(texts.nickAndProfile, nick, profile.CStr());
    }
}

void NetworkSlotName(const NetworkGame& session, int slot, const PlayerNameTexts& texts, Orvel::StringDynA& out) {
    const NetworkGame_ColorAssignment& s = session.Slot(slot);
    if (s.IsFree()) {
        out.Clear();
        return;
    }
    PlayerNameFacts f;
    f.mode = static_cast<int32_t>(PlayerMode::Human);
    f.slot = slot;
    f.network = true;
    // A null nick counts as unknown and falls back to the profile's name or "Player N".
    const Orvel::StringDynA* nick = session.PeerNick(s.owner);
    f.nick = nick ? nick->CStr() : nullptr;
    f.profileName = s.name.CStr();
    f.profileIndex = s.profile;
    f.ownerSlots = 0;
    // The count includes this slot, so ownerSlots is at least 1.
    for (int i = 0; i < NetworkGame::kSlots; ++i) f.ownerSlots += session.Slot(i).owner == s.owner ? 1 : 0;
    ShownPlayerName(f, texts, out);
}

}  // namespace GAME
