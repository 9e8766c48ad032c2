/*
 * After the base frame, a skip or the layout's "exit" switches to the main menu unless a switch is
 * already pending.
 */
#include "Intro.h"

#include "engine/app/GameManager.h"
#include "game/match/MatchTypes.h"

namespace GAME {

Intro::Intro() : BaseState(StateIntro, "layout_intro.xml", StateMenu) {}

void Intro::Update() {
    BaseState::Update();
    if (manager->IsSwitchPending()) return;
    if (SkipRequested() || MainLayoutFlag("exit")) manager->SwitchState(StateMenu);
}

}  // namespace GAME
