/*
 * Lets a skip count only after a frame in which none was requested, then goes to the main menu on
 * a skip or the layout's "exit" flag.
 */
#include "InfoScreen.h"

#include "engine/app/GameManager.h"
#include "game/match/MatchTypes.h"

namespace GAME {

InfoScreen::InfoScreen(uint32_t i, const char* mainFile) : BaseState(i, mainFile, StateMenu) {
    flags |= Orvel::StateKeepMedia;
}

bool InfoScreen::Enter() {
    skipArmed = false;
    return BaseState::Enter();
}

void InfoScreen::Update() {
    if (!manager->IsSwitchPending()) {
        if (!skipArmed) {
            // Stays unarmed while a skip from the screen before is still held.
            skipArmed = !SkipRequested();
        } else if (SkipRequested() || MainLayoutFlag("exit")) {
            manager->SwitchState(StateMenu);
        }
    }
    BaseState::Update();
}

}  // namespace GAME
