#pragma once
// The controls screen: the players' profiles are added (always a new one:
// the one in use is never taken over), renamed (in place), deleted, browsed
// and rebound with the guided binding. The list is loaded on
// the program's first frame and saved whenever the screen is left.
#include "MenuBase.h"
#include "Question.h"

namespace GAME {

class Profiles;

class ControlsMenu : public MenuBase, public Question::Listener {
public:
    enum Item : int {
        ItemNew = 0,
        ItemDelete = 1,
        ItemProfile = 2,
        ItemBind = 3,
        ItemBack = 4,
        ItemCount = 5,
    };
    static constexpr const char* kEditProfile = "edit_profile";

    // The list is the program's one (Profiles::Instance) unless a test passes its own.
    explicit ControlsMenu(Profiles* profiles = nullptr);

    void Init() override;
    bool Enter() override;
    void Leave() override;
    void Refresh() override;
    void WrapSelection(int& selection) override;
    bool ChangeValue(int item, int step) override;
    bool Activate(int& selection) override;
    // The answer to "delete the profile?".
    void Answered(bool yes) override;

    // The index of the profile shown.
    int Current() const { return current; }

private:
    Profiles& List();
    // The profile "New profile" made on this visit gets the name it is shown
    // with ("Profile <n>") when its typing ends without one: two unnamed
    // profiles could not be told apart by the player slots, which hold names.
    void NameTheNewProfile();

    Profiles* profiles;
    int current = 0;
    int madeHere = -1;                   // the profile "New profile" made, while its name is typed
    Question* deleteQuestion = nullptr;  // owned by the sub-state level
};

}  // namespace GAME
