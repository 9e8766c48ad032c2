#include "MenuBase.h"

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/layout/LayoutScene.h"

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
    // A box open over the menu (a question) takes the keys.
    if (!manager->IsSwitchPending() && !subStates.Current()) {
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
            default: break;
        }
    }
    SetLayoutNumber(layouts[Orvel::LayoutMain], "index", DisplayIndex(selection));
    // The layouts show a text field and its hint differently while it is typed into.
    SetLayoutNumber(layouts[Orvel::LayoutMain], "editing", IsEditing() ? 1 : 0);
    // The menu moves its own highlight. A focus left in the layout (on a text
    // field whose editing has ended) would start editing again on any Confirm.
    Orvel::Layout_Scene* scene = MainScene();
    if (scene && !scene->Editing()) scene->SetFocus(nullptr);
    // The layouts take this frame's typing now, while this says whether they edit.
    editedInLastUpdate = IsEditing();
    BaseState::Update();
}

Orvel::Layout_Scene* MenuBase::MainScene() const {
    return dynamic_cast<Orvel::Layout_Scene*>(layouts[Orvel::LayoutMain]);
}

bool MenuBase::StartEditing(const char* placedName) {
    Orvel::Layout_Scene* scene = MainScene();
    Orvel::Layout_Animation* running = scene ? scene->Running() : nullptr;
    if (!running) return false;
    Orvel::Layout_AnimationItem* placed = running->FindPlaced(Orvel::HashName(placedName));
    if (!placed || placed->editMaxLength <= 0) return false;
    scene->SetFocus(placed);
    scene->StartEditing(placed);
    return true;
}

void MenuBase::StopEditing() {
    if (Orvel::Layout_Scene* scene = MainScene()) scene->StartEditing(nullptr);
}

bool MenuBase::IsEditing() const {
    const Orvel::Layout_Scene* scene = MainScene();
    return scene && scene->Editing() != nullptr;
}

void MenuBase::GoBack() {
    // Escape on a box open over the menu (a question) answers the box only.
    if (subStates.Current()) return;
    if (IsEditing()) {
        // Backspace is also a "back" key: in a text it deletes a character
        // (the layout does that). Escape ends the editing and stays.
        if (!manager->TypedText().Contains('\b')) StopEditing();
        return;
    }
    PlaySound(kExitSound);
    BaseState::GoBack();
}

}  // namespace GAME
