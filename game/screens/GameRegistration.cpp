#include "GameRegistration.h"

#include "BuiltInEnglish.h"
#include "Bye.h"
#include "ControlsMenu.h"
#include "Credits.h"
#include "Error.h"
#include "ExtrasInfo.h"
#include "InGame.h"
#include "Intro.h"
#include "LevelSelect.h"
#include "Menu.h"
#include "NetworkMenus.h"
#include "Options.h"
#include "PlayerSelect.h"
#include "ScreenNetworkListener.h"
#include "Setup.h"
#include "Victory.h"
#include "engine/app/GameManager.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Locale.h"
#include "engine/core/Settings.h"
#include "game/match/Replay.h"
#include "game/net/NetworkGame.h"

namespace GAME {

void RegisterGameStates(Orvel::GameManager& manager) {
    // The preparation uses up to a frame's worth of time (at 60 frames a second) before it shows its progress.
    Setup::SetFrameBudget(0.012f);
    // The screens keep their words when the English language file cannot be used.
    Orvel::LocaleManager::SetBuiltInEnglish(kBuiltInEnglish);
    // Local matches are recorded (the last one is kept as a replay) unless this is "0".
    Orvel::Settings::Instance().Register(Replay::kRecordSetting, "1", true);
    // A replay write that was cut short (the program killed meanwhile) left
    // its temporary file; it goes at start, not only at the next write.
    Orvel::StringDynA lastReplay;
    Replay::LastReplayPath(lastReplay);
    Orvel::RemoveStaleTempFiles(lastReplay.CStr());
    // The network session switches the screens and reads the local players through them.
    NetworkGame::Instance().SetListener(&ScreenNetworkListener::Instance());
    // ... and its messages are taken in and sent once a frame, around the screens.
    manager.SetFrameHook(&ScreenNetworkListener::Instance());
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
