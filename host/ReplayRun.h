#pragma once
// detonaut --replay FILE: plays a recorded match again. With --simulate it
// plays without window or sound and says whether the match ended in the
// state it was recorded with; without, it shows the match in the game's
// window (P or the pause key pauses, F or Tab held plays four times as fast,
// Escape ends).
#include <cstdint>
#include <cstdio>

#include "OptionTable.h"
#include "engine/core/TString.h"

namespace ReplayRun {

// Process exit codes.
enum ExitCode : int {
    kExitEqual = 0,   // played to the end, the final state is the recorded one
    kExitFailed = 1,  // no data, no such scheme or world, no window
    kExitBadOptions = 2,
    kExitRefused = 3,  // the file is not a replay, cut short, changed, of another version or scheme
    kExitDiffers = 4,  // played, but the match went another way than recorded
};

// Headless playback of a recording of at least this many frames prints how
// far it got every this many frames (some 20 minutes of play).
constexpr int32_t kProgressFrames = 100000;

struct Options {
    Orvel::StringDynA replayFile;      // --replay FILE
    bool simulate = false;             // --simulate: headless
    Orvel::StringDynA resourceFolder;  // --res DIR
    Orvel::StringDynA dataFolder;      // --data DIR
    bool allowSoftwareGl = false;      // --allow-software-gl
    bool noSound = false;              // --no-sound
    Orvel::StringDynA screenshotFile;  // --screenshot FILE
    long frames = 0;                   // --frames N
};

using ParseResult = OptionTable::Result;

// True when the command line asks for a replay ("--replay" anywhere that is
// not the value of another option).
bool Requested(int argc, char** argv);
ParseResult Parse(int argc, char** argv, Options& options, Orvel::StringDynA& error, FILE* out);
void PrintUsage(FILE* to);
int Main(int argc, char** argv);

}  // namespace ReplayRun
