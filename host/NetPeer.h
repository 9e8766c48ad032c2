#pragma once
// detonaut --net-peer host|join: one machine of a network game without
// window, GL or sound. It goes through the lobby, the colour selection and
// the level selection the way the screens do (through the same session and
// the same driver of its moves and rounds: GAME::NetworkSessionMoves,
// GAME::NetworkRound), its players steered by a file of scripted inputs, and
// can write the state hash of every simulated frame to a log. This file and
// NetPeerOptions.cpp keep only what is its own: the options, the scripted
// inputs, when it moves on, and its measurements. Test harnesses start
// several of these on one machine.
#include <cstdint>
#include <cstdio>

#include "MatchRuleOptions.h"
#include "OptionTable.h"
#include "engine/core/TString.h"

namespace NetPeer {

// Process exit codes.
enum ExitCode : int {
    kExitDone = 0,    // played to the end
    kExitFailed = 1,  // no schemes, the match could not start, a file could not be written
    kExitBadOptions = 2,
    kExitNoConnection = 3,    // could not connect, or the others did not arrive in time
    kExitConnectionLost = 4,  // the host or every client went away during the game
    kExitOutOfStep = 5,       // this client's match differed from the host's (desync)
};

struct Options {
    static constexpr int kSlots = 10;
    static constexpr int32_t kDefaultWaitSeconds = 60;
    static constexpr int32_t kDefaultMessageFrames = 30;

    bool host = false;
    Orvel::StringDynA resourceFolder;  // --res DIR
    Orvel::StringDynA dataFolder;      // --data DIR
    uint16_t port = 4711;              // --port N
    Orvel::StringDynA address;         // --address A (join: the host's IPv4 address)
    Orvel::StringDynA gameServer;      // --gameserver URL
    Orvel::StringDynA gameName;        // --game NAME
    Orvel::StringDynA password;        // --pass P
    Orvel::StringDynA nick;            // --nick NAME
    int32_t clients = 1;               // --clients N (host)
    int32_t players = 0;               // --players N (host; 0: own slots + one per client)
    int slots[kSlots] = {};            // --slots LIST
    int slotCount = 0;
    bool slotsGiven = false;
    int32_t waitSeconds = kDefaultWaitSeconds;  // --wait S
    int32_t stepHz = 60;                        // --step N: frame time 1/N s (host)
    int32_t fps = 0;     // --fps N: frames per second the host holds (0: as fast as the clients take them)
    int32_t rounds = 0;  // --rounds N (host; 0: until the match is won)
    int64_t frames = 0;  // --frames N (host; 0: no limit)
    int32_t messageFrames = kDefaultMessageFrames;  // --message-frames N (host)
    int32_t lobbyFrames = 0;                        // --lobby-frames N (host)
    Orvel::StringDynA inputsFile;                   // --inputs FILE
    Orvel::StringDynA hashLogFile;                  // --hash-log FILE
    int32_t hashInterval = -1;                      // --hash-interval N (-1: the session's default)
    bool versionGiven = false;                      // --version-number N
    int32_t version = 0;
    bool schemeIndexGiven = false;  // --scheme-index N
    int32_t schemeIndex = 0;
    bool quiet = false;  // --quiet
    // Hidden, for tests of the desync check: after this frame of the first
    // round the peer draws one extra random number (0: never).
    int32_t desyncAfter = 0;  // --test-desync-after F
    // Hidden, for tests of the pause (join): after this frame of the first
    // round the peer asks the host to pause, says so on its output once the
    // host has paused, and after pauseMessages of the host's messages while
    // paused asks to go on (0: never).
    int32_t pauseAt = 0;         // --test-pause-at F
    int32_t pauseMessages = 20;  // --test-pause-for N (0: stays paused)
    // A client leaves the game after this many frames of round 1, as its
    // player's confirmed Escape does (0: never).
    int32_t leaveAt = 0;              // --test-leave-at F
    bool classic = false;             // --classic: no extensions, as a classic peer
    bool pipeline = true;             // --pipeline 0|1 (host)
    bool fair = true;                 // --fair 0|1 (host)
    bool predict = true;              // --predict 0|1 (host)
    bool openPort = true;             // --open-port 0|1 (host): ask the router to forward the port
    Orvel::StringDynA relay{"auto"};  // --relay auto|always|never (host): host a listed game through the list's relay
    MatchRuleOptions::Values rules;   // the match rules given (host)
};

using ParseResult = OptionTable::Result;

// True when the first argument is "--net-peer".
bool Requested(int argc, char** argv);
ParseResult Parse(int argc, char** argv, Options& options, Orvel::StringDynA& error, FILE* out);
void PrintUsage(FILE* to);
// Runs the peer; the process exit code (ExitCode).
int Main(int argc, char** argv);

}  // namespace NetPeer
