#pragma once
// Game-server lists for the tests of the game's side, on loopback:
// - AnsweringList: a small HTTP server of the test that answers every
//   request with the same body (as a classic list script would, or not);
// - HangingList: one that takes each request and never answers it;
// - ListServiceProgram: the project's own list service, the real program
//   (where the test program knows it: DETONAUT_GAMESERVER_PROGRAM).
// Every wait is for something on its way, at most kListPatienceMs.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/Socket.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace listtest {

constexpr uint32_t kListPatienceMs = 60000;

// A request head from a connection (at most 16 KiB); its first line.
inline std::string ReadRequestLine(Orvel::Socket& peer) {
    std::string head;
    char c = 0;
    while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos) {
        if (!peer.ReceiveExactly(&c, 1, kListPatienceMs)) break;
        head.push_back(c);
    }
    return head.substr(0, head.find("\r\n"));
}

// The list's address for a server on this machine's port.
inline std::string ListBase(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/orvelgameserver.php"; }

// Answers every request with the same body and keeps the request lines.
class AnsweringList {
public:
    explicit AnsweringList(std::string answer) : body(std::move(answer)) {
        ready = listening.Listen(0);
        if (ready) thread = std::thread([this] { Serve(); });
    }
    ~AnsweringList() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    bool Ready() const { return ready; }
    std::string Base() const { return ListBase(listening.LocalPort()); }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

private:
    void Serve() {
        while (!stop) {
            std::unique_ptr<Orvel::Socket> peer = listening.Accept(50);
            if (!peer) continue;
            const std::string line = ReadRequestLine(*peer);
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
            peer->SendAll(reply.data(), static_cast<uint32_t>(reply.size()));
            // Counted once answered: a test that sees it may look at what came of it.
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(line);
        }
    }

    Orvel::Socket listening;
    std::string body;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> requests;
    bool ready = false;
};

// Takes each request and never answers it, each connection on a thread of
// its own (as a server that hangs would); keeps what was asked and whether
// the client closed the connection (rather than the server's wait, the
// silence limit, running out). Counts go by a part of the request line
// ("cmd=startgame"; "" counts all).
class HangingList {
public:
    HangingList() {
        ready = listening.Listen(0);
        if (ready) thread = std::thread([this] { Serve(); });
    }
    ~HangingList() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (std::thread& t : held) t.join();
    }
    bool Ready() const { return ready; }
    std::string Base() const { return ListBase(listening.LocalPort()); }
    int Asked(const std::string& part = "") {
        return Count(part, [](const Held&) { return true; });
    }
    int Ended(const std::string& part = "") {
        return Count(part, [](const Held& h) { return h.ended; });
    }
    int ClosedByClient(const std::string& part = "") {
        return Count(part, [](const Held& h) { return h.ended && h.closedByClient; });
    }

private:
    struct Held {
        std::string line;
        bool ended = false, closedByClient = false;
    };
    template <typename Test>
    int Count(const std::string& part, Test test) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const Held& h : requests) n += h.line.find(part) != std::string::npos && test(h);
        return n;
    }
    void Serve() {
        while (!stop) {
            std::unique_ptr<Orvel::Socket> peer = listening.Accept(50);
            if (!peer || held.size() >= 64) continue;
            Orvel::Socket* raw = peer.release();
            held.emplace_back([this, raw] {
                std::unique_ptr<Orvel::Socket> connection(raw);
                const std::string line = ReadRequestLine(*connection);
                size_t index;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    index = requests.size();
                    requests.push_back(Held{line});
                }
                char c = 0;
                const bool closed = connection->Receive(&c, 1) == 0;
                std::lock_guard<std::mutex> lock(mutex);
                requests[index].ended = true;
                requests[index].closedByClient = closed;
            });
        }
    }

    Orvel::Socket listening;
    std::thread thread;
    std::vector<std::thread> held;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Held> requests;
    bool ready = false;
};

// The list service program on a free loopback port with its list in `dir`,
// listening at `bind` ("::": IPv6 and IPv4 alike).
class ListServiceProgram {
public:
    explicit ListServiceProgram(const std::string& program, const std::string& dir,
                                const std::string& bind = "127.0.0.1") {
        const std::string out = dir + "/list-service.out";
        if (!process.Start(
                {{program, "--port", "0", "--bind", bind, "--db", dir + "/list.sqlite"}, {}, out, "/dev/null"}))
            return;
        // It says where it listens on its first line.
        std::string line;
        int ended = 0;
        fixtures::WaitUntil(
            [&] {
                line = fixtures::ReadText(out);
                return line.find('\n') != std::string::npos || process.Ended(ended);
            },
            std::chrono::milliseconds(kListPatienceMs));
        // "listening on http://127.0.0.1:N/..." or "http://[::]:N/...".
        line = line.substr(0, line.find('\n'));
        const size_t path = line.find("/orvelgameserver.php");
        const size_t at = path == std::string::npos ? std::string::npos : line.rfind(':', path);
        if (at != std::string::npos) port = std::atoi(line.c_str() + at + 1);
    }
    // Stopped as people stop it, so it closes its list.
    ~ListServiceProgram() {
        process.Signal(SIGTERM);
        process.Wait();
    }
    ListServiceProgram(const ListServiceProgram&) = delete;
    ListServiceProgram& operator=(const ListServiceProgram&) = delete;

    std::string Base() const { return ListBase(port); }
    // The list's address by the name "localhost", which web clients find
    // at 127.0.0.1 and ::1 both.
    std::string LocalhostBase() const { return "http://localhost:" + std::to_string(port) + "/orvelgameserver.php"; }

    int port = -1;

private:
    fixtures::ChildProcess process;
};

}  // namespace listtest
