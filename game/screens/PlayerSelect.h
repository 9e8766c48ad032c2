#pragma once
// The player selection: which of the ten slots take part and who steers each
// one — nobody, the computer, or a person through one of the local control
// profiles. A person claims the highlighted slot by pressing a button of
// their own controls (and gives up any other slot they held); Left and Right
// step a slot through Off, Computer, every profile, Off. A controller no
// profile uses claims the slot with any of its buttons: it gets a new profile
// "Pad <n>" of its own (stick and d-pad, A and B), kept with the others.
//
// Items 0..9 are the slots, 10 turns the computer players on or off, 11 turns
// every slot off, 12 goes back to the menu, 13 starts (with two taking part).
// The layout reads "index", "name1".."name10" (the slot's profile, "AI 4" in the
// current language, or empty), "mode1".."mode10" (0 off, 1 computer, 2
// person), "team1".."team10" (the team of a slot taking part, as text, while
// team mode is on), "team_mode", "taking_part" and "start_blocked" (1 while
// Start is highlighted with fewer than two taking part).
#include <cstdint>

#include "MenuBase.h"
#include "engine/core/Array.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class Profile;
class Profiles;

class PlayerSelect : public MenuBase {
public:
    static constexpr int kSlots = 10;
    static constexpr int kItemComputers = 10;
    static constexpr int kItemAllOff = 11;
    static constexpr int kItemBack = 12;
    static constexpr int kItemStart = 13;
    static constexpr int kItemCount = 14;

    // Registers "player_<n>_mode" and "player_<n>_profile" for the ten slots.
    PlayerSelect();

    bool CanSwitchTo(int target) override;
    void Update() override;

    void WrapSelection(int& selection) override;
    bool ChangeValue(int item, int step) override;
    bool Activate(int& selection) override;
    void Refresh() override;

    // The list whose presses claim slots (the process-wide one unless set).
    void SetProfiles(Profiles* list) { profiles = list; }
    Profiles& ProfileList();

    // A slot's setting, read and written through the settings store.
    PlayerMode SlotMode(int slot) const;
    const Orvel::StringDynA& SlotProfile(int slot) const;
    void SetSlot(int slot, PlayerMode mode, const char* profileName);
    // How many slots are not Off.
    int TakingPart() const;

private:
    // The highlighted slot goes to the person who pressed a button this frame.
    void ClaimByPress();

    Profiles* profiles = nullptr;
    Orvel::Array<Profile*> pressedProfiles;
};

}  // namespace GAME
