#pragma once
// detonaut --simulate: whole matches of computer players with no window, GL
// or sound. The rules go through the settings keys the match screens use (in
// memory only, never saved); each round's outcome and the final checksum of
// the match state are printed. A frame is always 1/60 s, so the same options
// give the same output on every run and every machine.
#include <cstdint>
#include <cstdio>

#include "MatchRuleOptions.h"
#include "OptionTable.h"
#include "engine/core/TString.h"

namespace Simulate {

struct Options {
    static constexpr int32_t kMaxRounds = 100000;
    // Rounds played at most when neither the match nor --rounds ends it.
    static constexpr int32_t kDefaultRoundLimit = 1000;
    static constexpr int64_t kMaxSeed = 2147483647;

    Orvel::StringDynA resourceFolder;  // --res DIR
    Orvel::StringDynA dataFolder;      // --data DIR
    Orvel::StringDynA schemeName;      // --scheme NAME (file name, ".SCH" optional)
    bool schemeIndexGiven = false;     // --scheme-index N ("scheme_file")
    int32_t schemeIndex = 0;
    bool allSchemes = false;  // --all-schemes
    int32_t players = 4;      // --players N, 2..10
    int32_t rounds = 0;       // --rounds N: stop after N rounds (0: when the match is won)
    uint32_t seed = 1;        // --seed N
    bool quiet = false;       // --quiet
    // --watch: the match in the game's window at the game's pace (first scheme only).
    bool watch = false;
    bool allowSoftwareGl = false;      // --allow-software-gl (with --watch)
    bool noSound = false;              // --no-sound (with --watch)
    Orvel::StringDynA screenshotFile;  // --screenshot FILE (with --watch)
    long frames = 0;                   // --frames N (with --screenshot)
    MatchRuleOptions::Values rules;    // the match rules given
};

using ParseResult = OptionTable::Result;

// True when the command line asks for the simulation ("--simulate" anywhere
// that is not the value of another option).
bool Requested(int argc, char** argv);

// Reads every argument but "--simulate". Numbers must be whole decimal numbers
// that fit; rule values outside their usual ranges are passed on to the match,
// which brings them into range as the game does.
ParseResult Parse(int argc, char** argv, Options& options, Orvel::StringDynA& error, FILE* out);
void PrintUsage(FILE* to);

// Converts the sprite containers of the DATA folder into the sprite folder
// when it has no marker yet (the asset preparation's conversion), and writes
// again the pictures of a converted folder that are cut short or damaged, as
// the game does at every start. False, with a note, when the pictures are
// not there.
bool ConvertSprites(Orvel::StringDynA& note);

// Runs the simulation; the process exit code: 0 done, 1 failure (no data, no
// such scheme, a round that never ended), 2 bad command line.
int Main(int argc, char** argv);

}  // namespace Simulate
