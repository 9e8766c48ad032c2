#include "Simulate.h"

#include <filesystem>
#include <string>

#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "game/legacy/AniFile.h"
#include "game/legacy/Animations.h"
#include "game/legacy/DataCheck.h"
#include "game/legacy/SpriteConversion.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchRunner.h"
#include "game/match/Players.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "game/screens/MatchWatchState.h"
#include "host/AudioHost.h"
#include "host/CommandLine.h"
#include "host/SimulateWatch.h"

namespace Simulate {

namespace {

using Orvel::StringDynA;

// Says why a scheme folder gave no scheme: missing, not a folder, not
// readable, or without a readable ".SCH" file.
void WhyNoSchemes(const char* folderPath, StringDynA& out) {
    namespace fs = std::filesystem;
    std::string folder(folderPath);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();  // "x/" of a file reads as missing
    std::error_code e;
    const fs::file_status status = fs::status(folder, e);
    if (status.type() == fs::file_type::not_found) {
        out.Set("the folder does not exist (make the data set first, or give --data DIR)");
        return;
    }
    if (e) {
        out.Format("the folder cannot be reached: %s", e.message().c_str());
        return;
    }
    if (!fs::is_directory(status)) {
        out.Set("that is not a folder");
        return;
    }
    fs::directory_iterator it(folder, e);
    if (e) {
        out.Format("the folder cannot be read: %s", e.message().c_str());
        return;
    }
    uint32_t named = 0;
    for (; it != fs::directory_iterator(); it.increment(e)) {
        if (e) break;
        const std::string name = it->path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".SCH") == 0) ++named;
    }
    if (named == 0)
        out.Set("it holds no file ending in \".SCH\" (names are matched with case)");
    else
        out.Format("none of its %u \".SCH\" files could be read (empty, or no permission to read)", named);
}

// Worlds from the world files, the breaking brick timed by the world's own
// animation. A world whose file cannot be read is played as a plain arena
// (no specials, stand-in brick timing) instead of waiting for ever, as the
// match screen would.
class SimulationWorlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        if (files.LoadWorld(index, out)) return true;
        out.flags = 0;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        if (index >= 0 && index < 32 && !(warned & (1u << index))) {
            warned |= 1u << index;
            std::fprintf(stderr, "detonaut: world file %d not readable: a plain arena stands in\n", index);
        }
        return true;
    }

private:
    GAME::AnimatedWorldSource files;
    uint32_t warned = 0;
};

// ---------------------------------------------------------------------------
// Running

struct Totals {
    int32_t deaths = 0, byOthers = 0, ownBombs = 0, walls = 0, bombs = 0, extras = 0;
};

void PrintRound(const GAME::RoundRecord& r, GAME::Players& players, bool teamMode, bool quiet, Totals& totals) {
    totals.deaths += r.deaths;
    totals.byOthers += r.killedByOthers;
    totals.ownBombs += r.ownBombDeaths;
    totals.walls += r.wallDeaths;
    totals.bombs += r.bombsLaid;
    totals.extras += r.extrasTaken;
    if (quiet) return;
    if (r.winner >= 0) {
        std::printf("round %d: winner slot %d", r.round, r.winner);
        if (teamMode) std::printf(" team %d", r.winner & 1);
        std::printf(" (kills %d) frames %d end=%s\n", r.kills[r.winner], r.frames, GAME::RoundEndName(r.end));
    } else {
        std::printf("round %d: draw frames %d end=%s\n", r.round, r.frames, GAME::RoundEndName(r.end));
    }
    StringDynA kills, total, wins;
    for (int i = 0; i < GAME::Players::kCount; ++i) {
        if (!players[i].IsActive()) continue;
        kills.AppendFormat(" %d", r.kills[i]);
        total.AppendFormat(" %d", players[i].kills);
        wins.AppendFormat(" %d", players[i].wins);
    }
    std::printf("  kills:%s (match:%s) wins:%s", kills.CStr(), total.CStr(), wins.CStr());
    if (teamMode) std::printf(" team wins: %d %d", players.teamWins[0], players.teamWins[1]);
    std::printf(
        "\n  deaths %d: by others %d, own bombs %d, hurry walls %d; bombs laid %d, extras taken %d, hurry walls placed "
        "%d\n",
        r.deaths, r.killedByOthers, r.ownBombDeaths, r.wallDeaths, r.bombsLaid, r.extrasTaken, r.hurryWalls);
}

// One match on one scheme; false when it could not be played to its end.
bool PlayMatch(const Options& options, GAME::Scheme* scheme, const GAME::MatchRules& rules,
               const GAME::AnimTiming& timing, GAME::WorldSource& worlds, GAME::SfxManager& sfx) {
    // Every match starts from the seed, so one scheme's result does not depend
    // on the schemes played before it.
    Orvel::RandomGenerator rng(options.seed * 2u + 1u);
    GAME::Players players;
    // Watching, the window learns each round's world through this wrapper,
    // and each world's music starts when the world loads.
    AudioHost::WorldMusic music(worlds);
    GAME::WatchedWorlds watched(music);
    GAME::Match match(players, rng, sfx, timing, options.watch ? static_cast<GAME::WorldSource&>(watched) : worlds);
    if (!match.Begin(rules, scheme)) {
        std::printf("error: no scheme at index %d: the match cannot start\n", rules.schemeIndex);
        return false;
    }
    if (options.watch) {
        SimulateWatch::WatchOptions watch;
        watch.allowSoftwareGl = options.allowSoftwareGl;
        watch.noSound = options.noSound;
        watch.screenshotFile = options.screenshotFile;
        watch.frames = options.frames;
        watch.quiet = options.quiet;
        return SimulateWatch::Run(match, watched, watch) == 0;
    }
    GAME::MatchRunner runner(match);
    const int32_t frameCap = GAME::MatchRunner::FrameCapFor(match.Rules());
    const int32_t roundLimit = options.rounds > 0 ? options.rounds : Options::kDefaultRoundLimit;
    Totals totals;
    const bool teamMode = match.Rules().teamMode;
    while (match.Phase() != GAME::MatchPhase::Over && match.RoundsPlayed() < roundLimit) {
        GAME::RoundRecord record;
        const GAME::MatchRunner::Result result = runner.PlayRound(record, frameCap);
        if (result == GAME::MatchRunner::Result::FrameCap) {
            // A round of computer players that outlasts its clock by a minute
            // (ten minutes without a clock) is stuck, not long.
            std::printf("error: round %d did not end within %d frames (%d s of game time)\n", match.RoundsPlayed(),
                        frameCap, frameCap / GAME::MatchRunner::kFramesPerSecond);
            std::printf("state hash: %016llx\n", static_cast<unsigned long long>(match.StateHash()));
            return false;
        }
        if (result != GAME::MatchRunner::Result::Played) {
            std::printf("error: round %d could not start\n", match.RoundsPlayed() + 1);
            return false;
        }
        PrintRound(record, players, teamMode, options.quiet, totals);
        match.DismissResult();
    }

    // The match winner as the victory screen names it: the leader by wins or
    // kills ("kills_win"), a team in team mode, nobody on a tie.
    GAME::Player* leader = players.Leader();
    StringDynA who;
    if (teamMode && leader)
        who.Format("team %d", leader->Team());
    else if (leader)
        who.Format("slot %d", leader->index);
    if (match.Phase() == GAME::MatchPhase::Over)
        std::printf("match over: %s%s after %d rounds\n", leader ? "winner " : "", leader ? who.CStr() : "no winner",
                    match.RoundsPlayed());
    else
        std::printf("stopped after %d rounds: %s%s\n", match.RoundsPlayed(), leader ? "leader " : "",
                    leader ? who.CStr() : "no leader");
    if (!options.quiet)
        std::printf("totals: deaths %d (by others %d, own bombs %d, hurry walls %d), bombs laid %d, extras taken %d\n",
                    totals.deaths, totals.byOthers, totals.ownBombs, totals.walls, totals.bombs, totals.extras);
    std::printf("state hash: %016llx\n", static_cast<unsigned long long>(match.StateHash()));
    return true;
}

// The rules as the level selection leaves them in the settings, with the
// options given on top (in memory: nothing here is ever saved).
void StoreRules(const Options& options, int32_t schemeIndex) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    MatchRuleOptions::StoreSettings(options.rules, s);
    s.SetInt("scheme_file", schemeIndex);
    char key[32];
    for (int i = 0; i < GAME::Players::kCount; ++i) {
        std::snprintf(key, sizeof key, "player_%u_mode", static_cast<unsigned>(i));
        s.SetInt(key, i < options.players ? static_cast<int>(GAME::PlayerMode::Computer)
                                          : static_cast<int>(GAME::PlayerMode::Off));
    }
}

// Index of the scheme whose file name is `name` (".SCH" optional); -1 when none.
int32_t FindScheme(const GAME::Schemes& schemes, const char* name) {
    StringDynA bare(name);
    if (bare.EndsWith(".SCH")) bare.Set(name, static_cast<int>(bare.Length() - 4));
    for (uint32_t i = 0; i < schemes.Count(); ++i)
        if (schemes.Get(i)->fileName.Compare(bare) == 0) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Data preparation

// Converts the sprite containers when the sprite folder has no marker yet, as
// the asset preparation does on the game's first start and through the same
// conversion, so that the animation files find their pictures: a folder
// without the marker is emptied first, and the marker is written when the
// data set's total is accepted. A folder converted before is gone through
// again, as the game does at every start: pictures cut short or damaged are
// written again, and standard error says so, naming the folder (or the first
// picture that could not be written, and what to do). False (with a note)
// when the pictures are not there.
bool ConvertSprites(StringDynA& note) {
    StringDynA spriteFolder;
    GAME::SpriteFolder::FolderPath(spriteFolder);
    GAME::SpriteConversion conversion(Orvel::PathBuilder::Instance().BuildData("ANI/").CStr(), spriteFolder.CStr());
    if (conversion.Marked()) {
        conversion.ConvertAll();
        return true;
    }
    if (!conversion.CreateFolder() || !conversion.Writable()) {
        StringDynA blocker;
        if (Orvel::FileInTheWay(spriteFolder.CStr(), blocker))
            note.Format("cannot make the sprite folder %s: %s is a file, not a folder", spriteFolder.CStr(),
                        blocker.CStr());
        else
            note.Format("cannot write the sprite folder %s", spriteFolder.CStr());
        return false;
    }
    if (!conversion.List() || conversion.FileCount() < GAME::kMinContainers) {
        note.Format("too few sprite containers in %s", conversion.AniFolderPath().CStr());
        return false;
    }
    conversion.EmptyFolder();
    const uint32_t readable = conversion.ConvertAll();
    const uint32_t total = conversion.Total(Orvel::PathBuilder::Instance().BuildData("SOUND/").CStr());
    if (GAME::AcceptedTotals::IsAccepted(total) && !conversion.WriteMarker())
        std::fprintf(stderr, "detonaut: cannot write %s\n", conversion.MarkerPath().CStr());
    if (readable == 0) {
        note.Format("no sprite container in %s could be read", conversion.AniFolderPath().CStr());
        return false;
    }
    return true;
}

namespace {

using Table = std::vector<OptionTable::Option<Options>>;

const Table& OptionRows() {
    using namespace OptionTable;
    using O = Options;
    static const Table options = [] {
        Table t = {
            HelpRow<O>(nullptr, nullptr),
            ResourceFolderRow<&O::resourceFolder>(),
            DataFolderRow<&O::dataFolder>(),
            Text<O>("--scheme", Set<&O::schemeName>, "--scheme NAME",
                    "the scheme file to play (e.g. BASIC or BASIC.SCH)"),
            Number<O>("--scheme-index", INT32_MIN, INT32_MAX, SetGiven<&O::schemeIndex, &O::schemeIndexGiven>,
                      "--scheme-index N", "the scheme by its index in the sorted list")
                .Expecting("a 32-bit whole number"),
            Flag<O>("--all-schemes", Set<&O::allSchemes>, "--all-schemes", "one match on every scheme, in list order"),
            Number<O>("--players", 2, 10, Set<&O::players>, "--players N", "computer players, 2 to 10 (default 4)"),
            Number<O>("--rounds", 1, O::kMaxRounds, Set<&O::rounds>, "--rounds N",
                      "stop after N rounds (default: when the match is won)"),
            Number<O>("--seed", 0, O::kMaxSeed, Set<&O::seed>, "--seed N", "0 to 2147483647 (default 1)"),
            Flag<O>("--quiet", Set<&O::quiet>, "--quiet", "print only each match's end and checksum"),
            Flag<O>("--watch", Set<&O::watch>, "--watch",
                    "show the match in the game's window at the game's pace\n"
                    "(the first scheme only; the frame time decides the play)"),
            Flag<O>("--allow-software-gl", Set<&O::allowSoftwareGl>, "--allow-software-gl",
                    "with --watch: run on a software OpenGL renderer"),
            Flag<O>("--no-sound", Set<&O::noSound>, "--no-sound",
                    "with --watch: no sound (the match is the same; without\n"
                    "--watch nothing is heard anyway)"),
            Text<O>("--screenshot", Set<&O::screenshotFile>, "--screenshot FILE --frames N",
                    "with --watch: save frame N as PNG and quit"),
            Number<O>("--frames", 1, 100000, Set<&O::frames>, nullptr, nullptr),
            Heading<O>("Match rules (whole numbers; values out of the usual range act as in the game):"),
            RuleList<O>(),
            Refused<O>("--version", "%s cannot be used with --simulate"),
            Refused<O>("--input-log", "%s cannot be used with --simulate"),
            Refused<O>("--check-data", "%s cannot be used with --simulate"),
        };
        MatchRuleOptions::AddTo<&O::rules>(t, 0, "0 or 1", "a 32-bit whole number");
        return t;
    }();
    return options;
}

const OptionTable::ModeText kMode = {
    "Usage: detonaut --simulate [options]\n"
    "Plays matches of computer players without window, graphics or sound and prints\n"
    "each round's outcome and a checksum of the final match state.\n",
    "A round still going a minute after its clock ran out (ten minutes of game time with\n"
    "--match-time 0, where computer players can stall) is reported as an error (exit code 1).\n",
    "unknown option '%s'",
    "a number from %lld to %lld",
    true,
    false,
    "--simulate",
    nullptr,
};

}  // namespace

bool Requested(int argc, char** argv) { return CommandLine::AsksFor(argc, argv, "--simulate"); }

void PrintUsage(FILE* to) { OptionTable::PrintUsage(kMode, OptionRows(), to); }

ParseResult Parse(int argc, char** argv, Options& o, StringDynA& error, FILE* out) {
    const ParseResult result = OptionTable::Parse(kMode, OptionRows(), argc, argv, 1, 0, o, error, out);
    if (result != ParseResult::Run) return result;
    const int schemeChoices = !o.schemeName.IsEmpty() + o.schemeIndexGiven + o.allSchemes;
    if (schemeChoices > 1) {
        error.Set("--scheme, --scheme-index and --all-schemes exclude each other");
        return ParseResult::UsageError;
    }
    // The window options only make sense with a window.
    if (!o.watch && (o.allowSoftwareGl || !o.screenshotFile.IsEmpty() || o.frames > 0)) {
        error.Set("--allow-software-gl, --screenshot and --frames need --watch");
        return ParseResult::UsageError;
    }
    if (o.watch && o.allSchemes) {
        error.Set("--watch shows one match: it cannot be used with --all-schemes");
        return ParseResult::UsageError;
    }
    if (!OptionTable::ScreenshotPaired(o.screenshotFile, o.frames, error)) return ParseResult::UsageError;
    return ParseResult::Run;
}

int Main(int argc, char** argv) {
    Options options;
    StringDynA error;
    int exitCode = 0;
    if (OptionTable::EndsAfterParse(Parse(argc, argv, options, error, stdout), error, "--simulate", 0, 2, exitCode))
        return exitCode;
    // The folders are fixed before anything builds a path.
    OptionWords::ApplyFolders(options.resourceFolder, options.dataFolder);
    // The simulated match, watched or not, sets its own rules: it reads the
    // player's settings and writes nothing of the player's.
    Orvel::PathBuilder::KeepWritesApart(true);

    GAME::Schemes schemes;
    const StringDynA schemeFolder(Orvel::PathBuilder::Instance().BuildData("SCHEMES/"));
    if (!schemes.BuildFrom(schemeFolder.CStr())) {
        StringDynA why;
        WhyNoSchemes(schemeFolder.CStr(), why);
        std::fprintf(stderr, "detonaut: no schemes in %s: %s\n", schemeFolder.CStr(), why.CStr());
        return 1;
    }

    // The timing the match rules wait for comes from the animation files,
    // which need the converted pictures; without them the stand-in timing.
    GAME::AnimTiming timing;
    StringDynA note;
    bool animationFiles = ConvertSprites(note);
    if (animationFiles && !GAME::Animations::LoadTiming(timing)) {
        note.Set("the animation files are incomplete");
        animationFiles = false;
    }
    if (!animationFiles) {
        GAME::AnimTiming::MakeDefaults(timing);
        std::fprintf(stderr, "detonaut: %s: the built-in stand-in timing is used\n", note.CStr());
    }
    SimulationWorlds worlds;

    int32_t first = 0, last = static_cast<int32_t>(schemes.Count()) - 1;
    if (!options.schemeName.IsEmpty()) {
        first = last = FindScheme(schemes, options.schemeName.CStr());
        if (first < 0) {
            std::fprintf(stderr, "detonaut: no scheme '%s' in %s; there are:", options.schemeName.CStr(),
                         schemeFolder.CStr());
            for (uint32_t i = 0; i < schemes.Count(); ++i) std::fprintf(stderr, " %s", schemes.Get(i)->fileName.CStr());
            std::fprintf(stderr, "\n");
            return 2;
        }
    } else if (!options.allSchemes) {
        first = last = options.schemeIndexGiven ? options.schemeIndex : 0;
    }

    std::printf("simulate: %d computer players, seed %u, timing from %s\n", options.players, options.seed,
                animationFiles ? "the animation files" : "the built-in stand-in");
    bool ok = true;
    for (int32_t index = first; index <= last; ++index) {
        StoreRules(options, index);
        GAME::MatchRules rules;
        rules.ReadSettings(Orvel::Settings::Instance());
        GAME::Scheme* scheme = rules.schemeIndex >= 0 ? schemes.Get(static_cast<uint32_t>(rules.schemeIndex)) : nullptr;
        const GAME::MatchRules& r = rules;
        if (options.quiet)
            std::printf("scheme %s\n", scheme ? scheme->fileName.CStr() : "(none)");
        else
            std::printf(
                "scheme %s: world %d, games to win %d, match time %d, hurry walls %d, start position %d, "
                "team mode %d, kills win %d, annihilation %d, get ready %d, bomb countdown %d, "
                "powerful extras delay %d, no sleepy players %d, ice slide %d\n",
                scheme ? scheme->fileName.CStr() : "(none)", r.worldIndex, r.gamesToWin, r.matchTime, r.hurryRings,
                r.startPosition, r.teamMode, r.killsWin, r.annihilation, r.getReady, r.bombCountdown,
                r.powerfulExtrasDelay, r.noSleepyPlayers, r.iceSlide);
        // Fresh sound slots for every match: their draws and shuffles are part
        // of the match, and no match may depend on the ones played before it.
        // Watched, the sounds register after the resource definitions (which
        // would forget them) and play through the window's audio; otherwise
        // there is no player: the slots draw their numbers, nothing sounds.
        if (options.watch) Orvel::Resources::Instance().LoadDefinitions();
        GAME::SfxManager sfx;
        sfx.LoadTable();
        if (options.watch) sfx.SetPlayer(&AudioHost::SlotPlayer());
        if (scheme && !scheme->Complete()) {
            // A blank arena is no match: refused with what --check-data says of the file.
            StringDynA damage;
            scheme->DescribeDamage(damage);
            std::fprintf(stderr, "detonaut: the match cannot start: %s\n", damage.CStr());
            std::printf("error: the scheme %s is damaged: the match cannot start\n", scheme->fileName.CStr());
            ok = false;
            continue;
        }
        if (!PlayMatch(options, scheme, rules, timing, worlds, sfx)) ok = false;
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}

}  // namespace Simulate
