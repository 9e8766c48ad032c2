#pragma once
// The program's options.
#include <cstdio>

#include "OptionTable.h"
#include "engine/core/Array.h"
#include "engine/core/TString.h"

struct CommandLine {
    static constexpr long kMaxFrames = 100000;
    static constexpr uint32_t kMaxVariables = 64;

    using Result = OptionTable::Result;

    Orvel::StringDynA resourceFolder;  // --res DIR
    Orvel::StringDynA dataFolder;      // --data DIR
    bool allowSoftwareGl = false;      // --allow-software-gl
    bool noSound = false;              // --no-sound
    Orvel::StringDynA screenshotFile;  // --screenshot FILE
    long frames = 0;                   // --frames N (with --screenshot)
    Orvel::StringDynA inputLogFile;    // --input-log FILE
    // --bind-controls P: asks for the six keys of profile P (from 0) at start.
    long bindControls = -1;
    Orvel::StringDynA layoutFile;     // --layout FILE: the layout viewer
    Orvel::StringDynA galleryFolder;  // --gallery DIR: a screenshot of every screen
    bool galleryReload = false;       // --gallery-reload: each screen's layouts rebuilt before its picture
    // --var name=value (with --layout), in the given order.
    Orvel::Array<Orvel::StringDynA*, Orvel::DeletePolicy_Delete> variables;
    Orvel::StringDynA error;

    // Prints the answers of --help and --version to `out`.
    Result Parse(int argc, char** argv, FILE* out);
    static void PrintUsage(FILE* to);
    // Whether arg is an option of the game that takes a value (so that the
    // argument after it is that value, whatever it looks like).
    static bool TakesValue(const char* arg);
    // Whether the command line asks for a mode of its own ("--simulate",
    // "--replay"): the word anywhere that is not the value of an option.
    static bool AsksFor(int argc, char** argv, const char* mode);
};
