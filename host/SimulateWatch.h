#pragma once
// detonaut --simulate --watch: the simulated match shown in the game's window
// at the game's pace (the manager's frame loop and limiter), with the same
// screenshot options as the game.
#include <cstdint>

#include "engine/core/TString.h"

namespace GAME {
class Match;
class WatchedWorlds;
}  // namespace GAME

namespace SimulateWatch {

struct WatchOptions {
    bool allowSoftwareGl = false;      // --allow-software-gl
    bool noSound = false;              // --no-sound
    Orvel::StringDynA screenshotFile;  // --screenshot FILE
    long frames = 0;                   // --frames N (with --screenshot)
    bool quiet = false;
};

// Plays the begun match in a window until it is over, the window is closed
// or the screenshot frame was saved. The match must have been made with
// `worlds`, which tells the window the world of each round. Returns the
// process exit code.
int Run(GAME::Match& match, GAME::WatchedWorlds& worlds, const WatchOptions& options);

}  // namespace SimulateWatch
