// detonaut_gameserver: the game-server list that network games use to find
// each other by name. One process, one SQLite file; see README.md.
#include "services/gameserver/GameList.h"
#include "services/gameserver/GameService.h"
#include "services/gameserver/HttpFrontEnd.h"
#include "services/gameserver/Relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr int kDefaultPort = 4780;

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: detonaut_gameserver [options]\n"
                 "  --port N          TCP port to listen on (default %d; 0 takes a free one)\n"
                 "  --bind ADDRESS    local address to listen on, IPv4 or IPv6 (default ::, every\n"
                 "                    IPv6 and IPv4 address; 0.0.0.0 on a machine without IPv6)\n"
                 "  --db FILE         the list's SQLite file (default\n"
                 "                    $XDG_DATA_HOME/Orvel/Detonaut/gameserver.sqlite)\n"
                 "  --expiry SECONDS  forget a game not renewed for this long (default 600)\n"
                 "  --max-games N     live games in the list (default 10000)\n"
                 "  --max-per-host N  live games from one address (default 32)\n"
                 "  --reach-wait-ms N how long the check whether a new game can be reached from\n"
                 "                    outside waits for the host's answer (default 1500; 0: no checks)\n"
                 "  --timeout-ms N    close a connection idle this long, or whose request is not\n"
                 "                    whole within twice this time (default %d, whole seconds)\n"
                 "  --relay-address A relay games for hosts nobody can reach; A is the relay's\n"
                 "                    address as players reach it (IPv4, IPv6 or a host name)\n"
                 "  --relay-port N    the relay's control port (default 4781; 0 takes a free one)\n"
                 "  --relay-ports A-B the relayed games' ports (default 4782-4881)\n"
                 "  --relay-games N   games relayed at once (default: as many as there are ports)\n"
                 "  --relay-rate N    bytes per second a relayed game may pass (default 262144)\n"
                 "  --relay-idle S    close a relay connection silent this long (default 60)\n"
                 "  --help            print this and quit\n",
                 kDefaultPort, GameServer::kDefaultTimeoutMs);
}

std::string DefaultDatabase() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : ".") + "/.local/share";
    }
    return base + "/Orvel/Detonaut/gameserver.sqlite";
}

// A whole decimal number within [low, high]: digits only, no blanks or sign.
bool ParseNumber(const char* text, long long low, long long high, long long* out) {
    if (!text || !*text || std::strlen(text) > 18 || std::strspn(text, "0123456789") != std::strlen(text)) {
        return false;
    }
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// The relay's address as the list hands it out: an IPv4 or IPv6 address
// (without brackets) or a host name, nothing that could break the answer.
bool IsRelayAddress(const char* text) {
    if (!text || !*text || std::strlen(text) > 253) return false;
    return std::strspn(text, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.:-") == std::strlen(text);
}

// Whether this machine can open IPv6 sockets at all (a kernel without IPv6,
// or with it switched off, refuses them).
bool HasIPv6() {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// "A-B": the first and last port of a range.
bool ParseRange(const char* text, long long* first, long long* last) {
    const char* dash = text ? std::strchr(text, '-') : nullptr;
    if (!dash || dash - text > 5) return false;
    const std::string low(text, dash);
    return ParseNumber(low.c_str(), 1, 65535, first) && ParseNumber(dash + 1, 1, 65535, last) && *first <= *last;
}

}  // namespace

int main(int argc, char** argv) {
    long long port = kDefaultPort;
    std::string bind;
    std::string database = DefaultDatabase();
    GameServer::ListLimits limits;
    long long timeoutMs = GameServer::kDefaultTimeoutMs;
    GameServer::ReachLimits reach;
    GameServer::RelayLimits relayLimits;
    std::string relayAddress;
    // Every option but --help takes one value.
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        long long last = 0;
        if (option == "--help" || option == "-h") {
            Usage(stdout);
            return 0;
        } else if (option == "--port" && ParseNumber(value, 0, 65535, &number)) {
            port = number;
        } else if (option == "--bind" && value && *value) {
            bind = value;
            // "[2001:db8::1]" as a web address writes it: the address alone.
            if (bind.size() > 2 && bind.front() == '[' && bind.back() == ']') bind = bind.substr(1, bind.size() - 2);
        } else if (option == "--db" && value && *value) {
            database = value;
        } else if (option == "--expiry" && ParseNumber(value, 1, 7 * 24 * 3600, &number)) {
            limits.expirySeconds = number;
        } else if (option == "--max-games" && ParseNumber(value, 1, 1000000, &number)) {
            limits.maxGames = number;
        } else if (option == "--max-per-host" && ParseNumber(value, 1, 1000000, &number)) {
            limits.maxGamesPerAddress = number;
        } else if (option == "--reach-wait-ms" && ParseNumber(value, 0, 10000, &number)) {
            reach.waitMs = static_cast<int>(number);
        } else if (option == "--timeout-ms" && ParseNumber(value, 100, 600000, &number)) {
            // Not in the usage: tests shorten the wait for a slow client with it.
            timeoutMs = number;
        } else if (option == "--relay-address" && IsRelayAddress(value)) {
            relayAddress = value;
        } else if (option == "--relay-port" && ParseNumber(value, 0, 65535, &number)) {
            relayLimits.controlPort = static_cast<int>(number);
        } else if (option == "--relay-ports" && ParseRange(value, &number, &last)) {
            relayLimits.firstPort = static_cast<int>(number);
            relayLimits.lastPort = static_cast<int>(last);
        } else if (option == "--relay-games" && ParseNumber(value, 1, 65535, &number)) {
            relayLimits.maxGames = static_cast<int>(number);
        } else if (option == "--relay-rate" && ParseNumber(value, 1024, 1000000000, &number)) {
            relayLimits.bytesPerSecond = number;
        } else if (option == "--relay-idle" && ParseNumber(value, 1, 86400, &number)) {
            relayLimits.idleMs = static_cast<int>(number * 1000);
        } else if (option == "--relay-wait-ms" && ParseNumber(value, 100, 600000, &number)) {
            // Not in the usage: tests shorten the relay's waits for a player's
            // pairing and for a connection's first line with it.
            relayLimits.pairWaitMs = static_cast<int>(number);
            relayLimits.firstLineMs = static_cast<int>(std::min<long long>(number, relayLimits.firstLineMs));
        } else {
            std::fprintf(stderr, "detonaut_gameserver: bad option or value: %s%s%s\n", option.c_str(), value ? " " : "",
                         value ? value : "");
            Usage(stderr);
            return 2;
        }
    }

    // Every IPv6 and IPv4 address by default: one dual-stack socket takes
    // both, IPv4 callers as IPv4-mapped addresses.
    if (bind.empty()) bind = HasIPv6() ? "::" : "0.0.0.0";

    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(database).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ignored);
    }
    GameServer::GameList list(limits);
    std::string error;
    if (!list.Open(database, &error)) {
        std::fprintf(stderr, "detonaut_gameserver: %s\n", error.c_str());
        return 1;
    }
    // The relay listens where the list does, in the same family.
    relayLimits.bindAddress = bind;
    relayLimits.maxTokens = static_cast<size_t>(limits.maxGames);
    GameServer::Relay relay(relayLimits);
    GameServer::GameService service(list, nullptr, reach, &relay, relayAddress);
    GameServer::HttpFrontEnd front(service, 4, static_cast<int>(timeoutMs));

    // SIGINT and SIGTERM end the service cleanly: they are taken by a thread
    // of their own (blocked here before any other thread exists).
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int relayPort = -1;
    if (!relayAddress.empty()) {
        relayPort = relay.Start(&error);
        if (relayPort < 0) {
            std::fprintf(stderr, "detonaut_gameserver: relay: %s\n", error.c_str());
            return 1;
        }
    }

    const int bound = front.Bind(bind, static_cast<int>(port));
    if (bound < 0) {
        std::fprintf(stderr, "detonaut_gameserver: cannot listen on %s port %lld\n", bind.c_str(), port);
        return 1;
    }
    // An IPv6 address goes in brackets in a web address.
    const bool six = bind.find(':') != std::string::npos && bind.front() != '[';
    std::printf("detonaut_gameserver: listening on http://%s%s%s:%d/orvelgameserver.php (list %s, expiry %lld s)\n",
                six ? "[" : "", bind.c_str(), six ? "]" : "", bound, database.c_str(),
                static_cast<long long>(limits.expirySeconds));
    if (relayPort >= 0) {
        std::printf("detonaut_gameserver: relay at %s, control port %d, games' ports %d-%d\n", relayAddress.c_str(),
                    relayPort, relayLimits.firstPort, relayLimits.lastPort);
    }
    std::fflush(stdout);

    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        front.Stop();
    });
    const bool ok = front.Run();
    // Run also ends when listening fails; wake the waiter in that case.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    relay.Stop();
    list.Close();
    std::printf("detonaut_gameserver: stopped\n");
    return ok ? 0 : 1;
}
