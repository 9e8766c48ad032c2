#pragma once
// A TCP relay on loopback that holds every byte for a while in each
// direction, as a long way between two homes does: the network tests and the
// network benchmark put it between a host and its clients. Each direction of
// each connection keeps its bytes in order; a piece read at time t goes out
// at t + delay ± jitter, never before the piece read before it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace netplay {

class DelayProxy {
public:
    // Forwards to 127.0.0.1:targetPort; each way is delayed by oneWayMs ± jitterMs.
    DelayProxy(int targetPort, int oneWayMs, int jitterMs) : target(targetPort), delay(oneWayMs), jitter(jitterMs) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 16) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        threads.emplace_back([this] { AcceptLoop(); });
    }
    ~DelayProxy() {
        stop = true;
        for (std::thread& t : threads) t.join();
        if (listener >= 0) close(listener);
        std::lock_guard<std::mutex> lock(mutex);
        for (int fd : sockets) close(fd);
    }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // The port the clients connect to (0: the proxy could not start).
    int Port() const { return port; }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    static constexpr int kPollMs = 5;

    void AcceptLoop() {
        std::vector<std::thread> pumps;
        uint32_t seed = 1;
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int in = accept(listener, nullptr, nullptr);
            if (in < 0) continue;
            const int out = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(target));
            if (out < 0 || connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(in);
                if (out >= 0) close(out);
                continue;
            }
            const int one = 1;
            setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard<std::mutex> lock(mutex);
                sockets.push_back(in);
                sockets.push_back(out);
            }
            pumps.emplace_back([this, in, out, seed] { Pump(in, out, seed); });
            pumps.emplace_back([this, in, out, seed] { Pump(out, in, seed + 1); });
            seed += 2;
        }
        for (std::thread& t : pumps) t.join();
    }

    // Reads from `from`, holds, writes to `to`. Either side closing closes both ways.
    void Pump(int from, int to, uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> spread(-jitter, jitter);
        std::deque<Piece> held;
        Clock::time_point last = Clock::now();
        bool open = true;
        std::vector<uint8_t> buffer(65536);
        while (!stop && (open || !held.empty())) {
            int wait = kPollMs;
            if (!held.empty()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now());
                wait = left.count() < 0 ? 0 : left.count() < kPollMs ? static_cast<int>(left.count()) : kPollMs;
            }
            if (open) {
                pollfd p{from, POLLIN, 0};
                if (poll(&p, 1, wait) > 0) {
                    const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
                    if (n <= 0) {
                        open = false;
                    } else {
                        Clock::time_point due = Clock::now() + std::chrono::milliseconds(delay + spread(random));
                        if (due < last) due = last;  // bytes keep their order
                        last = due;
                        held.push_back({due, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
                    }
                }
            } else if (wait > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }
            while (!held.empty() && held.front().due <= Clock::now()) {
                const std::vector<uint8_t>& b = held.front().bytes;
                size_t sent = 0;
                while (sent < b.size()) {
                    const ssize_t n = send(to, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        held.clear();
                        open = false;
                        break;
                    }
                    sent += static_cast<size_t>(n);
                }
                if (!held.empty()) held.pop_front();
            }
        }
        shutdown(to, SHUT_WR);
    }

    int target, delay, jitter;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<int> sockets;
    std::vector<std::thread> threads;
};

}  // namespace netplay
