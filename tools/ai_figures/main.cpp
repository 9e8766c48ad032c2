// ai_figures_report: how well the computer players play, measured over the
// schemes of a data set. For each player count it plays one match per scheme
// and seed with the usual rules and a clock (by default 180 s), then the
// same without a clock, and prints:
//   own-bomb deaths and kills by an opponent as shares of all deaths,
//   the share of their time alive they stood still,
//   rounds without a clock that never ended (and of those, the ones where
//   walls kept the players apart),
//   kicks, punches and trigger bombs fired, with the player-minutes the
//   extras were held.
// Everything is deterministic: the same data set gives the same figures.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AiFigures.h"
#include "game/match/Schemes.h"

#ifdef DETONAUT_HAVE_FREE_DATA
#include <unistd.h>

#include "tools/make_free_data/FreeData.h"
#endif

namespace {

// Goes to stdout for --help, and to stderr before an exit code of 2.
void Usage(FILE* to) {
    std::fputs(
        "Usage: ai_figures_report [DATA_DIR] [options]\n"
        "Plays computer players on every scheme of DATA_DIR/SCHEMES (without DATA_DIR:\n"
        "on a free data set made in a temporary folder) and prints their figures.\n"
        "  --players LIST    player counts, comma separated, 2 to 10 (default 2,4,10)\n"
        "  --seeds N         seeds 1..N for every scheme, 1 to 100 (default 3)\n"
        "  --match-time S    the clock of the measured matches, 1 to 3600 s (default 180)\n"
        "  --no-stall-check  skip the matches without a clock\n",
        to);
}

// Accepts only a whole decimal number in [lo, hi] with nothing after it: "12" passes, while "12x",
// "" and out-of-range values fail and leave `out` unchanged. errno is cleared first, so a strtol
// overflow is noticed.
bool ParseInt(const char* text, long lo, long hi, long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits on commas and parses each part as a count from 2 to 10, so "2,4,10" gives {2,4,10}. An
// empty part, as in "2,,4" or a trailing comma, fails. At most nine counts are taken: a tenth part
// ends the loop and the whole list is refused.
bool ParseList(const char* text, std::vector<int>& out) {
    out.clear();
    std::string s(text ? text : "");
    size_t from = 0;
    while (from <= s.size() && out.size() < 9) {
        const size_t comma = s.find(',', from);
        const std::string part = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        long v = 0;
        if (!ParseInt(part.c_str(), 2, 10, v)) return false;
        out.push_back(static_cast<int>(v));
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
    return false;
}

// At 60 frames a second a minute is 3600 frames, so 3 uses over 7200 frames gives "1.50"; no
// frames gives "-".
std::string Rate(int64_t uses, int64_t frames) {
    // Uses per minute of holding the extra (60 frames a second).
    if (frames <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(uses) * 3600.0 / static_cast<double>(frames));
    return text;
}

}  // namespace

// Reads the options, picks or generates the data folder, loads its schemes, then prints one table
// row per player count.
int main(int argc, char** argv) {
    std::string data;
    std::vector<int> counts = {2, 4, 10};
    long seeds = 3, matchTime = 180;
    bool stallCheck = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // `value` is the next argument or null. Options that take it skip it with ++i only after
        // it parsed.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(a, "--help")) {
            Usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--players")) {
            if (!ParseList(value, counts)) {
                std::fprintf(stderr, "ai_figures_report: --players needs a list of counts from 2 to 10\n");
                return 2;
            }
            ++i;
        } else if (!std::strcmp(a, "--seeds")) {
            if (!ParseInt(value, 1, 100, seeds)) {
                std::fprintf(stderr, "ai_figures_report: --seeds needs a number from 1 to 100\n");
                return 2;
            }
            ++i;
        } else if (!std::strcmp(a, "--match-time")) {
            if (!ParseInt(value, 1, 3600, matchTime)) {
                std::fprintf(stderr, "ai_figures_report: --match-time needs a number from 1 to 3600\n");
                return 2;
            }
            ++i;
        } else if (!std::strcmp(a, "--no-stall-check")) {
            stallCheck = false;
        } else if (a[0] == '-' || !data.empty()) {
            std::fprintf(stderr, "ai_figures_report: unexpected '%s'\n", a);
            Usage(stderr);
            return 2;
        } else {
            data = a;
        }
    }

    std::string made;  // a temporary folder to remove at the end
    // Without DATA_DIR, a free data set is generated in a new folder under /tmp, which is removed
    // at the end. Builds without the generator have no default and exit with the usage text.
    if (data.empty()) {
#ifdef DETONAUT_HAVE_FREE_DATA
        char pattern[] = "/tmp/detonaut-ai-figures-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "ai_figures_report: cannot make a temporary folder\n");
            return 1;
        }
        made = pattern;
        data = made + "/DATA";
        FreeData::Summary summary;
        std::string error;
        if (!FreeData::Generate(data, FreeData::Options(), summary, error)) {
            std::fprintf(stderr, "ai_figures_report: cannot make the free data set: %s\n", error.c_str());
            return 1;
        }
#else
        Usage(stderr);
        return 2;
#endif
    }

    GAME::Schemes schemes;
    const std::string folder = data + "/SCHEMES/";
    // With no schemes the exit status becomes 1, but the run still reaches the cleanup below.
    const bool haveSchemes = schemes.BuildFrom(folder.c_str()) && schemes.Count() > 0;
    if (!haveSchemes) std::fprintf(stderr, "ai_figures_report: no schemes in %s\n", folder.c_str());

    int result = haveSchemes ? 0 : 1;
    if (haveSchemes) {
        std::printf("computer players on %u schemes x %ld seeds, match time %ld s (stall check: no clock)\n",
                    schemes.Count(), seeds, matchTime);
        std::printf("%-7s %6s %6s %8s %8s %7s %7s %8s %9s %12s %12s %12s\n", "players", "rounds", "deaths", "own%",
                    "byOpp%", "wall%", "still%", "stalled", "(apart)", "kicks(/min)", "punch(/min)", "trig(/min)");
        for (int players : counts) {
            // `c` gathers the timed matches and `stall` the matches without a clock. Only `stall`
            // feeds the stalled columns; every other column comes from `c`.
            AiFigures::Counts c, stall;
            for (uint32_t s = 0; s < schemes.Count(); ++s)
                for (long seed = 1; seed <= seeds; ++seed) {
                    GAME::MatchRules rules;
                    rules.schemeIndex = static_cast<int32_t>(s);
                    rules.matchTime = static_cast<int32_t>(matchTime);
                    // Each match is capped at 20 rounds and uses the runner's own frame cap. A
                    // match that cannot start is skipped and adds nothing.
                    AiFigures::PlayMatch(schemes.Get(s), rules, players, static_cast<uint32_t>(seed), 20, 0, c);
                    if (stallCheck) {
                        // A matchTime of 0 means no clock. The same scheme and seed are played
                        // again, so the two runs differ in the clock.
                        rules.matchTime = 0;
                        AiFigures::PlayMatch(schemes.Get(s), rules, players, static_cast<uint32_t>(seed), 20, 0, stall);
                    }
                }
            // Without the stall check these two columns print "-".
            char stalled[32] = "-", apart[32] = "-";
            if (stallCheck) {
                std::snprintf(stalled, sizeof stalled, "%d/%d", stall.stalled, stall.rounds);
                std::snprintf(apart, sizeof apart, "(%d)", stall.stalledApart);
            }
            const std::string kicks = std::to_string(c.kicks) + "(" + Rate(c.kicks, c.kickFrames) + ")";
            const std::string punches = std::to_string(c.punches) + "(" + Rate(c.punches, c.punchFrames) + ")";
            const std::string triggers = std::to_string(c.triggers) + "(" + Rate(c.triggers, c.triggerFrames) + ")";
            std::printf("%-7d %6d %6d %8s %8s %7s %7s %8s %9s %12s %12s %12s\n", players, c.rounds, c.deaths,
                        AiFigures::Counts::Percent(c.ownBombs, c.deaths).c_str(),
                        AiFigures::Counts::Percent(c.byOthers, c.deaths).c_str(),
                        AiFigures::Counts::Percent(c.walls, c.deaths).c_str(),
                        AiFigures::Counts::Percent(c.stillFrames, c.aliveFrames).c_str(), stalled, apart, kicks.c_str(),
                        punches.c_str(), triggers.c_str());
            // Flushed after each row, so rows appear as they are finished.
            std::fflush(stdout);
        }
    }
    if (!made.empty()) {
        // The path from mkdtemp is put in single quotes for the shell.
        const std::string cmd = "rm -rf '" + made + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "ai_figures_report: could not remove %s\n", made.c_str());
    }
    return result;
}
