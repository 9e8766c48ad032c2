#include "GameRegistration.h"

#include "Bye.h"
#include "ControlsMenu.h"
#include "Credits.h"
#include "Error.h"
#include "ExtrasInfo.h"
#include "InGame.h"
#include "Intro.h"
#include "LevelSelect.h"
#include "Menu.h"
#include "NetworkScreens.h"
#include "Options.h"
#include "PlayerSelect.h"
#include "Setup.h"
#include "Victory.h"
#include "engine/app/GameManager.h"

namespace GAME {

void RegisterGameStates(Orvel::GameManager& manager) {
    // The preparation uses up to a frame's worth of time (at 60 frames a second) before it shows its progress.
    Setup::SetFrameBudget(0.012f);
    manager.RegisterState(new Setup);
    manager.RegisterState(new Intro);
    manager.RegisterState(new Menu);
    manager.RegisterState(new MenuNetworkGame_Start);
    manager.RegisterState(new MenuNetworkGame_Join);
    manager.RegisterState(new JoinNetGame);
    manager.RegisterState(new ColorSelNetGame);
    manager.RegisterState(new PlayerSelect);
    manager.RegisterState(new LevelSelect);
    manager.RegisterState(new InGame);
    manager.RegisterState(new Victory);
    manager.RegisterState(new Options);
    manager.RegisterState(new ControlsMenu);
    manager.RegisterState(new Bye);
    manager.RegisterState(new Credits);
    manager.RegisterState(new ExtrasInfo);
    manager.RegisterState(new Error);
}

}  // namespace GAME
