// The list's relay on loopback:
// - BM_RelayHop: a small message there and back through the relay, against
//   the same between two sockets directly; "added_us_per_hop" is what one
//   pass through the relay adds (a round trip passes it twice);
// - BM_RelayGames: 100 relayed games, each a host and 9 players, the host
//   sending a 40-byte frame to each player and each player answering with
//   8 bytes, 78 times a second; "relay_cpu_pct" is the relay thread's CPU
//   time as a share of one core, "relay_cpu_us_per_msg" its CPU time for
//   each message passed (the share at the full pace is that times 140,400
//   messages a second; "ticks_late" counts ticks the benchmark itself began
//   a whole period late, when the machine could not keep the pace).
#include "services/gameserver/Relay.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench_relay: %s\n", what);
    std::abort();
}

void Tune(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval patience{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
}

int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) Fail("cannot connect");
    Tune(fd);
    return fd;
}

void SendAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent <= 0) Fail("send failed");
        bytes += sent;
        n -= static_cast<size_t>(sent);
    }
}

void SendAll(int fd, const std::string& text) { SendAll(fd, text.data(), text.size()); }

void ReadExactly(int fd, char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t got = recv(fd, bytes, n, 0);
        if (got <= 0) Fail("the relay closed a connection or did not answer");
        bytes += got;
        n -= static_cast<size_t>(got);
    }
}

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
}

// A relay on loopback with the service's bounds and a range of 1000 ports.
struct RelayOnLoopback {
    std::unique_ptr<GameServer::Relay> relay;
    RelayOnLoopback() {
        // 100 games of 10 players hold some 4,000 sockets.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        GameServer::RelayLimits limits;
        limits.bindAddress = "127.0.0.1";
        limits.controlPort = 0;
        limits.firstPort = 41000;
        limits.lastPort = 41999;
        relay = std::make_unique<GameServer::Relay>(limits);
        std::string error;
        if (relay->Start(&error) < 0) Fail(error.c_str());
    }
};

// A relayed game with its host's control connection and `players` players,
// each paired to a connection of the host's.
struct RelayedGame {
    int control = -1;
    std::vector<int> players, hostSides;

    RelayedGame(GameServer::Relay& relay, const std::string& name, int playerCount) {
        const std::string token = relay.Token("Detonaut\n" + name, "127.0.0.1");
        if (token.empty()) Fail("no token");
        control = ConnectTo(relay.ControlPort());
        SendAll(control, "HOST " + token + "\n");
        const std::string answer = ReadLine(control);
        if (answer.compare(0, 5, "PORT ") != 0) Fail(("no port: " + answer).c_str());
        const int port = std::atoi(answer.c_str() + 5);
        for (int i = 0; i < playerCount; ++i) {
            players.push_back(ConnectTo(port));
            const std::string open = ReadLine(control);
            if (open.compare(0, 5, "OPEN ") != 0) Fail("no OPEN");
            const int host = ConnectTo(relay.ControlPort());
            SendAll(host, "DATA " + token + " " + open.substr(5, open.find(' ', 5) - 5) + "\n");
            hostSides.push_back(host);
        }
    }
    ~RelayedGame() {
        for (int fd : players) close(fd);
        for (int fd : hostSides) close(fd);
        close(control);
    }
};

// One message of `size` bytes from `a` to `b` and back.
void RoundTrip(int a, int b, char* buffer, size_t size) {
    SendAll(a, buffer, size);
    ReadExactly(b, buffer, size);
    SendAll(b, buffer, size);
    ReadExactly(a, buffer, size);
}

void BM_RelayHop(benchmark::State& state) {
    RelayOnLoopback loopback;
    RelayedGame game(*loopback.relay, "hop", 1);
    // The same exchange between two sockets directly.
    int bound = 0;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof any;
    if (bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length) != 0)
        Fail("cannot listen");
    bound = ntohs(any.sin_port);
    const int direct = ConnectTo(bound);
    const int accepted = accept(listener, nullptr, nullptr);
    Tune(accepted);

    char message[16] = "frame 0123456";
    double directSeconds = 0;
    double relayedSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        RoundTrip(direct, accepted, message, sizeof message);
        auto t1 = Clock::now();
        RoundTrip(game.players[0], game.hostSides[0], message, sizeof message);
        auto t2 = Clock::now();
        directSeconds += std::chrono::duration<double>(t1 - t0).count();
        relayedSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["direct_rtt_us"] = directSeconds / n * 1e6;
    state.counters["relayed_rtt_us"] = relayedSeconds / n * 1e6;
    state.counters["added_us_per_hop"] = (relayedSeconds - directSeconds) / n * 1e6 / 2;
    close(direct);
    close(accepted);
    close(listener);
}

void BM_RelayGames(benchmark::State& state) {
    constexpr int kGames = 100;
    constexpr int kPlayers = 9;
    constexpr int kFramesPerSecond = 78;
    constexpr int kSeconds = 3;
    RelayOnLoopback loopback;
    std::vector<std::unique_ptr<RelayedGame>> games;
    for (int g = 0; g < kGames; ++g)
        games.push_back(std::make_unique<RelayedGame>(*loopback.relay, "game " + std::to_string(g), kPlayers));
    char frame[40] = "a frame of the match, forty bytes long";
    char answer[8] = "inputs!";
    double cpuShare = 0;
    double cpuPerMessage = 0;
    double messagesPerSecond = 0;
    double late = 0;
    for (auto _ : state) {
        const double cpu0 = loopback.relay->ThreadCpuSeconds();
        const auto start = Clock::now();
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
        int framesLate = 0;
        for (int tick = 0; tick < kFramesPerSecond * kSeconds; ++tick) {
            const auto due = start + tick * period;
            if (Clock::now() > due + period) ++framesLate;
            std::this_thread::sleep_until(due);
            for (auto& game : games)
                for (int fd : game->hostSides) SendAll(fd, frame, sizeof frame);
            for (auto& game : games)
                for (int fd : game->players) {
                    ReadExactly(fd, frame, sizeof frame);
                    SendAll(fd, answer, sizeof answer);
                }
            for (auto& game : games)
                for (int fd : game->hostSides) ReadExactly(fd, answer, sizeof answer);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = loopback.relay->ThreadCpuSeconds() - cpu0;
        // Each tick passes a frame to every player and an answer back.
        const double messages = 2.0 * kGames * kPlayers * kFramesPerSecond * kSeconds;
        cpuShare = cpu / wall;
        cpuPerMessage = cpu / messages;
        messagesPerSecond = messages / wall;
        late = framesLate;
        state.SetIterationTime(wall);
    }
    state.counters["relay_cpu_pct"] = cpuShare * 100;
    state.counters["relay_cpu_us_per_msg"] = cpuPerMessage * 1e6;
    state.counters["msgs_per_s"] = messagesPerSecond;
    // Ticks that began a whole period late: the machine could not keep the pace.
    state.counters["ticks_late"] = late;
    state.counters["bytes_per_s_per_game"] = kPlayers * (sizeof frame + sizeof answer) * kFramesPerSecond;
}

}  // namespace

BENCHMARK(BM_RelayHop)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_RelayGames)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
