// The game-server list service answering over loopback HTTP with 1,000 games
// listed: joins (the common request), renewals (a password check and a
// write each) and refusals of malformed requests, each on a new connection
// as the game makes them, joins on one kept-alive connection, and the list of
// games the join menu asks for (its first 100 of the 1,000).
// Run it on one core: taskset -c 0 bench_gameserver
#include "services/gameserver/GameList.h"
#include "services/gameserver/GameService.h"
#include "services/gameserver/HttpFrontEnd.h"
#include "support/TestFiles.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The number of games seeded into the list; each query wraps its index modulo this, so every
// request names a game that exists.
constexpr int kGames = 1000;

// One service for the whole program, its list filled once.
struct Service {
    // Declared first so that dir can bind to its path and so that it is destroyed last, after the
    // destructor has closed the database file inside it.
    const fixtures::TempFolder folder{"bench-gameserver"};
    const std::string& dir = folder.path;
    // Members are destroyed in reverse order after the destructor body runs: front goes before
    // service, and service goes before list, which it references.
    std::unique_ptr<GameServer::GameList> list;
    std::unique_ptr<GameServer::GameService> service;
    std::unique_ptr<GameServer::HttpFrontEnd> front;
    std::thread thread;
    int port = -1;

    // Any failure aborts the program, because none of the benchmarks can run without a working
    // service.
    Service() {
        if (dir.empty()) {
            std::fprintf(stderr, "bench_gameserver: no temporary folder\n");
            std::abort();
        }
        GameServer::ListLimits limits;
        limits.maxGamesPerAddress = kGames + 10;
        list = std::make_unique<GameServer::GameList>(limits);
        std::string error;
        if (!list->Open(dir + "/games.sqlite", &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        service = std::make_unique<GameServer::GameService>(*list);
        for (int i = 0; i < kGames; ++i) {
            GameServer::StartRequest r;
            r.product = "Detonaut";
            r.name = "game " + std::to_string(i);
            r.password = "pw" + std::to_string(i);
            r.address = "127.0.0.1";
            r.port = 4711;
            // Game i gets the password pwi, which RenewQuery sends back for the same index.
            list->Start(r, service->Now());
        }
        // Room for the idle connections on both ends.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        // The soft limit is raised only when it is below 4096 and the hard limit allows more, and
        // never past the hard limit: soft 1024 with hard 2048 gives 2048.
        if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
            files.rlim_cur = files.rlim_max < 4096 ? files.rlim_max : 4096;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        front = std::make_unique<GameServer::HttpFrontEnd>(*service);
        // Port 0 lets the system choose a free port; Bind returns it, and every client connects
        // there.
        port = front->Bind("127.0.0.1", 0);
        // Run serves requests on its own thread until the destructor calls Stop; the benchmarks
        // reach it over loopback.
        thread = std::thread([this] { front->Run(); });
    }
    ~Service() {
        // Stop comes first so that Run returns and join can finish; only then is the database
        // closed.
        front->Stop();
        thread.join();
        list->Close();
    }
};

// A function-local static: the service starts when the first benchmark asks for it and is shared
// by all of them until exit.
Service& TheService() {
    static Service s;
    return s;
}

// Sends one request per iteration, using query(i) for i = 0, 1, 2 and so on. With keepAlive the
// requests reuse kept; otherwise each one gets a fresh Client, so connecting is inside the timing.
// A missing response counts as status 0, which ends the run with an error.
void Request(benchmark::State& state, const std::string& (*query)(int64_t), int expected, bool keepAlive) {
    Service& s = TheService();
    httplib::Client kept("127.0.0.1", s.port);
    kept.set_keep_alive(true);
    kept.set_tcp_nodelay(true);
    int64_t i = 0;
    for (auto _ : state) {
        std::string path = "/orvelgameserver.php?" + query(i++);
        int status = 0;
        if (keepAlive) {
            auto res = kept.Get(path.c_str());
            status = res ? res->status : 0;
        } else {
            httplib::Client once("127.0.0.1", s.port);
            auto res = once.Get(path.c_str());
            status = res ? res->status : 0;
        }
        if (status != expected) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The buffer is thread_local, so each thread gets a reference that stays valid until that thread's
// next call. %20 is the space in "game N", and i = 1003 asks for game 3.
const std::string& JoinQuery(int64_t i) {
    thread_local std::string q;
    q = "cmd=joingame&game=Detonaut&name=game%20" + std::to_string(i % kGames) + "&port=4711";
    return q;
}

// Sends the game's own password, so that each renewal passes the password check.
const std::string& RenewQuery(int64_t i) {
    thread_local std::string q;
    int g = static_cast<int>(i % kGames);
    q = "cmd=startgame&game=Detonaut&name=game%20" + std::to_string(g) + "&port=4711&pass=pw" + std::to_string(g);
    return q;
}

const std::string& ListQuery(int64_t) {
    static const std::string q = "cmd=listgames&game=Detonaut";
    return q;
}

// The port is always above 65535 (i = 5 gives 70005), so the expected answer is 400.
const std::string& MalformedQuery(int64_t i) {
    thread_local std::string q;
    q = "cmd=startgame&game=Detonaut&name=game%20" + std::to_string(i % kGames) +
        "&port=" + std::to_string(70000 + i % 100);
    return q;
}

// Joins from four kept-alive clients at once (one per benchmark thread),
// with `idle` connections open that never say anything, spread over twenty
// loopback addresses. Reports each thread's 99th percentile in ms.
void KeptAliveUnderIdle(benchmark::State& state, int idle) {
    Service& s = TheService();
    static std::vector<int> idleSockets;
    // Only thread 0 opens the sockets, and only the first time, since the vector is static; the
    // sockets stay open until the program ends.
    if (state.thread_index() == 0 && idle > 0 && idleSockets.empty()) {
        for (int i = 0; i < idle; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in from{}, to{};
            from.sin_family = to.sin_family = AF_INET;
            inet_pton(AF_INET, ("127.0.4." + std::to_string(i % 20 + 1)).c_str(), &from.sin_addr);
            inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            to.sin_port = htons(static_cast<uint16_t>(s.port));
            // A socket that cannot be created, bound or connected is skipped, so fewer than idle
            // may be open; idle_open reports the actual number.
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                if (fd >= 0) close(fd);
                continue;
            }
            idleSockets.push_back(fd);
        }
    }
    httplib::Client kept("127.0.0.1", s.port);
    kept.set_keep_alive(true);
    kept.set_tcp_nodelay(true);
    std::vector<double> ms;
    // Thread t starts at t and steps by 4, so the four threads together ask for every index once:
    // thread 1 asks for 1, 5, 9 and so on.
    int64_t i = state.thread_index();
    for (auto _ : state) {
        const std::string path = "/orvelgameserver.php?" + JoinQuery(i);
        i += 4;
        // Only the Get is timed; building the path happens before the clock starts.
        const auto begin = std::chrono::steady_clock::now();
        auto res = kept.Get(path.c_str());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        if (!res || res->status != 200) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        // Takes element size*99/100 of the sorted times; with 500 samples that is element 495.
        // kAvgThreads averages the four threads' values.
        state.counters["p99_ms"] = benchmark::Counter(ms[(ms.size() * 99) / 100], benchmark::Counter::kAvgThreads);
    }
    state.counters["idle_open"] =
        benchmark::Counter(static_cast<double>(idleSockets.size()), benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations());
}

void BM_Join(benchmark::State& state) { Request(state, JoinQuery, 200, false); }
void BM_JoinFourKeptAlive(benchmark::State& state) { KeptAliveUnderIdle(state, 0); }
void BM_JoinFourKeptAliveWith1000Idle(benchmark::State& state) { KeptAliveUnderIdle(state, 1000); }
void BM_JoinKeptAlive(benchmark::State& state) { Request(state, JoinQuery, 200, true); }
void BM_Renew(benchmark::State& state) { Request(state, RenewQuery, 200, false); }
void BM_Malformed(benchmark::State& state) { Request(state, MalformedQuery, 400, false); }
void BM_ListGamesKeptAlive(benchmark::State& state) { Request(state, ListQuery, 200, true); }

BENCHMARK(BM_Join)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_JoinKeptAlive)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Renew)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Malformed)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ListGamesKeptAlive)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_JoinFourKeptAlive)->Threads(4)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_JoinFourKeptAliveWith1000Idle)->Threads(4)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
