#pragma once
// A recorded match, played again exactly: the match is lock-step (the same
// rules, scheme, worlds, generator positions, time steps and inputs give the
// same match on every machine), so a replay keeps only those and the state
// hash the match ended with, which the playback must reach again.
//
// The file is text, one item a line, in this order:
//   detonaut-replay 1                       magic and format version
//   program <n>                             the program's version number
//   rules <14 numbers>                      world scheme games-to-win kills-win
//                                           match-time hurry-rings start-position
//                                           team-mode annihilation get-ready
//                                           bomb-countdown powerful-extras-delay
//                                           no-sleepy ice-slide
//   modes <10 numbers>                      each slot's player mode
//   scheme <16 hex digits> <file name>      a hash of the scheme's binary form
//   rounds <n>                              then n lines:
//   round <seed> <draws> <world>            where the generator stood, and the world
//   steps <n>                               then n lines of time-step runs:
//   <raw 16.16 step> <count>
//   end <frames> <16 hex digits>            frames played, the final state hash
//   inputs                                  the inputs in the scripted-input text
//   detonaut-inputs 1 ...                   form (see InputScript.h) up to
//   checksum <16 hex digits>                a checksum of every byte before it
// Every number read is range-checked and every count capped before anything
// is allocated; a damaged, cut or changed file is refused with a plain reason.
// The writer is in Replay.cpp, the reader in ReplayReader.cpp; a match is
// recorded with ReplayRecorder and played again with ReplayPlayer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Fixed.h"
#include "engine/core/TString.h"
#include "game/match/InputScript.h"
#include "game/match/MatchRules.h"

namespace GAME {

class Scheme;

struct ReplayRound {
    uint32_t seed = 0;   // the generator's last seed when the round started
    uint64_t draws = 0;  // numbers drawn since that seed
    int32_t world = 0;   // the world the round was played in, 0..10
};

struct ReplayStepRun {
    int32_t raw = 0;     // 16.16 time step
    uint32_t count = 0;  // frames in a row with this step
};

class Replay {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kMagic = "detonaut-replay";
    static constexpr size_t kMaxFileSize = size_t(256) << 20;
    static constexpr uint32_t kMaxRounds = 100000;
    static constexpr uint32_t kMaxStepRuns = 10000000;
    // What a match can take, so that a file cannot keep the playback busy for
    // long: the frame loop runs at most some 79 updates a second (120 counted),
    // a round with a clock ends within its time and a generous allowance for
    // the hurry-up walls and the end of the round, and no match runs longer
    // than four hours of play.
    static constexpr int32_t kMaxFramesPerSecond = 120;
    static constexpr int32_t kRoundAllowanceSeconds = 600;
    static constexpr int32_t kMaxMatchSeconds = 4 * 60 * 60;
    static constexpr int32_t kMaxFrames = kMaxMatchSeconds * kMaxFramesPerSecond;
    // Replaying a round skips this many generator numbers at most (a few
    // seconds of work): a file cannot make the playback spin for long.
    static constexpr uint64_t kMaxDraws = uint64_t(1) << 32;
    static constexpr size_t kMaxSchemeName = 64;

    uint32_t programVersion = 0;
    MatchRules rules;
    Orvel::StringDynA schemeFile;
    uint64_t schemeHash = 0;
    std::vector<ReplayRound> rounds;
    std::vector<ReplayStepRun> steps;
    int32_t frames = 0;  // frames recorded (the sum of the step runs)
    uint64_t endHash = 0;
    InputScript inputs;

    void Clear();
    // The text form (with its checksum).
    void Write(Orvel::StringDynA& out) const;
    // Replaces the contents; on failure the replay is empty and `error` says why.
    bool Parse(const char* text, size_t n, Orvel::StringDynA& error);
    // Parse of the lines before the checksum line, which must not be there
    // (the fuzzer's way to the lines behind the checksum; nothing else reads
    // a file without its checksum).
    bool ParseBody(const char* text, size_t n, Orvel::StringDynA& error);
    // The most frames a match under these rules can take in this many rounds.
    static int32_t FrameCeiling(const MatchRules& rules, size_t roundCount);
    bool Load(const char* path, Orvel::StringDynA& error);
    // Writes atomically (a temporary file renamed over the old one).
    bool Save(const char* path, Orvel::StringDynA& error) const;

    // The step of frame f (0 outside the recording). Efficient when frames
    // are asked in increasing order.
    Orvel::Fixed StepAt(int32_t frame) const;

    // A hash of the scheme's binary form with the extras under the bricks
    // left out (every round deals them anew, so they say nothing about the
    // scheme): two schemes with the same hash play the same.
    static uint64_t SchemeHash(const Scheme& scheme);
    // The running program's version number (from VersionInfo; 0 when unknown).
    static uint32_t ProgramVersion();
    // Where the game keeps the last match: the user data folder +
    // "replays/last.replay" (under "viewer/" in a mode that keeps its writes
    // apart, Orvel::PathBuilder::KeepWritesApart).
    static void LastReplayPath(Orvel::StringDynA& out);
    // The setting that turns recording on ("1", the default) or off.
    static constexpr const char* kRecordSetting = "replay_record";

private:
    // StepAt's place: a run and the frame it begins with.
    mutable uint32_t stepCursor = 0;
    mutable int32_t stepCursorFrame = 0;
};

}  // namespace GAME
