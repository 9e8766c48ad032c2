#pragma once
// The common base of every list menu: the selection moves with Up and Down
// (each menu wraps it), Left and Right change the selected item's value,
// Confirm activates it, and the layout's "index" follows the selection.
// "menu_move" sounds when the highlight moves, "menu_exit" when something
// happened and when the screen goes back.
#include <cstdint>

#include "BaseState.h"

namespace Orvel {
class Layout_Scene;
}

namespace GAME {

class MenuBase : public BaseState {
public:
    static constexpr const char* kMoveSound = "menu_move";
    static constexpr const char* kExitSound = "menu_exit";

    MenuBase(uint32_t id, const char* mainLayoutFile, int backStateId);

    bool Enter() override;
    void Update() override;
    void GoBack() override;

    // Brings a selection that ran past either end back into range.
    virtual void WrapSelection(int& selection) = 0;
    // Changes the value shown in an item by -1 or +1; true when something happened.
    virtual bool ChangeValue(int item, int step);
    // The item was confirmed; true when something happened.
    virtual bool Activate(int& selection) = 0;
    // The number written into the layout's "index".
    virtual int DisplayIndex(int item) { return item; }
    // Writes the screen's current values into the main layout; every update.
    virtual void Refresh() {}

    // Text editing in the main layout's running section (a name, an address).
    // Starting gives the edited item the layout's focus as well, so that the
    // layout's own handling of Confirm keeps it; false when the layout has no
    // running section or no editable placed item of that name.
    bool StartEditing(const char* placedName);
    void StopEditing();
    bool IsEditing() const;
    // Editing now, or the layout was editing when it took the last frame's
    // typing: the characters typed together with the Return that ended the
    // editing still belong to the text.
    bool TextFieldLive() const { return editedInLastUpdate || IsEditing(); }

    int Selection() const { return selection; }
    int PreviousSelection() const { return previousSelection; }
    void SetSelection(int s) { selection = s; }

protected:
    Orvel::Layout_Scene* MainScene() const;

    // Not reset on entering: a menu shows the item it was left on.
    int selection = 0;
    int previousSelection = 0;
    bool editedInLastUpdate = false;
};

}  // namespace GAME
