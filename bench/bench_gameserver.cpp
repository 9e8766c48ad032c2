// The game-server list service answering over loopback HTTP with 1,000 games
// listed: joins (the common request), renewals (a password check and a
// write each) and refusals of malformed requests, each on a new connection
// as the game makes them, and joins on one kept-alive connection.
// Run it on one core: taskset -c 0 bench_gameserver
#include "services/gameserver/GameList.h"
#include "services/gameserver/GameService.h"
#include "services/gameserver/HttpFrontEnd.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kGames = 1000;

// One service for the whole program, its list filled once.
struct Service {
    std::string dir;
    std::unique_ptr<GameServer::GameList> list;
    std::unique_ptr<GameServer::GameService> service;
    std::unique_ptr<GameServer::HttpFrontEnd> front;
    std::thread thread;
    int port = -1;

    Service() {
        dir = (std::filesystem::temp_directory_path() / ("bench-gameserver-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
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
            list->Start(r, service->Now());
        }
        front = std::make_unique<GameServer::HttpFrontEnd>(*service, 8);
        port = front->Bind("127.0.0.1", 0);
        thread = std::thread([this] { front->Run(); });
    }
    ~Service() {
        front->Stop();
        thread.join();
        list->Close();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Service& TheService() {
    static Service s;
    return s;
}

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

const std::string& JoinQuery(int64_t i) {
    static std::string q;
    q = "cmd=joingame&game=Detonaut&name=game%20" + std::to_string(i % kGames) + "&port=4711";
    return q;
}

const std::string& RenewQuery(int64_t i) {
    static std::string q;
    int g = static_cast<int>(i % kGames);
    q = "cmd=startgame&game=Detonaut&name=game%20" + std::to_string(g) + "&port=4711&pass=pw" + std::to_string(g);
    return q;
}

const std::string& MalformedQuery(int64_t i) {
    static std::string q;
    q = "cmd=startgame&game=Detonaut&name=game%20" + std::to_string(i % kGames) + "&port=" + std::to_string(70000 + i % 100);
    return q;
}

void BM_Join(benchmark::State& state) { Request(state, JoinQuery, 200, false); }
void BM_JoinKeptAlive(benchmark::State& state) { Request(state, JoinQuery, 200, true); }
void BM_Renew(benchmark::State& state) { Request(state, RenewQuery, 200, false); }
void BM_Malformed(benchmark::State& state) { Request(state, MalformedQuery, 400, false); }

BENCHMARK(BM_Join)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_JoinKeptAlive)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Renew)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Malformed)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
