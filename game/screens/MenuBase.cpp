#include "MenuBase.h"

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"

namespace GAME {

MenuBase::MenuBase(uint32_t i, const char* mainFile, int back) : BaseState(i, mainFile, back) {}

bool MenuBase::Enter() {
    LoadSound(kMoveSound);
    LoadSound(kExitSound);
    return BaseState::Enter();
}

bool MenuBase::ChangeValue(int, int) { return false; }

void MenuBase::Update() {
    Refresh();
    if (!manager->IsSwitchPending()) {
        switch (manager->FrameNavCode()) {
            case Orvel::NavCode::Confirm:
                if (Activate(selection)) PlaySound(kExitSound);
                break;
            case Orvel::NavCode::Up:
            case Orvel::NavCode::Down:
                previousSelection = selection;
                selection += manager->FrameNavCode() == Orvel::NavCode::Up ? -1 : 1;
                WrapSelection(selection);
                PlaySound(kMoveSound);
                break;
            case Orvel::NavCode::Left:
            case Orvel::NavCode::Right:
                if (ChangeValue(selection, manager->FrameNavCode() == Orvel::NavCode::Left ? -1 : 1))
                    PlaySound(kExitSound);
                break;
            default:
                break;
        }
    }
    SetLayoutNumber(layouts[Orvel::LayoutMain], "index", DisplayIndex(selection));
    BaseState::Update();
}

void MenuBase::GoBack() {
    PlaySound(kExitSound);
    BaseState::GoBack();
}

}  // namespace GAME
