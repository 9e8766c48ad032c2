/*
 * After the base update, a skip request or the main layout's "exit" flag saves and quits.
 */
#include "QuitScreen.h"

#include "engine/app/GameManager.h"

namespace GAME {

QuitScreen::QuitScreen(uint32_t i, const char* mainFile) : BaseState(i, mainFile, -1) {}

void QuitScreen::Update() {
    BaseState::Update();
    if (SkipRequested() || MainLayoutFlag("exit")) manager->SaveAndQuit(false);
}

}  // namespace GAME
