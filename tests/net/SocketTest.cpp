// Sockets and whole messages over real loopback TCP connections.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/NetworkData.h"
#include "engine/net/Socket.h"

using Orvel::NetworkData;
using Orvel::NetworkData_ReadChunk;
using Orvel::NetworkData_WriteChunk;
using Orvel::Socket;
using Orvel::SocketAddress;

namespace {

using Bytes = std::vector<uint8_t>;

// How long a test waits for what is on its way: far beyond what a busy
// machine needs, so that only something that never comes runs into it.
constexpr uint32_t kPatienceMs = 60000;

// Whether the condition came to hold within kPatienceMs.
template <typename Condition>
bool Eventually(Condition holds) {
    const uint64_t end = Socket::NowMs() + kPatienceMs;
    while (!holds()) {
        if (Socket::NowMs() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A listening socket and one connection to it, both ends blocking.
struct Loopback {
    Socket listener;
    Socket client;
    std::unique_ptr<Socket> server;

    bool Open() {
        if (!listener.Listen(0) || listener.LocalPort() == 0) return false;
        if (!client.Connect("127.0.0.1", listener.LocalPort(), true)) return false;
        server = listener.Accept(kPatienceMs);
        return server && server->IsOpen();
    }
};

Bytes MessageBytes(uint16_t chunkId, int32_t value, const char* text) {
    NetworkData d;
    {
        NetworkData_WriteChunk c(chunkId, d);
        d.PutInt(value);
        d.PutString(text, static_cast<uint32_t>(std::strlen(text)));
    }
    d.WriteHeader();
    return Bytes(d.Data(), d.Data() + d.Size());
}

Bytes U32(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
}

// Reads the one chunk written by MessageBytes.
bool ReadMessage(NetworkData& d, uint16_t& id, int32_t& value, std::string& text) {
    if (d.Position() >= d.Size()) return false;
    NetworkData_ReadChunk chunk(d);
    id = chunk.Id();
    Orvel::StringDynA s;
    bool ok = chunk.IsComplete() && d.GetInt(value) && d.GetString(s, 1000);
    text.assign(s.CStr(), s.Length());
    return ok;
}

// Every chunk of a received message, read as the session does; the loop must end.
size_t CountChunks(NetworkData& d) {
    size_t n = 0;
    while (d.Position() < d.Size()) {
        NetworkData_ReadChunk chunk(d);
        int32_t v;
        d.GetInt(v);
        if (++n > d.Size()) {
            ADD_FAILURE() << "chunk loop does not end";
            break;
        }
    }
    return n;
}

// Whether this machine has the IPv6 loopback address (::1) to listen on.
bool HasIPv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

#define SKIP_WITHOUT_IPV6_LOOPBACK()                                           \
    do {                                                                       \
        if (!HasIPv6Loopback()) {                                              \
            GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)"; \
        }                                                                      \
    } while (0)

// A listening IPv4 socket of the system's own on 127.0.0.1 (the game's
// listens on both families), with a queue of `backlog` connections.
struct PlainListener {
    int fd = -1;
    uint16_t port = 0;
    explicit PlainListener(int backlog) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~PlainListener() {
        if (fd >= 0) ::close(fd);
    }
};

SocketAddress Numeric(const char* text, uint16_t port) {
    SocketAddress a;
    EXPECT_TRUE(SocketAddress::FromNumeric(text, port, a)) << text;
    return a;
}

// A port nobody listens on (now).
uint16_t ClosedPort() {
    Socket probe;
    return probe.Listen(0) ? probe.LocalPort() : 0;
}

}  // namespace

TEST(Socket, ConnectAcceptAndExchangeMessages) {
    Loopback link;
    ASSERT_TRUE(link.Open());
    EXPECT_TRUE(link.client.SetNoDelay(false));
    EXPECT_TRUE(link.server->SetNoDelay(false));
    char peer[Orvel::SocketAddress::kTextSize];
    link.server->GetPeerAddress(peer);
    EXPECT_STREQ(peer, "127.0.0.1");
    link.client.GetPeerAddress(peer);
    EXPECT_STREQ(peer, "127.0.0.1");

    // Both ways, several messages in a row: each Receive takes exactly one.
    for (int round = 0; round < 3; ++round) {
        NetworkData out;
        for (int i = 0; i < 3; ++i) {
            out.BeginWrite();
            {
                NetworkData_WriteChunk c(static_cast<uint16_t>(10 + i), out);
                out.PutInt(round * 100 + i);
                out.PutString("x", 1);
            }
            ASSERT_TRUE(out.Send(round % 2 ? *link.server : link.client));
        }
        Socket& receiver = round % 2 ? link.client : *link.server;
        for (int i = 0; i < 3; ++i) {
            NetworkData in;
            ASSERT_TRUE(in.Receive(receiver, kPatienceMs));
            EXPECT_FALSE(in.IsWriting());
            uint16_t id = 0;
            int32_t v = 0;
            std::string text;
            ASSERT_TRUE(ReadMessage(in, id, v, text));
            EXPECT_EQ(id, 10 + i);
            EXPECT_EQ(v, round * 100 + i);
            EXPECT_EQ(text, "x");
            EXPECT_EQ(in.Position(), in.Size());
        }
        EXPECT_FALSE(receiver.WaitReadable(0, 0));
        EXPECT_FALSE(receiver.IsSilent());
    }

    // An empty message is the four zero bytes and arrives as an empty message.
    NetworkData empty;
    ASSERT_TRUE(empty.Send(link.client));
    NetworkData in;
    in.PutInt(5);
    ASSERT_TRUE(in.Receive(*link.server, kPatienceMs));
    EXPECT_EQ(in.Size(), NetworkData::kHeaderSize);

    // A large message crosses many reads.
    NetworkData big;
    for (int i = 0; i < 300000; ++i) big.PutInt(i);
    ASSERT_TRUE(big.Send(*link.server));
    NetworkData bigIn;
    ASSERT_TRUE(bigIn.Receive(link.client, kPatienceMs));
    ASSERT_EQ(bigIn.Size(), big.Size());
    int32_t last = 0;
    for (int i = 0; i < 300000; ++i) ASSERT_TRUE(bigIn.GetInt(last));
    EXPECT_EQ(last, 299999);
}

TEST(Socket, MessagesArrivingInPieces) {
    Loopback link;
    ASSERT_TRUE(link.Open());
    Bytes first = MessageBytes(4, -77, "pieces");
    Bytes second = MessageBytes(5, 123456, "");
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    // One byte at a time, the header split too; both messages in one stream.
    std::thread writer([&] {
        for (uint8_t b : stream) {
            if (!link.client.SendAll(&b, 1)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    NetworkData in;
    uint16_t id = 0;
    int32_t v = 0;
    std::string text;
    bool firstOk = in.Receive(*link.server, kPatienceMs) && ReadMessage(in, id, v, text);
    EXPECT_TRUE(firstOk);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(v, -77);
    EXPECT_EQ(text, "pieces");
    bool secondOk = in.Receive(*link.server, kPatienceMs) && ReadMessage(in, id, v, text);
    writer.join();
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(v, 123456);
    EXPECT_EQ(text, "");
}

TEST(Socket, HostileLengthPrefixesAreRefusedWithoutAllocating) {
    const struct {
        const char* what;
        uint32_t length;
        size_t bodyBytes;
    } cases[] = {
        {"4 GiB", 0xFFFFFFFFu, 0},
        {"just past the cap", NetworkData::kMaxSize - NetworkData::kHeaderSize + 1, 16},
        // Allowed, but only a few bytes arrive before the peer closes: the
        // buffer grows with what arrived, not with what was announced.
        {"large, then the peer closes", NetworkData::kMaxSize - NetworkData::kHeaderSize, 100},
    };
    for (const auto& c : cases) {
        Loopback link;
        ASSERT_TRUE(link.Open()) << c.what;
        Bytes bytes = U32(c.length);
        bytes.resize(4 + c.bodyBytes, 0x5A);
        ASSERT_TRUE(link.client.SendAll(bytes.data(), static_cast<uint32_t>(bytes.size()))) << c.what;
        link.client.Close();
        NetworkData in(64);
        uint32_t capacityBefore = in.Capacity();
        EXPECT_FALSE(in.Receive(*link.server, kPatienceMs)) << c.what;
        EXPECT_LE(in.Capacity(), std::max<uint32_t>(capacityBefore, 256u << 10)) << c.what;
        EXPECT_EQ(in.Size(), NetworkData::kHeaderSize) << c.what;
        EXPECT_FALSE(link.server->IsOpen()) << c.what;
    }
}

TEST(Socket, GarbageFromAPeerEndsCleanly) {
    const struct {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"chunk header cut short", {3, 0, 0, 0, 1, 2, 3}},
        {"chunk length 0", {6, 0, 0, 0, 9, 0, 0, 0, 0, 0}},
        {"chunk length past the message", {10, 0, 0, 0, 9, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"string length past the chunk", {14, 0, 0, 0, 9, 0, 12, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"bytes of text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    for (const auto& c : cases) {
        Loopback link;
        ASSERT_TRUE(link.Open()) << c.what;
        ASSERT_TRUE(link.client.SendAll(c.stream.data(), static_cast<uint32_t>(c.stream.size()))) << c.what;
        link.client.Close();
        NetworkData in;
        int messages = 0;
        while (in.Receive(*link.server, kPatienceMs)) {
            ++messages;
            CountChunks(in);
            Orvel::StringDynA s;
            in.Rewind();
            in.GetString(s, 64);
            EXPECT_LE(s.Length(), 64u);
            ASSERT_LT(messages, 10) << c.what;
        }
        // Whatever arrived, the connection ends as broken, never hangs.
        EXPECT_FALSE(link.server->IsOpen()) << c.what;
        EXPECT_EQ(in.Size(), NetworkData::kHeaderSize) << c.what;
    }
}

TEST(Socket, APeerThatClosesBreaksTheConnection) {
    Loopback link;
    ASSERT_TRUE(link.Open());
    // A message half sent, then the peer goes.
    Bytes m = MessageBytes(2, 1, "half");
    ASSERT_TRUE(link.client.SendAll(m.data(), 7));
    link.client.Close();
    NetworkData in;
    EXPECT_FALSE(in.Receive(*link.server, kPatienceMs));
    EXPECT_FALSE(link.server->IsOpen());
    uint8_t b = 0;
    EXPECT_EQ(link.server->Receive(&b, 1), -1);
    EXPECT_FALSE(link.server->SendAll("x", 1));

    // Writing to a peer that has gone fails (no SIGPIPE ends the process).
    Loopback other;
    ASSERT_TRUE(other.Open());
    other.server->Close();
    bool sent = true;
    Bytes chunk(4096, 1);
    for (int i = 0; i < 200 && sent; ++i)
        sent = other.client.SendAll(chunk.data(), static_cast<uint32_t>(chunk.size()));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(other.client.IsOpen());
    // Plain receive: 0 when the peer closed in order.
    Loopback third;
    ASSERT_TRUE(third.Open());
    third.client.Close();
    ASSERT_TRUE(third.server->WaitReadable(kPatienceMs / 1000, 0));
    EXPECT_EQ(third.server->Receive(&b, 1), 0);
    EXPECT_FALSE(third.server->IsOpen());
}

TEST(Socket, SilentPeersTimeOut) {
    // Nothing at all, a header only, and a part of the body: each counts as
    // broken once the time-out has passed.
    const struct {
        const char* what;
        size_t bytes;
    } cases[] = {{"nothing", 0}, {"header only", 4}, {"part of the body", 9}};
    for (const auto& c : cases) {
        Loopback link;
        ASSERT_TRUE(link.Open()) << c.what;
        Bytes m = MessageBytes(3, 42, "silence");
        if (c.bytes) {
            ASSERT_TRUE(link.client.SendAll(m.data(), static_cast<uint32_t>(c.bytes)));
        }
        NetworkData in;
        EXPECT_FALSE(in.Receive(*link.server, 150)) << c.what;
        EXPECT_FALSE(link.server->IsOpen()) << c.what;
        EXPECT_EQ(in.Size(), NetworkData::kHeaderSize) << c.what;
        EXPECT_TRUE(link.client.IsOpen()) << c.what;
    }

    Loopback link;
    ASSERT_TRUE(link.Open());
    EXPECT_FALSE(link.server->IsSilent());
    EXPECT_FALSE(link.server->WaitReadable(0, 50000));
    EXPECT_TRUE(Eventually([&] { return link.server->IsSilent(50); }))
        << link.server->MillisecondsSinceReceive() << " ms since the last byte";
    EXPECT_GE(link.server->MillisecondsSinceReceive(), 50u);
    Bytes m = MessageBytes(3, 42, "hello");
    ASSERT_TRUE(link.client.SendAll(m.data(), static_cast<uint32_t>(m.size())));
    NetworkData in;
    ASSERT_TRUE(in.Receive(*link.server, kPatienceMs));
    EXPECT_FALSE(link.server->IsSilent(Orvel::NetLimits::SilentPeerLimitMs()));

    // A peer that takes nothing: once the buffers are full, sending gives up.
    Loopback deaf;
    ASSERT_TRUE(deaf.Open());
    deaf.client.SetSendTimeout(200);
    Bytes block(1 << 16, 7);
    bool sent = true;
    for (int i = 0; i < 2000 && sent; ++i)
        sent = deaf.client.SendAll(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(deaf.client.IsOpen());
    EXPECT_TRUE(deaf.server->IsOpen());

    // A closed socket is never "silent", and tells 0.
    Socket closed;
    EXPECT_FALSE(closed.IsSilent(0));
    EXPECT_EQ(closed.MillisecondsSinceReceive(), 0u);
}

TEST(Socket, NonBlockingConnect) {
    Socket listener;
    ASSERT_TRUE(listener.Listen(0));
    uint16_t port = listener.LocalPort();

    // To a listening port: started at once, standing after some polls.
    Socket client;
    ASSERT_TRUE(client.Connect("localhost", port, false));
    EXPECT_FALSE(client.IsBlocking());
    ASSERT_TRUE(client.WaitConnected(static_cast<int>(kPatienceMs)));
    std::unique_ptr<Socket> server = listener.Accept(kPatienceMs);
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->IsBlocking());
    ASSERT_TRUE(client.SetBlocking(true));
    Bytes m = MessageBytes(1, 7, "nick");
    ASSERT_TRUE(client.SendAll(m.data(), static_cast<uint32_t>(m.size())));
    NetworkData in;
    ASSERT_TRUE(in.Receive(*server, kPatienceMs));
    EXPECT_FALSE(listener.Accept(0));  // nobody else waits

    // To a closed port: refused at once or on a later poll; never "connected",
    // and the socket ends closed so the caller can start again.
    listener.Close();
    Socket refused;
    bool started = refused.Connect("127.0.0.1", port, false);
    const bool connected = refused.WaitConnected(static_cast<int>(kPatienceMs));
    EXPECT_FALSE(connected) << "started: " << started;
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_FALSE(refused.WaitConnected());

    Socket blocking;
    EXPECT_FALSE(blocking.Connect("127.0.0.1", port, true));
    EXPECT_FALSE(blocking.IsOpen());
    EXPECT_FALSE(blocking.Connect("", port, true));
    EXPECT_FALSE(blocking.Connect(nullptr, port, false));
}

// The listening socket takes IPv4 and IPv6 peers on one port; each is seen
// at its own address, an IPv4 one as plain IPv4 (not ::ffff:127.0.0.1).
TEST(Socket, OneListenerTakesIPv4AndIPv6Peers) {
    SKIP_WITHOUT_IPV6_LOOPBACK();
    Socket listener;
    ASSERT_TRUE(listener.Listen(0));
    const uint16_t port = listener.LocalPort();
    ASSERT_NE(port, 0);
    const struct {
        const char* connectTo;
        const char* seenAs;
    } kCases[] = {{"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}, {"localhost", nullptr}};  // localhost: either
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.connectTo);
        Socket client;
        ASSERT_TRUE(client.Connect(c.connectTo, port, true));
        std::unique_ptr<Socket> server = listener.Accept(kPatienceMs);
        ASSERT_TRUE(server);
        char peer[SocketAddress::kTextSize];
        server->GetPeerAddress(peer);
        if (c.seenAs) {
            EXPECT_STREQ(peer, c.seenAs);
        }
        // It came to the IPv6 socket either way; only ::1 counts as IPv6.
        EXPECT_EQ(server->PeerAddress().Family(), AF_INET6);
        EXPECT_EQ(server->PeerAddress().IsIPv6(), std::strcmp(peer, "::1") == 0);
        client.GetPeerAddress(peer);
        EXPECT_STREQ(peer, server->PeerAddress().IsIPv6() ? "::1" : "127.0.0.1");
        EXPECT_EQ(client.PeerAddress().Port(), port);
        Bytes m = MessageBytes(3, 42, c.connectTo);
        ASSERT_TRUE(client.SendAll(m.data(), static_cast<uint32_t>(m.size())));
        NetworkData in;
        ASSERT_TRUE(in.Receive(*server, kPatienceMs));
    }
    EXPECT_EQ(listener.LocalPort(), port);
}

// A connection goes to each address in turn: one that refuses, or one that
// does not answer within the attempt limit (a listener whose queue is
// full), gives way to the next; when every one refused, the socket ends
// closed so the caller can start again. Blocking or polled alike.
TEST(Socket, EachAddressIsTriedInTurn) {
    const bool six = HasIPv6Loopback();
    Socket listener;
    ASSERT_TRUE(listener.Listen(0));
    const uint16_t open = listener.LocalPort();
    const uint16_t closed = ClosedPort();
    ASSERT_NE(closed, 0);
    // Its queue holds one connection; once that one stands, further ones get no answer.
    PlainListener full(0);
    ASSERT_NE(full.port, 0);
    Socket filler;
    ASSERT_TRUE(filler.Connect("127.0.0.1", full.port, true));

    enum Kind { Refuses, Silent, Takes, TakesOverIPv6 };
    const struct {
        const char* what;
        std::vector<Kind> addresses;
        int connectsTo;  // the index of the address it ends on; -1: none
    } kCases[] = {
        {"one that takes it", {Takes}, 0},
        {"refused, then taken", {Refuses, Takes}, 1},
        {"refused twice, then taken", {Refuses, Refuses, Takes}, 2},
        {"no answer in time, then taken", {Silent, Takes}, 1},
        {"refused, then taken over IPv6 (an IPv4 address after it)", {Refuses, TakesOverIPv6, Takes}, 1},
        {"every one refused", {Refuses, Refuses}, -1},
    };
    for (const auto& c : kCases) {
        for (const bool blocking : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (blocking ? ", blocking" : ", polled"));
            if (!six && std::count(c.addresses.begin(), c.addresses.end(), TakesOverIPv6)) continue;
            std::vector<SocketAddress> addresses;
            for (Kind k : c.addresses)
                addresses.push_back(k == Refuses         ? Numeric(six ? "::1" : "127.0.0.1", closed)
                                    : k == Silent        ? Numeric("127.0.0.1", full.port)
                                    : k == TakesOverIPv6 ? Numeric("::1", open)
                                                         : Numeric("127.0.0.1", open));
            Socket client;
            client.SetAttemptLimit(200);
            bool connected = client.ConnectTo(addresses, blocking);
            if (!blocking && connected) {
                EXPECT_FALSE(client.IsBlocking());
                // Polled as the session polls it: a few milliseconds a time.
                for (uint64_t end = Socket::NowMs() + kPatienceMs; client.IsOpen() && Socket::NowMs() < end;)
                    if (client.WaitConnected(Socket::kConnectPollMs)) break;
                connected = client.WaitConnected(0);
            }
            EXPECT_EQ(connected, c.connectsTo >= 0);
            EXPECT_EQ(client.IsOpen(), c.connectsTo >= 0);
            if (c.connectsTo < 0) continue;
            char expected[SocketAddress::kTextSize], seen[SocketAddress::kTextSize];
            addresses[static_cast<size_t>(c.connectsTo)].Text(expected);
            client.GetPeerAddress(seen);
            EXPECT_STREQ(seen, expected);
            EXPECT_EQ(client.PeerAddress().Port(), addresses[static_cast<size_t>(c.connectsTo)].Port());
            std::unique_ptr<Socket> server = listener.Accept(kPatienceMs);
            ASSERT_TRUE(server);
        }
    }
    Socket none;
    EXPECT_FALSE(none.ConnectTo({}, false));
    EXPECT_FALSE(none.ConnectTo({SocketAddress()}, true));
    EXPECT_FALSE(none.IsOpen());
}

// A name that gives both an IPv6 and an IPv4 address is tried at each: with
// only an IPv4 listener there, whichever comes first, the connection stands.
TEST(Socket, ANameOfBothFamiliesIsTriedAtEachAddress) {
    std::vector<SocketAddress> found;
    ASSERT_TRUE(SocketAddress::Resolve("localhost", 4711, found));
    bool v4 = false, v6 = false;
    for (const SocketAddress& a : found) {
        (a.IsIPv6() ? v6 : v4) = true;
        EXPECT_EQ(a.Port(), 4711);
    }
    EXPECT_TRUE(v4) << "localhost has no IPv4 address";
    if (!v6 || !HasIPv6Loopback()) {
        GTEST_SKIP() << "localhost does not resolve to both ::1 and 127.0.0.1 here";
    }
    PlainListener onlyIPv4(8);
    ASSERT_NE(onlyIPv4.port, 0);
    Socket client;
    EXPECT_TRUE(client.Connect("localhost", onlyIPv4.port, true));
    char seen[SocketAddress::kTextSize];
    client.GetPeerAddress(seen);
    EXPECT_STREQ(seen, "127.0.0.1");
}

TEST(Socket, ClosedSocketsFailHarmlessly) {
    Socket s;
    uint8_t b = 0;
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.SendAll("x", 1));
    EXPECT_EQ(s.Receive(&b, 1), -1);
    EXPECT_FALSE(s.ReceiveExactly(&b, 1, 10));
    EXPECT_FALSE(s.WaitReadable(0, 1000));
    EXPECT_FALSE(s.WaitConnected());
    EXPECT_FALSE(s.Accept(0));
    EXPECT_FALSE(s.SetBlocking(false));
    EXPECT_FALSE(s.SetNoDelay(true));
    EXPECT_EQ(s.LocalPort(), 0);
    EXPECT_FALSE(s.PeerAddress().IsValid());
    char peer[Orvel::SocketAddress::kTextSize] = "x";
    s.GetPeerAddress(peer);
    EXPECT_STREQ(peer, "");
    NetworkData d;
    EXPECT_FALSE(d.Send(s));
    EXPECT_FALSE(d.Receive(s, 10));
    s.Close();

    // Two listeners on one port: the second bind fails and leaves nothing open.
    Socket first, second;
    ASSERT_TRUE(first.Listen(0));
    EXPECT_FALSE(second.Listen(first.LocalPort()));
    EXPECT_FALSE(second.IsOpen());
}

TEST(Socket, PairsCarryMessages) {
    Socket a, b;
    ASSERT_TRUE(Socket::MakePair(a, b));
    Bytes m = MessageBytes(8, 99, "pair");
    ASSERT_TRUE(a.SendAll(m.data(), static_cast<uint32_t>(m.size())));
    NetworkData in;
    ASSERT_TRUE(in.Receive(b, kPatienceMs));
    uint16_t id = 0;
    int32_t v = 0;
    std::string text;
    ASSERT_TRUE(ReadMessage(in, id, v, text));
    EXPECT_EQ(text, "pair");
}
