#include "ControlsMenu.h"

#include <memory>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/input/Input.h"
#include "game/match/MatchTypes.h"
#include "game/profiles/Profiles.h"

namespace GAME {

ControlsMenu::ControlsMenu(Profiles* p) : MenuBase(StateControls, "layout_controls.xml", StateOptions), profiles(p) {
    auto question = std::make_unique<Question>("controls_delete_question", "Delete the profile \"%s\"?", this);
    deleteQuestion = question.get();
    subStates.Register(std::move(question));
}

Profiles& ControlsMenu::List() {
    if (!profiles) profiles = &Profiles::Instance();
    return *profiles;
}

void ControlsMenu::Init() {
    List().Load();
    current = 0;
}

bool ControlsMenu::Enter() {
    madeHere = -1;
    return MenuBase::Enter();
}

void ControlsMenu::Leave() {
    NameTheNewProfile();
    List().Save();
    MenuBase::Leave();
}

void ControlsMenu::NameTheNewProfile() {
    Profile* made = List().Get(madeHere);
    if (made && made->Name().IsEmpty()) {
        const Orvel::StringDynA name(
            List().FreeName(Profile::kAutoNames[Profile::kNewName].stored, static_cast<uint32_t>(madeHere) + 1));
        made->SetName(name.CStr());
    }
    madeHere = -1;
}

void ControlsMenu::Refresh() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    const bool typing = TextFieldLive();
    if (madeHere >= 0 && !typing) NameTheNewProfile();
    Profile* shown = List().Get(current);
    if (!main || !shown) return;
    // A name the program gave is shown in the language of the screen, and
    // typing starts from what is shown; only a change to it renames the
    // profile (the player slots hold the stored name).
    const Orvel::StringDynA stored(shown->Name()), said(shown->ShownName());
    shown->ToLayout(*main, typing);
    if (typing && !stored.Equals(said) && shown->Name().Equals(said)) shown->SetName(stored.CStr());
    if (!typing && !stored.IsEmpty()) SetLayoutText(main, "profile", said.CStr());
    SetLayoutText(main, "unnamed", shown->ShownName().CStr());
    // An action without a binding says so instead of showing nothing.
    const char* unbound = Orvel::LocaleManager::Instance().Translate("%controls_unbound");
    for (const char* action : Profile::kActionNames)
        if (main->GetVariable(action).IsEmpty()) SetLayoutText(main, action, unbound);
}

void ControlsMenu::WrapSelection(int& s) {
    StopEditing();
    if (s < 0) s = ItemCount - 1;
    if (s >= ItemCount) s = 0;
}

bool ControlsMenu::ChangeValue(int item, int step) {
    if (item != ItemProfile) return false;
    // A name being typed belongs to the profile it was started on.
    StopEditing();
    const int count = static_cast<int>(List().Count());
    current += step;
    if (current < 0) current = count - 1;
    if (current >= count) current = 0;
    return true;
}

void ControlsMenu::Answered(bool yes) {
    if (!yes) return;
    if (madeHere == current)
        madeHere = -1;
    else if (madeHere > current)
        --madeHere;
    List().Remove(current);
    if (current >= static_cast<int>(List().Count())) current = static_cast<int>(List().Count()) - 1;
    if (current < 0) current = 0;
}

bool ControlsMenu::Activate(int& s) {
    switch (s) {
        case ItemNew: {
            // Always a new one: the unnamed profile of a new installation
            // is the one in use, not a blank to be renamed.
            NameTheNewProfile();
            const int added = List().AddUnnamed();
            if (added < 0) return false;  // the list is full
            current = added;
            s = ItemProfile;
            Refresh();
            StartEditing(kEditProfile);
            madeHere = added;
            return true;
        }
        case ItemDelete: {
            // Asked first, with the profile's name.
            const Profile* shown = List().Get(current);
            if (!shown) return false;
            Orvel::StringDynA text;
            // The language file's text only when its placeholder is the one "%s".
            text.Format(Orvel::LocaleManager::Instance().FormatText("controls_delete_question", "s",
                                                                    "Delete the profile \"%s\"?"),
                        shown->ShownName().CStr());
            deleteQuestion->SetText(text.CStr());
            subStates.RequestSwitch(Question::kStateId);
            return true;
        }
        case ItemProfile: StartEditing(kEditProfile); return true;
        case ItemBind: {
            // Forced: the six bindings are cleared and asked for one after the other.
            Orvel::Input* input = dynamic_cast<Orvel::Input*>(manager->Input());
            const Profile* shown = List().Get(current);
            if (input && shown) input->StartAutoConfig(shown->Index(), 1, true, shown->ShownName().CStr());
            return true;
        }
        case ItemBack: manager->SwitchState(StateOptions); return true;
        default: return false;
    }
}

}  // namespace GAME
