/*
 * Runs detonaut --replay FILE. It reads the command line by the mode's table, loads the recording
 * and refuses it when another program version made it. It then finds the recording's scheme, sets
 * up animation timing and sounds, builds a fresh Match and begins playback. With a window,
 * ReplayWatch plays it. With --simulate, the player is stepped until it stops, and the end hash is
 * printed against the recorded one. Each way out returns one of the exit codes from ReplayRun.h.
 */
#include "ReplayRun.h"

#include "AudioHost.h"
#include "CommandLine.h"
#include "ReplayWatch.h"
#include "Simulate.h"
#include "engine/app/VersionInfo.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"
#include "game/legacy/Animations.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/Players.h"
#include "game/match/Replay.h"
#include "game/match/ReplayPlayer.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"

namespace ReplayRun {

namespace {

using Orvel::StringDynA;

// Turns a packed version number into text through VersionInfo, for the refusal message.
void VersionText(uint32_t ver, StringDynA& out) {
    Orvel::VersionInfo v;
    v.ver = ver;
    v.FormatNumber(out);
}

using Table = std::vector<OptionTable::Option<Options>>;

// The table is built once, on the first call. The --help row and the --replay row have no label,
// so they print no row of their own: the usage lines cover them. --data shares the --res row, and
// --frames is printed on the --screenshot row.
const Table& OptionRows() {
    using namespace OptionTable;
    using O = Options;
    static const Table options = {
        HelpRow<O>(nullptr, nullptr),
        Text<O>("--replay", Set<&O::replayFile>, nullptr, nullptr),
        Flag<O>("--simulate", Set<&O::simulate>, "--simulate",
                "without window or sound: play it through and say whether the\n"
                "match ends in the state it was recorded with"),
        ResourceFolderRow<&O::resourceFolder>(),
        DataFolderRow<&O::dataFolder>(),
        Flag<O>("--allow-software-gl", Set<&O::allowSoftwareGl>, "--allow-software-gl",
                "run on a software OpenGL renderer without asking"),
        Flag<O>("--no-sound", Set<&O::noSound>, "--no-sound", "play without sound"),
        Text<O>("--screenshot", Set<&O::screenshotFile>, "--screenshot FILE --frames N",
                "save frame N as PNG and quit"),
        Number<O>("--frames", 1, 100000, Set<&O::frames>, nullptr, nullptr),
    };
    return options;
}

// Repeats are refused, and --help answers wherever it stands, even as the value of another option.
// There is no pass-over argument and no role names: Parse gets role 0, and every row here has
// roles 0, so each fits.
const OptionTable::ModeText kMode = {
    "Usage: detonaut --replay FILE [options]\n"
    "Plays a recorded match again (the game keeps the last local match in\n"
    "$XDG_DATA_HOME/Orvel/Detonaut/replays/last.replay).\n",
    "In the window: P or the pause key pauses, F or Tab held plays four times as fast,\n"
    "Escape ends.\n"
    "Exit codes: 0 the end state equals the recording, 1 the data, scheme or a world is\n"
    "missing, 2 bad command line, 3 the file is refused (not a replay, cut short, changed,\n"
    "another version or scheme), 4 the match went another way than recorded.\n",
    "unknown option '%s' for --replay",
    "a number from %lld to %lld",
    true,
    true,
    nullptr,
    nullptr,
};

}  // namespace

bool Requested(int argc, char** argv) { return CommandLine::AsksFor(argc, argv, "--replay"); }

void PrintUsage(FILE* to) { OptionTable::PrintUsage(kMode, OptionRows(), to); }

ParseResult Parse(int argc, char** argv, Options& o, StringDynA& error, FILE* out) {
    // Parsing starts at argv[1]. --replay is an ordinary Text row whose value is the file. The
    // checks below need the whole line, so they run only after the table has taken every argument.
    const ParseResult result = OptionTable::Parse(kMode, OptionRows(), argc, argv, 1, 0, o, error, out);
    if (result != ParseResult::Run) return result;
    // Covers a command line that got here without any --replay.
    if (o.replayFile.IsEmpty()) {
        error.Set("--replay needs a file");
        return ParseResult::UsageError;
    }
    // frames starts at 0 and the --frames row accepts only 1 to 100000, so frames > 0 means
    // --frames was given.
    if (o.simulate && (o.allowSoftwareGl || o.noSound || !o.screenshotFile.IsEmpty() || o.frames > 0)) {
        error.Set("--allow-software-gl, --no-sound, --screenshot and --frames need the window (no --simulate)");
        return ParseResult::UsageError;
    }
    if (!OptionTable::ScreenshotPaired(o.screenshotFile, o.frames, error)) return ParseResult::UsageError;
    return ParseResult::Run;
}

int Main(int argc, char** argv) {
    Options options;
    StringDynA error;
    int exitCode = 0;
    // After --help the program exits with kExitEqual (0). After a refusal it exits with
    // kExitBadOptions (2), and the message goes to stderr.
    if (OptionTable::EndsAfterParse(Parse(argc, argv, options, error, stdout), error, "--replay FILE", kExitEqual,
                                    kExitBadOptions, exitCode))
        return exitCode;
    // The folder overrides are set before the scheme folder path is built below, so --data takes
    // effect there.
    OptionWords::ApplyFolders(options.resourceFolder, options.dataFolder);
    // Showing a replay reads the player's settings and writes nothing of the player's.
    Orvel::PathBuilder::KeepWritesApart(true);

    const char* file = options.replayFile.CStr();
    GAME::Replay replay;
    // Load explains a refusal in error, and it ends with kExitRefused (3).
    if (!replay.Load(file, error)) {
        std::fprintf(stderr, "detonaut: %s: %s\n", file, error.CStr());
        return kExitRefused;
    }
    // The match is the same only with the same program.
    const uint32_t running = GAME::Replay::ProgramVersion();
    // Versions must be exactly equal. Both are shown as text so the user can tell which build is
    // needed.
    if (replay.programVersion != running) {
        StringDynA recorded, here;
        VersionText(replay.programVersion, recorded);
        VersionText(running, here);
        std::fprintf(stderr, "detonaut: %s: recorded by version %s of the program; this is version %s\n", file,
                     recorded.CStr(), here.CStr());
        return kExitRefused;
    }

    GAME::Schemes schemes;
    const StringDynA schemeFolder(Orvel::PathBuilder::Instance().BuildData("SCHEMES/"));
    // No schemes means the data is missing, not that the recording is bad, so the exit code is
    // kExitFailed (1).
    if (!schemes.BuildFrom(schemeFolder.CStr())) {
        std::fprintf(stderr, "detonaut: no schemes in %s\n", schemeFolder.CStr());
        return kExitFailed;
    }
    GAME::ReplayPlayer player(replay);
    GAME::Scheme* scheme = player.FindScheme(schemes, error);
    if (!scheme) {
        std::fprintf(stderr, "detonaut: %s: %s (in %s)\n", file, error.CStr(), schemeFolder.CStr());
        // An error ending in "is not there" counts as missing data (1). Any other error refuses
        // the recording itself (3).
        return error.EndsWith("is not there") ? kExitFailed : kExitRefused;
    }

    // The timing the match screen plays with: the animation files over the stand-ins.
    GAME::AnimTiming timing;
    // The defaults are filled first, so a failed load still leaves usable timing. Playback then
    // goes on, with only a warning.
    GAME::AnimTiming::MakeDefaults(timing);
    StringDynA note;
    // The || stops at the first failure: when ConvertSprites fails, LoadTiming is not tried. When
    // note is empty, the warning uses generic words.
    if (!Simulate::ConvertSprites(note) || !GAME::Animations::LoadTiming(timing))
        std::fprintf(stderr, "detonaut: %s: the match may not replay the same without the animation timing\n",
                     note.IsEmpty() ? "the animation files are incomplete" : note.CStr());

    // The pieces the match screen uses, fresh: the sounds register after the
    // resource definitions (which would forget them) when there is a window.
    if (!options.simulate) Orvel::Resources::Instance().LoadDefinitions();
    GAME::SfxManager sfx;
    sfx.LoadTable();
    if (!options.simulate) sfx.SetPlayer(&AudioHost::SlotPlayer());
    GAME::Players players;
    Orvel::RandomGenerator rng;
    GAME::AnimatedWorldSource worlds;
    GAME::Match match(players, rng, sfx, timing, worlds);
    // Begin fails when the recording does not fit the scheme or match. That is a refusal (3).
    if (!player.Begin(match, *scheme, error)) {
        std::fprintf(stderr, "detonaut: %s: %s\n", file, error.CStr());
        return kExitRefused;
    }
    // This summary is printed in both ways, before any frame is played.
    std::printf("replay: %s, scheme %s, %u rounds, %d frames\n", file, replay.schemeFile.CStr(),
                static_cast<unsigned>(replay.rounds.size()), static_cast<int>(replay.frames));

    if (!options.simulate) {
        ReplayWatch::WatchOptions watch;
        watch.allowSoftwareGl = options.allowSoftwareGl;
        watch.noSound = options.noSound;
        watch.screenshotFile = options.screenshotFile;
        watch.frames = options.frames;
        // The window's result is the exit code.
        return ReplayWatch::Run(match, player, watch);
    }

    // A long recording says how far it got now and then, so a run of minutes
    // is not mistaken for a hang.
    const int32_t progressEvery = replay.frames >= kProgressFrames ? kProgressFrames : 0;
    GAME::ReplayPlayer::Status status;
    while ((status = player.Step(match)) == GAME::ReplayPlayer::Status::Playing) {
        const int32_t played = player.FramesPlayed();
        // played < replay.frames keeps a line from being printed on the last frame.
        if (progressEvery && played % progressEvery == 0 && played < replay.frames) {
            std::printf("replay: frame %d of %d (%d %%)\n", static_cast<int>(played), static_cast<int>(replay.frames),
                        static_cast<int>(int64_t(played) * 100 / replay.frames));
            std::fflush(stdout);
        }
    }
    // On divergence, the player's message and both hashes are printed, and the exit code is
    // kExitDiffers (4).
    if (status == GAME::ReplayPlayer::Status::Diverged) {
        std::printf("replay: %s\n", player.Error().CStr());
        std::printf("end hash: %016llx, recorded %016llx: differs\n",
                    static_cast<unsigned long long>(match.StateHash()),
                    static_cast<unsigned long long>(replay.endHash));
        return kExitDiffers;
    }
    // EndMatches decides the result. The hashes are printed for the reader either way.
    const bool equal = player.EndMatches(match);
    std::printf("end hash: %016llx, recorded %016llx: %s\n", static_cast<unsigned long long>(match.StateHash()),
                static_cast<unsigned long long>(replay.endHash), equal ? "equal" : "differs");
    return equal ? kExitEqual : kExitDiffers;
}

}  // namespace ReplayRun
