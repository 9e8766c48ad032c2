#pragma once
// The common base of every list menu: the selection moves with Up and Down
// (each menu wraps it), Left and Right change the selected item's value,
// Confirm activates it, and the layout's "index" follows the selection.
// "menu_move" sounds when the highlight moves, "menu_exit" when something
// happened and when the screen goes back.
#include <cstdint>

#include "BaseState.h"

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

    int Selection() const { return selection; }
    int PreviousSelection() const { return previousSelection; }
    void SetSelection(int s) { selection = s; }

protected:
    // Not reset on entering: a menu shows the item it was left on.
    int selection = 0;
    int previousSelection = 0;
};

}  // namespace GAME
