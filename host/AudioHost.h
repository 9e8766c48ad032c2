#pragma once
// The program's sound: opens the audio device at start (unless sound is off
// or there is no device, and then there is no audio output at all), hands it
// to the game manager with the music pump for long loads, and lets the match's
// sound slots play through it.
#include <cstdint>

#include "game/match/Match.h"
#include "game/match/SfxManager.h"

namespace Orvel {
class GameManager;
}

namespace AudioHost {

// Starts sound for the manager; false when it stays silent (off, or no
// device). The slots of GAME::SfxManager::Instance() play through it either
// way (silently without a device).
bool Start(Orvel::GameManager& manager, bool enabled);
// Detaches the audio from the manager and closes the device.
void Stop(Orvel::GameManager& manager);
// The player the match's sound slots use: the manager's audio at each call.
GAME::SfxPlayer& SlotPlayer();

// A world source that starts each world's music when the match loads the
// world (the watched match of --simulate --watch).
class WorldMusic : public GAME::WorldSource {
public:
    explicit WorldMusic(GAME::WorldSource& inner) : inner(&inner) {}
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override;

private:
    GAME::WorldSource* inner;
};

}  // namespace AudioHost
