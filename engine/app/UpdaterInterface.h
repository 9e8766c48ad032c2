#pragma once
// The update check the game manager runs once, in its first frame. The
// manager knows only this interface: the real check asks the update host over
// the web (Orvel::Updater, engine/update) and the host program sets it
// (GameManager::SetUpdater); without one nothing is checked.
#include <cstdint>

#include "engine/core/TString.h"

namespace Orvel {

class Settings;

class UpdaterInterface {
public:
    virtual ~UpdaterInterface() = default;
    // The whole check: true when an update is being installed (the program
    // then quits).
    virtual bool Run(Settings& settings) = 0;

    StringDynA name;
    uint32_t ver = 0;
    StringDynA updaterPath;
};

}  // namespace Orvel
