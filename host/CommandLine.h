#pragma once
// The program's options.
#include <cstdio>

#include "engine/core/TString.h"

struct CommandLine {
    static constexpr long kMaxFrames = 100000;

    enum class Result {
        Run,        // start the game with these options
        Done,       // --help or --version answered
        UsageError, // the message is in `error`
    };

    Orvel::StringDynA resourceFolder;  // --res DIR
    Orvel::StringDynA dataFolder;      // --data DIR
    bool allowSoftwareGl = false;      // --allow-software-gl
    Orvel::StringDynA screenshotFile;  // --screenshot FILE
    long frames = 0;                   // --frames N (with --screenshot)
    Orvel::StringDynA inputLogFile;    // --input-log FILE
    Orvel::StringDynA error;

    // Prints the answers of --help and --version to `out`.
    Result Parse(int argc, char** argv, FILE* out);
    static void PrintUsage(FILE* to);
};
