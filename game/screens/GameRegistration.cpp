#include "GameRegistration.h"

#include <memory>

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
    manager.RegisterState(std::make_unique<Setup>());
    manager.RegisterState(std::make_unique<Intro>());
    manager.RegisterState(std::make_unique<Menu>());
    manager.RegisterState(std::make_unique<MenuNetworkGame_Start>());
    manager.RegisterState(std::make_unique<MenuNetworkGame_Join>());
    manager.RegisterState(std::make_unique<JoinNetGame>());
    manager.RegisterState(std::make_unique<ColorSelNetGame>());
    manager.RegisterState(std::make_unique<PlayerSelect>());
    manager.RegisterState(std::make_unique<LevelSelect>());
    manager.RegisterState(std::make_unique<InGame>());
    manager.RegisterState(std::make_unique<Victory>());
    manager.RegisterState(std::make_unique<Options>());
    manager.RegisterState(std::make_unique<ControlsMenu>());
    manager.RegisterState(std::make_unique<Bye>());
    manager.RegisterState(std::make_unique<Credits>());
    manager.RegisterState(std::make_unique<ExtrasInfo>());
    manager.RegisterState(std::make_unique<Error>());
}

}  // namespace GAME
