#pragma once
// The program's options.
#include <cstdio>

#include "engine/core/Array.h"
#include "engine/core/TString.h"

struct CommandLine {
    static constexpr long kMaxFrames = 100000;
    static constexpr uint32_t kMaxVariables = 64;

    enum class Result {
        Run,        // start the game with these options
        Done,       // --help or --version answered
        UsageError, // the message is in `error`
    };

    Orvel::StringDynA resourceFolder;  // --res DIR
    Orvel::StringDynA dataFolder;      // --data DIR
    bool allowSoftwareGl = false;      // --allow-software-gl
    bool noSound = false;              // --no-sound
    Orvel::StringDynA screenshotFile;  // --screenshot FILE
    long frames = 0;                   // --frames N (with --screenshot)
    Orvel::StringDynA inputLogFile;    // --input-log FILE
    // --bind-controls P: asks for the six keys of profile P (from 0) at start.
    long bindControls = -1;
    Orvel::StringDynA layoutFile;      // --layout FILE: the layout viewer
    Orvel::StringDynA galleryFolder;   // --gallery DIR: a screenshot of every screen
    bool galleryReload = false;        // --gallery-reload: each screen's layouts rebuilt before its picture
    // --var name=value (with --layout), in the given order.
    Orvel::Array<Orvel::StringDynA*, Orvel::DeletePolicy_Delete> variables;
    Orvel::StringDynA error;

    // Prints the answers of --help and --version to `out`.
    Result Parse(int argc, char** argv, FILE* out);
    static void PrintUsage(FILE* to);
};
