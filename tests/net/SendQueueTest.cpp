// The bounded queue of bytes on their way to one peer, over real loopback
// TCP connections: nothing waits for the peer, every byte arrives in order
// when it reads, and a peer that stops reading fills the queue and is told apart.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/net/SendQueue.h"
#include "engine/net/Socket.h"

using Orvel::SendQueue;
using Orvel::Socket;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPatienceMs = 60000;

struct Loopback {
    Socket listener, client;
    std::unique_ptr<Socket> server;
    bool Open() {
        if (!listener.Listen(0) || !client.Connect("127.0.0.1", listener.LocalPort(), true)) return false;
        server = listener.Accept(static_cast<int>(kPatienceMs));
        return server && server->IsOpen();
    }
};

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// Reads whatever has arrived (without waiting) onto the end of `into`.
void Drain(Socket& s, Bytes& into) {
    uint8_t buf[65536];
    while (s.WaitReadable(0, 0)) {
        const int n = s.Receive(buf, sizeof buf);
        if (n <= 0) return;
        into.insert(into.end(), buf, buf + n);
    }
}

}  // namespace

// Messages far beyond what the socket holds at once: the queue keeps the
// rest, and what the reader gets is every message in order.
TEST(SendQueue, APeerThatReadsGetsEveryByteInOrder) {
    Loopback l;
    ASSERT_TRUE(l.Open());
    SendQueue queue(64u << 20);
    Bytes sent, got;
    for (int m = 0; m < 40; ++m) {
        const Bytes message = Pattern(200000 + static_cast<size_t>(m) * 999, static_cast<uint8_t>(m));
        ASSERT_TRUE(queue.Send(*l.server, message.data(), static_cast<uint32_t>(message.size())));
        sent.insert(sent.end(), message.begin(), message.end());
        Drain(l.client, got);
    }
    const uint64_t end = Socket::NowMs() + kPatienceMs;
    while (got.size() < sent.size() && Socket::NowMs() < end) {
        ASSERT_TRUE(queue.Pump(*l.server));
        Drain(l.client, got);
        l.client.WaitReadable(0, 1000);
    }
    EXPECT_EQ(queue.Waiting(), 0u);
    EXPECT_TRUE(got == sent);
}

// A peer that stops reading: sends never wait for it; once the bytes
// waiting would pass the limit, Send says so and queues nothing more. An
// empty queue takes any one message, however long.
TEST(SendQueue, APeerThatStopsReadingFillsTheQueue) {
    Loopback l;
    ASSERT_TRUE(l.Open());
    constexpr uint32_t kLimit = 256 * 1024;
    SendQueue queue(kLimit);
    const Bytes message = Pattern(50000, 3);
    int accepted = 0;
    while (queue.Send(*l.server, message.data(), static_cast<uint32_t>(message.size()))) {
        ++accepted;
        ASSERT_LT(accepted, 100000) << "the socket never filled";
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LE(queue.Waiting(), kLimit);
    EXPECT_GT(queue.Waiting() + message.size(), kLimit);
    EXPECT_TRUE(l.server->IsOpen());  // full, not failed

    SendQueue small(16);
    Loopback other;
    ASSERT_TRUE(other.Open());
    const Bytes big = Pattern(1u << 20, 9);
    bool taken = true;
    while (taken && small.Waiting() == 0)
        taken = small.Send(*other.server, big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_TRUE(taken);  // the message beyond the limit went in whole
    EXPECT_GT(small.Waiting(), 0u);
    EXPECT_FALSE(small.Send(*other.server, big.data(), static_cast<uint32_t>(big.size())));
}

// Waiting for the peer's answer sends the rest of the message meanwhile: a
// peer that answers only once it has the whole message gets it.
TEST(SendQueue, WaitingForTheAnswerSendsTheRest) {
    Loopback l;
    ASSERT_TRUE(l.Open());
    SendQueue queue(64u << 20);
    const Bytes message = Pattern(8u << 20, 5);
    ASSERT_TRUE(queue.Send(*l.server, message.data(), static_cast<uint32_t>(message.size())));
    ASSERT_GT(queue.Waiting(), 0u) << "the socket took it all at once: nothing to test";
    std::thread peer([&] {
        Bytes got;
        while (got.size() < message.size() && l.client.WaitReadable(kPatienceMs / 1000, 0)) Drain(l.client, got);
        const uint8_t answer = got == message ? 1 : 2;
        l.client.SendAll(&answer, 1);
    });
    EXPECT_TRUE(queue.WaitReadable(*l.server, kPatienceMs));
    uint8_t answer = 0;
    EXPECT_EQ(l.server->Receive(&answer, 1), 1);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(queue.Waiting(), 0u);
    peer.join();
}

// A peer that has gone: the send fails and the socket is closed.
TEST(SendQueue, APeerThatWentAwayFailsTheSend) {
    Loopback l;
    ASSERT_TRUE(l.Open());
    l.client.Close();
    SendQueue queue;
    const Bytes message = Pattern(100000, 1);
    bool failed = false;
    const uint64_t end = Socket::NowMs() + kPatienceMs;
    while (!failed && Socket::NowMs() < end) {
        failed = !queue.Send(*l.server, message.data(), static_cast<uint32_t>(message.size()));
        if (!failed) l.server->WaitReadable(0, 10000);
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(l.server->IsOpen());
}
