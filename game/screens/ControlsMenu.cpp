#include "ControlsMenu.h"

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/input/Input.h"
#include "game/match/MatchTypes.h"
#include "game/profiles/Profiles.h"

namespace GAME {

ControlsMenu::ControlsMenu(Profiles* p) : MenuBase(StateControls, "layout_controls.xml", StateOptions), profiles(p) {
    deleteQuestion = new Question("controls_delete_question", "Delete the profile \"%s\"?", this);
    subStates.Register(deleteQuestion);
}

Profiles& ControlsMenu::List() {
    if (!profiles) profiles = &Profiles::Instance();
    return *profiles;
}

void ControlsMenu::Init() {
    List().Load();
    current = 0;
}

void ControlsMenu::Leave() {
    List().Save();
    MenuBase::Leave();
}

void ControlsMenu::Refresh() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    Profile* shown = List().Get(current);
    if (!main || !shown) return;
    shown->ToLayout(*main, TextFieldLive());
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
    List().Remove(current);
    if (current >= static_cast<int>(List().Count())) current = static_cast<int>(List().Count()) - 1;
    if (current < 0) current = 0;
}

bool ControlsMenu::Activate(int& s) {
    switch (s) {
        case ItemNew: {
            // An unnamed profile is shown again rather than a second one made.
            const int added = List().FindOrAddUnnamed();
            if (added < 0) return false;  // the list is full
            current = added;
            s = ItemProfile;
            Refresh();
            StartEditing(kEditProfile);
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
