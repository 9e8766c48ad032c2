// detonaut_gameserver: the game-server list that network games use to find
// each other by name. One process, one SQLite file; see README.md.
#include "services/gameserver/GameList.h"
#include "services/gameserver/GameService.h"
#include "services/gameserver/HttpFrontEnd.h"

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
                 "  --bind ADDRESS    local address to listen on (default 0.0.0.0, all IPv4)\n"
                 "  --db FILE         the list's SQLite file (default\n"
                 "                    $XDG_DATA_HOME/Orvel/Detonaut/gameserver.sqlite)\n"
                 "  --expiry SECONDS  forget a game not renewed for this long (default 600)\n"
                 "  --max-games N     live games in the list (default 10000)\n"
                 "  --max-per-host N  live games from one address (default 32)\n"
                 "  --reach-wait-ms N how long the check whether a new game can be reached from\n"
                 "                    outside waits for the host's answer (default 1500; 0: no checks)\n"
                 "  --timeout-ms N    close a connection idle this long, or whose request is not\n"
                 "                    whole within twice this time (default %d, whole seconds)\n"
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

}  // namespace

int main(int argc, char** argv) {
    long long port = kDefaultPort;
    std::string bind = "0.0.0.0";
    std::string database = DefaultDatabase();
    GameServer::ListLimits limits;
    long long timeoutMs = GameServer::kDefaultTimeoutMs;
    GameServer::ReachLimits reach;
    // Every option but --help takes one value.
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        if (option == "--help" || option == "-h") {
            Usage(stdout);
            return 0;
        } else if (option == "--port" && ParseNumber(value, 0, 65535, &number)) {
            port = number;
        } else if (option == "--bind" && value && *value) {
            bind = value;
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
        } else {
            std::fprintf(stderr, "detonaut_gameserver: bad option or value: %s%s%s\n", option.c_str(), value ? " " : "",
                         value ? value : "");
            Usage(stderr);
            return 2;
        }
    }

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
    GameServer::GameService service(list, nullptr, reach);
    GameServer::HttpFrontEnd front(service, 4, static_cast<int>(timeoutMs));

    // SIGINT and SIGTERM end the service cleanly: they are taken by a thread
    // of their own (blocked here before any other thread exists).
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const int bound = front.Bind(bind, static_cast<int>(port));
    if (bound < 0) {
        std::fprintf(stderr, "detonaut_gameserver: cannot listen on %s port %lld\n", bind.c_str(), port);
        return 1;
    }
    std::printf("detonaut_gameserver: listening on http://%s:%d/orvelgameserver.php (list %s, expiry %lld s)\n",
                bind.c_str(), bound, database.c_str(), static_cast<long long>(limits.expirySeconds));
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
    list.Close();
    std::printf("detonaut_gameserver: stopped\n");
    return ok ? 0 : 1;
}
