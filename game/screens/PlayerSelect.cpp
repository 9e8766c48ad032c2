#include "PlayerSelect.h"

#include <cstdio>
#include <cstdlib>

#include "PlayerNames.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Settings.h"
#include "game/profiles/Profiles.h"

namespace GAME {

namespace {

const char* SlotKey(char (&buffer)[32], int slot, const char* what) {
    std::snprintf(buffer, sizeof buffer, "player_%u_%s", static_cast<unsigned>(slot), what);
    return buffer;
}

int ProfilePosition(const Profiles& list, const Profile* p) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list.Get(static_cast<int>(i)) == p) return static_cast<int>(i);
    return -1;
}

}  // namespace

PlayerSelect::PlayerSelect() : MenuBase(StatePlayerSelect, "layout_player_select.xml", StateMenu) {
    char key[32];
    for (int n = 0; n < kSlots; ++n) {
        // Empty defaults: on a first start every slot is off and names no profile.
        settings->Register(SlotKey(key, n, "mode"), "", true);
        settings->Register(SlotKey(key, n, "profile"), "", true);
    }
}

Profiles& PlayerSelect::ProfileList() { return profiles ? *profiles : Profiles::Instance(); }

PlayerMode PlayerSelect::SlotMode(int slot) const {
    char key[32];
    const long m = std::strtol(settings->Get(SlotKey(key, slot, "mode")).CStr(), nullptr, 10);
    // Anything but the three modes (an edited settings file) counts as off.
    if (m < static_cast<long>(PlayerMode::Off) || m > static_cast<long>(PlayerMode::Human)) return PlayerMode::Off;
    return static_cast<PlayerMode>(m);
}

const Orvel::StringDynA& PlayerSelect::SlotProfile(int slot) const {
    char key[32];
    return settings->Get(SlotKey(key, slot, "profile"));
}

void PlayerSelect::SetSlot(int slot, PlayerMode mode, const char* profileName) {
    if (slot < 0 || slot >= kSlots) return;
    char key[32];
    if (profileName) settings->Set(SlotKey(key, slot, "profile"), profileName);
    settings->SetInt(SlotKey(key, slot, "mode"), static_cast<int>(mode));
}

int PlayerSelect::TakingPart() const {
    int n = 0;
    for (int s = 0; s < kSlots; ++s) n += SlotMode(s) != PlayerMode::Off;
    return n;
}

bool PlayerSelect::CanSwitchTo(int target) {
    // The music goes on into the level selection and stops on the way back.
    if (target == StateMenu)
        flags &= ~static_cast<uint32_t>(Orvel::StateKeepMedia);
    else
        flags |= Orvel::StateKeepMedia;
    return true;
}

void PlayerSelect::WrapSelection(int& s) {
    if (s < 0) s = kItemCount - 1;
    if (s >= kItemCount) s = 0;
}

bool PlayerSelect::ChangeValue(int item, int step) {
    if (item == kItemComputers) return false;
    if (item >= kItemAllOff && item < kItemCount) return true;
    if (item < 0 || item >= kSlots) return false;
    Profiles& list = ProfileList();
    const PlayerMode mode = SlotMode(item);
    if (mode == PlayerMode::Human) {
        Profile* own = list.FindByName(SlotProfile(item).CStr());
        const int e = ProfilePosition(list, own);
        if (!own || e < 0) {
            SetSlot(item, PlayerMode::Off, nullptr);
        } else if (step < 0 && e == 0) {
            SetSlot(item, PlayerMode::Computer, nullptr);
        } else if (step > 0 && e == static_cast<int>(list.Count()) - 1) {
            SetSlot(item, PlayerMode::Off, nullptr);
        } else {
            Profile* next = list.Get(e + (step < 0 ? -1 : 1));
            SetSlot(item, PlayerMode::Human, next ? next->Name().CStr() : nullptr);
        }
        return true;
    }
    int m = static_cast<int>(mode) + (step < 0 ? -1 : 1);
    if (m < 0) m = 2;
    if (m > 2) m = 0;
    if (m == static_cast<int>(PlayerMode::Human)) {
        Profile* p = list.Count() ? list.Get(step < 0 ? static_cast<int>(list.Count()) - 1 : 0) : nullptr;
        if (!p) {
            // Without any profile there is nobody to hand the slot to: skip past it.
            m = step < 0 ? static_cast<int>(PlayerMode::Computer) : static_cast<int>(PlayerMode::Off);
        } else {
            SetSlot(item, PlayerMode::Human, p->Name().CStr());
            return true;
        }
    }
    SetSlot(item, static_cast<PlayerMode>(m), nullptr);
    return true;
}

bool PlayerSelect::Activate(int& s) {
    switch (s) {
        case kItemComputers: {
            bool anyComputer = false;
            for (int n = 0; n < kSlots; ++n) anyComputer = anyComputer || SlotMode(n) == PlayerMode::Computer;
            for (int n = 0; n < kSlots; ++n)
                if (SlotMode(n) != PlayerMode::Human)
                    SetSlot(n, anyComputer ? PlayerMode::Off : PlayerMode::Computer, nullptr);
            return true;
        }
        case kItemAllOff:
            for (int n = 0; n < kSlots; ++n) SetSlot(n, PlayerMode::Off, nullptr);
            return true;
        case kItemBack: manager->SwitchState(StateMenu); return true;
        case kItemStart:
            // Fewer than two: only the sound says the press was heard.
            if (TakingPart() >= 2) manager->SwitchState(StateLevelSelect);
            return true;
        default: return false;
    }
}

void PlayerSelect::Refresh() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    Profiles& list = ProfileList();
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    const PlayerNameTexts names = PlayerNameTexts::FromLocale();
    const bool teams = settings->Get("team_mode").ToBool();
    const char* teamFormat = locale.FormatText("player_select_team", "u", "Team %u");
    char var[16];
    for (int n = 0; n < kSlots; ++n) {
        const PlayerMode mode = SlotMode(n);
        const char* shown = "";
        if (mode == PlayerMode::Computer) {
            PlayerNameFacts facts;
            facts.mode = static_cast<int32_t>(mode);
            facts.slot = n;
            ShownPlayerName(facts, names, text);
            shown = text.CStr();
        } else if (mode == PlayerMode::Human) {
            const Orvel::StringDynA& name = SlotProfile(n);
            const Profile* holder = list.FindByName(name.CStr());
            // A profile nobody has named yet is called as on the controls screen.
            text = holder ? holder->ShownName() : name;
            shown = text.CStr();
            // The profile was deleted or renamed: the slot is free from the next frame on.
            if (!holder) SetSlot(n, PlayerMode::Off, nullptr);
        }
        std::snprintf(var, sizeof var, "name%u", static_cast<unsigned>(n + 1));
        SetLayoutText(main, var, shown);
        std::snprintf(var, sizeof var, "mode%u", static_cast<unsigned>(n + 1));
        SetLayoutNumber(main, var, static_cast<int>(mode));
        // Slot n plays for team n & 1 (shown from 1) when team mode is on.
        text.Clear();
        if (teams && mode != PlayerMode::Off) text.Format(teamFormat, static_cast<unsigned>((n & 1) + 1));
        std::snprintf(var, sizeof var, "team%u", static_cast<unsigned>(n + 1));
        SetLayoutText(main, var, text.CStr());
    }
    SetLayoutNumber(main, "team_mode", teams ? 1 : 0);
    SetLayoutNumber(main, "taking_part", TakingPart());
    // The layout says why Start does nothing while it is highlighted.
    SetLayoutNumber(main, "start_blocked", selection == kItemStart && TakingPart() < 2 ? 1 : 0);
}

void PlayerSelect::Update() {
    MenuBase::Update();
    ClaimByPress();
}

void PlayerSelect::ClaimByPress() {
    const int slot = selection;
    if (slot < 0 || slot >= kSlots) return;
    Profiles& list = ProfileList();
    pressedProfiles.Clear();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        Profile* p = list.Get(static_cast<int>(i));
        if (p && (p->ReadInput().bits & (InputPrimary | InputSecondary))) pressedProfiles.Add(p);
    }
    // A pad nobody has set up yet gets a profile of its own with its first
    // press; the new profiles come last in the list, as they press here.
    Profile* adopted[Profiles::kMaxAdoptedPerFrame];
    // Stored in English; each screen says the name in the language it shows (Profile::Shown).
    const char* padName = Profile::kAutoNames[Profile::kPadName].stored;
    const uint32_t newPads = list.AdoptNewControllers(padName, adopted, Profiles::kMaxAdoptedPerFrame);
    for (uint32_t i = 0; i < newPads; ++i) pressedProfiles.Add(adopted[i]);
    // So does the fire key of a block of default keys nobody uses: a second
    // person on the keyboard needs no trip to the controls screen.
    const char* keysName = Profile::kAutoNames[Profile::kKeysName].stored;
    const uint32_t newBlocks = list.AdoptKeyBlocks(keysName, adopted, Profiles::kMaxAdoptedPerFrame);
    for (uint32_t i = 0; i < newBlocks; ++i) pressedProfiles.Add(adopted[i]);
    if (pressedProfiles.Count() == 0) return;
    // Of several people pressing at once, one who does not hold the slot yet takes it.
    Profile* chosen = pressedProfiles[0];
    const bool humanSlot = SlotMode(slot) == PlayerMode::Human;
    if (humanSlot && pressedProfiles.Count() > 1)
        for (Profile* p : pressedProfiles)
            if (p->Name().Compare(SlotProfile(slot)) != 0) {
                chosen = p;
                break;
            }
    bool changed = false;
    for (int n = 0; n < kSlots; ++n) {
        if (n == slot && SlotMode(n) != PlayerMode::Human) {
            SetSlot(n, PlayerMode::Human, nullptr);
            changed = true;
        }
        if (SlotMode(n) != PlayerMode::Human) continue;
        const Orvel::StringDynA& held = SlotProfile(n);
        if (n != slot) {
            // A person gives up any other slot they held.
            for (Profile* p : pressedProfiles)
                if (p->Name().Compare(held) == 0) {
                    SetSlot(n, PlayerMode::Off, nullptr);
                    break;
                }
        } else if (held.Compare(chosen->Name()) != 0) {
            SetSlot(n, PlayerMode::Human, chosen->Name().CStr());
            changed = true;
        }
    }
    if (changed) PlaySound(kExitSound);
}

}  // namespace GAME
