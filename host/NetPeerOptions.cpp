// The options of --net-peer: the table (with its --help), the checks
// between them, and the list of slots.
#include <cstring>
#include <vector>

#include "NetPeer.h"
#include "game/net/NetworkGame.h"

namespace NetPeer {

namespace {

using Orvel::StringDynA;

// "0,3,7": distinct slot numbers 0..9.
bool ParseSlots(const char* text, Options& o) {
    // The list starts afresh on each call, so a second --slots replaces the first. An empty text
    // never enters the loop and passes with no slots.
    o.slotCount = 0;
    // Marks the slots already listed, so a repeat such as "0,0" is refused.
    bool seen[Options::kSlots] = {};
    const char* p = text;
    while (*p) {
        // Trace of "0,3,7": 0 is stored, the comma is skipped, then 3, the comma, and 7 with the
        // end of text, giving slotCount 3.
        if (*p < '0' || *p > '9') return false;
        const int slot = *p - '0';
        ++p;
        // Each slot is one digit, so "10" is refused here rather than read as ten.
        if (*p >= '0' && *p <= '9') return false;  // two digits: no such slot
        if (seen[slot]) return false;
        seen[slot] = true;
        o.slots[o.slotCount++] = slot;
        if (*p == ',') {
            ++p;
            // A trailing comma ("0,") is refused, as is any other separator, for example "0;1".
            if (!*p) return false;
        } else if (*p) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The mode has to be the very first argument after the program name; "--net-peer" anywhere else
// does not count.
bool Requested(int argc, char** argv) { return argc > 1 && !std::strcmp(argv[1], "--net-peer"); }

namespace {

// The roles of the options: a bit each.
constexpr uint8_t kHost = 1;
constexpr uint8_t kJoin = 2;
// Indexed by the role's bit value: 1 gives "the host", 2 gives "joining", and index 0 is not a
// role.
const char* const kRoleNames[] = {nullptr, "the host", "joining"};

// The host's address as the join menu takes it; a name is no address here
// (the game would look it up on the list as a game's name).
bool StoreAddress(Options& o, const OptionTable::Value& v, StringDynA&) {
    StringDynA numeric;
    uint16_t port = 0;
    if (!GAME::NetworkListing::CanonicalAddress(v.text, numeric, &port)) return false;
    o.address.Set(v.text);
    return true;
}

bool StoreRelay(Options& o, const OptionTable::Value& v, StringDynA&) {
    // Exact, case-sensitive words only, so "Auto" or "ALWAYS" is refused.
    if (std::strcmp(v.text, "auto") && std::strcmp(v.text, "always") && std::strcmp(v.text, "never")) return false;
    o.relay.Set(v.text);
    return true;
}

bool StoreSlots(Options& o, const OptionTable::Value& v, StringDynA&) {
    if (!ParseSlots(v.text, o)) return false;
    // slotsGiven is set only when the list parses. Parse reads it to decide whether a host gets
    // slot 0 by default, so an empty --slots "" leaves a host with no slots at all.
    o.slotsGiven = true;
    return true;
}

using Table = std::vector<OptionTable::Option<Options>>;

const Table& OptionRows() {
    using namespace OptionTable;
    using O = Options;
    // Names, passwords and files: a longer one is a mistake.
    constexpr int64_t kMaxText = 1024;
    // The table is built once, on the first call, through a function-local static; Parse and
    // PrintUsage then share the same rows, so --help lists what is accepted.
    static const Table options = [] {
        // The rows without a role apply to host and join alike. --port appears twice: the host may
        // give 0 for any free port, while a joining peer must name a real port from 1 up, and its
        // row has no label or help of its own.
        Table t = {
            HelpRow<O>(nullptr, nullptr),
            ResourceFolderRow<&O::resourceFolder>(),
            DataFolderRow<&O::dataFolder>(),
            Number<O>("--port", 0, 65535, Set<&O::port>, "--port N",
                      "host: the port to listen on (0: any free one, which is\n"
                      "printed); join: the host's port (default 4711)")
                .For(kHost),
            Number<O>("--port", 1, 65535, Set<&O::port>, nullptr, nullptr).For(kJoin),
            Custom<O>("--address", StoreAddress, "an IPv4 or IPv6 address, optionally with a port", "--address A",
                      "join: the host's address, IPv4 or IPv6 (127.0.0.1, ::1); a\n"
                      "port given with it ([::1]:4711, 127.0.0.1:4711) takes the\n"
                      "place of --port"),
            Text<O>("--gameserver", Set<&O::gameServer>, "--gameserver URL",
                    "the game-server list to use (with --game)", kMaxText),
            Text<O>("--game", Set<&O::gameName>, "--game NAME",
                    "host: list the game under NAME; join: join the game NAME", kMaxText),
            Text<O>("--pass", Set<&O::password>, "--pass P", "the game's password (host with --game)", kMaxText),
            Text<O>("--nick", Set<&O::nick>, "--nick NAME", "the name shown to the others (default host or client)",
                    kMaxText),
            Custom<O>("--slots", StoreSlots, "a list of different slots 0 to 9 such as 0,4", "--slots LIST",
                      "the player slots to claim, e.g. 0,4 (host default 0, join none)"),
            Text<O>("--inputs", Set<&O::inputsFile>, "--inputs FILE",
                    "scripted inputs (detonaut-inputs format): this machine's slots\n"
                    "follow their columns, row f being read after f frames of a round",
                    kMaxText),
            Text<O>("--hash-log", Set<&O::hashLogFile>, "--hash-log FILE",
                    "write \"round frame hash\" for every simulated frame", kMaxText),
            Number<O>("--hash-interval", 0, 1000000, Set<&O::hashInterval>, "--hash-interval N",
                      "host: frames between two state-hash checks (0: none)"),
            Number<O>("--wait", 1, 3600, Set<&O::waitSeconds>, "--wait S",
                      "seconds to wait for the others before the match (default 60)"),
            Number<O>("--version-number", INT32_MIN, INT32_MAX, SetGiven<&O::version, &O::versionGiven>,
                      "--version-number N", "claim this protocol version instead of the program's"),
            Flag<O>("--classic", Set<&O::classic>, "--classic",
                    "speak only the classic chunks (no extensions: no desync\n"
                    "check, no pipelined rounds)"),
            Flag<O>("--quiet", Set<&O::quiet>, "--quiet", "print only the summary"),
            Heading<O>("Host only:"),
        };
        // Each of these rows is tagged kHost by the loop below. Ranges start at 1 where 0 has a
        // meaning only as the default. For example, players = 0 (own slots plus one per client)
        // comes only from leaving --players out.
        const Option<O> hostRows[] = {
            Number<O>("--clients", 1, GAME::NetworkGame::kMaxClients, Set<&O::clients>, "--clients N",
                      "clients to wait for in the lobby, 1 to 9 (default 1)"),
            Number<O>("--players", 1, Options::kSlots, Set<&O::players>, "--players N",
                      "slots taken in all before the match (default: own slots\n"
                      "and one per client)"),
            Number<O>("--step", 10, 1000, Set<&O::stepHz>, "--step N", "frame time 1/N s, 10 to 1000 (default 60)"),
            Number<O>("--fps", 0, 10000, Set<&O::fps>, "--fps N",
                      "frames per second to hold (default 0: as fast as the\n"
                      "clients take the frames)"),
            Number<O>("--rounds", 1, 100000, Set<&O::rounds>, "--rounds N",
                      "stop after N rounds (default: when the match is won)"),
            Number<O>("--frames", 1, INT32_MAX, Set<&O::frames>, "--frames N", "stop after N simulated frames in all"),
            Number<O>("--message-frames", 1, 100000, Set<&O::messageFrames>, "--message-frames N",
                      "frames a round's result is shown (default 30)"),
            Number<O>("--lobby-frames", 0, 100000, Set<&O::lobbyFrames>, "--lobby-frames N",
                      "frames the lobby stays open once the clients are in (default 0)"),
            Number<O>("--pipeline", 0, 1, Set<&O::pipeline>, "--pipeline 0|1",
                      "pipeline the rounds when every client can (default 1)"),
            Number<O>("--fair", 0, 1, Set<&O::fair>, "--fair 0|1",
                      "delay the host's own players as long as the clients' inputs\n"
                      "take to arrive (default 1; not in predicted rounds)"),
            Number<O>("--predict", 0, 1, Set<&O::predict>, "--predict 0|1",
                      "predict the rounds when every client can: each machine\n"
                      "shows its own players' moves at once (default 1)"),
            Number<O>("--open-port", 0, 1, Set<&O::openPort>, "--open-port 0|1",
                      "open the port on the home router with NAT-PMP or UPnP\n"
                      "(default 1); how others join is printed once known"),
            Custom<O>("--relay", StoreRelay, "auto, always or never", "--relay auto|always|never",
                      "with --game: host through the game list's relay always,\n"
                      "never, or when the list cannot reach the game (default auto)"),
            Number<O>("--scheme-index", 0, INT32_MAX, SetGiven<&O::schemeIndex, &O::schemeIndexGiven>,
                      "--scheme-index N", "the scheme by its index in the sorted list"),
        };
        // Each host row gets the host role before it is appended, so the role list above stays
        // free of repeated .For calls.
        for (const Option<O>& row : hostRows) t.push_back(row.For(kHost));
        t.push_back(RuleList<O>());
        // The match-rule options are added for the host alone, after their list in --help.
        MatchRuleOptions::AddTo<&O::rules>(t, kHost, nullptr, nullptr);
        // For the tests of the desync check, the pause and leaving; not in --help.
        t.push_back(Number<O>("--test-desync-after", 1, INT32_MAX, Set<&O::desyncAfter>, nullptr, nullptr));
        t.push_back(Number<O>("--test-pause-at", 1, INT32_MAX, Set<&O::pauseAt>, nullptr, nullptr).For(kJoin));
        t.push_back(Number<O>("--test-pause-for", 0, INT32_MAX, Set<&O::pauseMessages>, nullptr, nullptr).For(kJoin));
        t.push_back(Number<O>("--test-leave-at", 1, INT32_MAX, Set<&O::leaveAt>, nullptr, nullptr).For(kJoin));
        return t;
    }();
    return options;
}

// The fourth text is a format taking the range's two bounds as long long, as RefuseValue uses it,
// e.g. --wait 0 is "not a whole number from 1 to 3600"; kRoleNames gives the names of the two
// roles.
const OptionTable::ModeText kMode = {
    "Usage: detonaut --net-peer host|join [options]\n"
    "One machine of a network game without window, graphics or sound: it goes through\n"
    "the lobby, the colour and level selection into the match like the screens do, its\n"
    "players steered by scripted inputs.\n",
    "Exit status: 0 played to the end, 1 the match could not start, 2 wrong command line,\n"
    "3 could not connect (or the others did not come in time), 4 connection lost,\n"
    "5 out of step with the host.\n",
    "unknown option '%s'",
    "a whole number from %lld to %lld",
    true,
    false,
    nullptr,
    kRoleNames,
};

}  // namespace

// The usage comes from the same rows that Parse uses.
void PrintUsage(FILE* to) { OptionTable::PrintUsage(kMode, OptionRows(), to); }

ParseResult Parse(int argc, char** argv, Options& o, StringDynA& error, FILE* out) {
    int i = 1;
    // "--net-peer" is skipped when present, so the arguments may be passed with or without it;
    // "--help" is checked before the role so it works without host or join.
    if (i < argc && !std::strcmp(argv[i], "--net-peer")) ++i;
    if (i < argc && !std::strcmp(argv[i], "--help")) {
        PrintUsage(out);
        return ParseResult::Done;
    }
    if (i >= argc || (std::strcmp(argv[i], "host") != 0 && std::strcmp(argv[i], "join") != 0)) {
        error.Set("--net-peer needs 'host' or 'join'");
        return ParseResult::UsageError;
    }
    o.host = !std::strcmp(argv[i], "host");
    // The remaining options are read from the one after the role, under that role's bit; a result
    // other than Run (help shown or a usage error) is passed straight back before the checks
    // between options.
    const ParseResult result =
        OptionTable::Parse(kMode, OptionRows(), argc, argv, i + 1, o.host ? kHost : kJoin, o, error, out);
    if (result != ParseResult::Run) return result;
    // A joining peer needs exactly one way to find the host: an address or a listed game's name.
    if (!o.host && o.address.IsEmpty() && o.gameName.IsEmpty()) {
        error.Set("join needs --address A or --game NAME");
        return ParseResult::UsageError;
    }
    if (!o.address.IsEmpty() && !o.gameName.IsEmpty()) {
        error.Set("--address and --game exclude each other");
        return ParseResult::UsageError;
    }
    if (o.host && !o.address.IsEmpty()) {
        error.Set("--address is for joining");
        return ParseResult::UsageError;
    }
    // Only hosting a listed game demands a password; joining one without --pass is accepted here.
    if (o.host && !o.gameName.IsEmpty() && o.password.IsEmpty()) {
        error.Set("a listed game needs --pass P");
        return ParseResult::UsageError;
    }
    // Without --slots a host claims slot 0 and a joining peer claims none. For example, "host
    // --slots 4" claims only slot 4, not slots 0 and 4.
    if (!o.slotsGiven && o.host) {
        o.slots[0] = 0;
        o.slotCount = 1;
    }
    // The default name follows the role.
    if (o.nick.IsEmpty()) o.nick.Set(o.host ? "host" : "client");
    return ParseResult::Run;
}

}  // namespace NetPeer
