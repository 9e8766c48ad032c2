#pragma once
// A connection to a host that means no good, for the network tests and the
// network benchmark: one that says nothing, one that knocks over and over
// (connects and leaves again without a word), and one that says hello and
// answers every frame but never reads a byte of what the host sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace netplay {

// A blocking TCP connection to 127.0.0.1:port; -1 when it fails.
inline int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A message with the hello (chunk 1: the nick, the protocol version).
inline std::string HelloMessage(const std::string& nick, int32_t version) {
    std::string body;
    auto u32 = [&body](uint32_t v) {
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(v >> (8 * i)));
    };
    body.append("\x01\x00", 2);
    u32(4 + 4 + static_cast<uint32_t>(nick.size()) + 4);
    u32(static_cast<uint32_t>(nick.size()));
    body += nick;
    u32(static_cast<uint32_t>(version));
    std::string message;
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) message.push_back(static_cast<char>(n >> (8 * i)));
    return message + body;
}

class Stranger {
public:
    enum Kind { Silent, Knocking, StopsReading };

    // Its first connection is made at once (a knocking one keeps it, silent).
    Stranger(Kind k, int hostPort, int32_t protocolVersion) : kind(k), port(hostPort), version(protocolVersion) {
        fd = ConnectLoopback(port);
    }
    ~Stranger() {
        stop = true;
        if (thread.joinable()) thread.join();
        if (fd >= 0) close(fd);
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    bool Connected() const { return fd >= 0; }
    // Begins what it does besides holding its connection: knocking, or the
    // hello and an answer every few milliseconds. False when the hello did not go out.
    bool Start() {
        if (kind == Knocking) {
            thread = std::thread([this] {
                while (!stop) {
                    const int k = ConnectLoopback(port);
                    if (k >= 0) close(k);
                    ++knocks;
                    Pause(1);
                }
            });
        } else if (kind == StopsReading) {
            // A small receive buffer: what it does not read stays at the host.
            // Its answers go out at once, as a client's of the game do (with
            // Nagle's algorithm they would wait for the host's acknowledgement,
            // which waits for data the host cannot send it).
            const int small = 4096, one = 1;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::string hello = HelloMessage("Stops", version);
            if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) return false;
            thread = std::thread([this] {
                // The acknowledgement (chunk 0, int 1), the answer to anything.
                static const char ack[] = {10, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0};
                while (!stop) {
                    pollfd p{fd, POLLOUT, 0};
                    if (poll(&p, 1, 5) <= 0) continue;
                    if (send(fd, ack, sizeof ack, MSG_NOSIGNAL) < 0) break;
                    Pause(5);
                }
                shut = true;
            });
        }
        return true;
    }
    // The host has closed its connection within `seconds`: a silent or
    // knocking one sees the end of the stream (what came before is passed
    // over); one that stops reading sees its answers refused.
    bool ClosedByHost(int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char buf[4096];
        while (std::chrono::steady_clock::now() < end) {
            if (kind == StopsReading) {
                if (shut) return true;
                Pause(20);
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (recv(fd, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }
    int Knocks() const { return knocks; }

private:
    static void Pause(int ms) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, ms);
    }

    const Kind kind;
    const int port;
    const int32_t version;
    int fd = -1;
    std::atomic<bool> stop{false}, shut{false};
    std::atomic<int> knocks{0};
    std::thread thread;
};

}  // namespace netplay
