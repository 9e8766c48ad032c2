// The session's connections on their own, over real loopback sockets: a
// connection waits apart until its first message has come whole and was
// judged; whole messages larger than the sockets hold go both ways; a peer
// that falls silent, stops in the middle of a message or announces more
// than any message can be is given up without a hang.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NetGameSupport.h"
#include "game/net/NetworkTransport.h"

using namespace NetGameTest;
using GAME::NetworkGameClient;
using GAME::NetworkTransport;

namespace {

// A host's transport listening on a port of the system's choice, with the
// session's two judgements made by the test.
struct Host {
    Host() { EXPECT_TRUE(transport.Listen(0)); }

    // One lobby frame's work: the waiting connections, then the new ones.
    void Serve(int maxClients = GAME::NetworkLobby::kMaxClients) {
        transport.ServePending(maxClients, [&](NetworkGameClient& c) {
            const Orvel::NetworkData& in = transport.InBuffer();
            judged.emplace_back(in.Data(), in.Data() + in.Size());
            c.name = "judged";
            return admit;
        });
        transport.Accept(maxClients, [&](NetworkGameClient& c) {
            c.id = ++welcomed + 1;
            Orvel::NetworkData id(16);
            {
                Orvel::NetworkData_WriteChunk chunk(GAME::ChunkClientId, id);
                id.PutInt(c.id);
            }
            return transport.SendTo(c, id);
        });
    }

    NetworkTransport transport;
    bool admit = true;                         // the session's verdict on a first message
    std::vector<std::vector<uint8_t>> judged;  // the first messages it was shown
    int welcomed = 0;
};

// A raw connection the host has taken (its id has come); false when it did not.
bool Knock(Host& host, Orvel::Socket& raw) {
    if (!raw.Connect("127.0.0.1", host.transport.LocalPort(), true)) return false;
    Until([&] { return raw.WaitReadable(0, 0); }, [&] { host.Serve(); });
    return !ReadMessage(raw).empty();
}

// A client's transport connects; the host has taken the connection.
bool Connect(Host& host, NetworkTransport& client) {
    bool up = false;
    Until([&] { return up && host.transport.PendingCount() == 1; },
          [&] {
              if (!up) up = client.ConnectToHost("127.0.0.1", host.transport.LocalPort()) == NetworkTransport::Link::Up;
              host.Serve();
          });
    return up && host.transport.PendingCount() == 1;
}

// The host closes the raw connection while it serves (what it sent before is
// read and passed over).
bool ClosedByHost(Host& host, Orvel::Socket& raw) {
    uint8_t buf[4096];
    bool closed = false;
    Until([&] { return closed; },
          [&] {
              host.Serve();
              if (raw.WaitReadable(0, 0)) closed = raw.Receive(buf, sizeof buf) <= 0;
          });
    return closed;
}

// A message of one chunk whose body is n bytes of a pattern.
void BigMessage(Orvel::NetworkData& data, uint32_t n, uint8_t seed) {
    std::vector<uint8_t> body(n);
    for (uint32_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 7 + seed);
    data.BeginWrite();
    Orvel::NetworkData_WriteChunk chunk(GAME::ChunkSchemes, data);
    data.PutRaw(body.data(), n);
}

bool SameBytes(const Orvel::NetworkData& a, const Orvel::NetworkData& b) {
    return a.Size() == b.Size() && std::equal(a.Data() + Orvel::NetworkData::kHeaderSize, a.Data() + a.Size(),
                                              b.Data() + Orvel::NetworkData::kHeaderSize);
}

// A connection's first message, however it comes: the session sees it once,
// whole, and only then; a refused one, one longer than a first message may
// be and one that stops half-way with the peer gone are closed at once, not
// when their time to say hello has run out.
TEST(NetworkTransport, AFirstMessageIsJudgedOnceItHasComeWhole) {
    SilenceLimit limit(2 * kPatienceMs);  // a hello limit no case comes near
    const Bytes hello = Hello("Raw");
    Bytes fourGigabytes = Int(-1);
    fourGigabytes.resize(64, 0);
    const struct {
        const char* what;
        Bytes bytes;
        bool inPieces;    // one byte per lobby frame
        bool peerLeaves;  // it closes after its bytes
        bool admit;
        bool judged, joins;
    } cases[] = {
        {"a whole message", hello, false, false, true, true, true},
        {"a message one byte at a time", hello, true, false, true, true, true},
        {"a message the session refuses", hello, false, false, false, true, false},
        {"a length of 4 GB", fourGigabytes, false, false, true, false, false},
        {"a length past what a first message may be", Int(NetworkTransport::kMaxGreetingBytes + 1), false, false, true,
         false, false},
        {"half a message, then the peer leaves", Bytes(hello.begin(), hello.begin() + 9), false, true, true, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        host.admit = c.admit;
        Orvel::Socket raw;
        ASSERT_TRUE(Knock(host, raw));
        EXPECT_EQ(host.transport.PendingCount(), 1u);
        if (c.inPieces) {
            for (size_t i = 0; i + 1 < c.bytes.size(); ++i) {
                ASSERT_TRUE(Send(raw, Bytes{c.bytes[i]}));
                host.Serve();
            }
            EXPECT_TRUE(host.judged.empty()) << "judged before it was whole";
            ASSERT_TRUE(Send(raw, Bytes{c.bytes.back()}));
        } else {
            ASSERT_TRUE(Send(raw, c.bytes));
        }
        if (c.peerLeaves) raw.Close();
        EXPECT_TRUE(Until([&] { return host.transport.PendingCount() == 0; }, [&] { host.Serve(); }));
        ASSERT_EQ(host.judged.size(), c.judged ? 1u : 0u);
        if (c.judged) {
            EXPECT_EQ(host.judged[0], c.bytes);
        }
        ASSERT_EQ(host.transport.ClientCount(), c.joins ? 1u : 0u);
        if (c.joins) {
            EXPECT_STREQ(host.transport.Client(0).name.CStr(), "judged");
            EXPECT_EQ(host.transport.Client(0).id, 2);
        } else if (!c.peerLeaves) {
            EXPECT_TRUE(ClosedByHost(host, raw));
        }
    }
}

// A message far larger than the sockets hold goes out to a client without
// the host waiting for it: the rest follows while the host awaits the
// answer, which is as large and arrives whole too. Both sides count the
// same bytes.
TEST(NetworkTransport, MessagesLargerThanTheSocketsHoldArriveWhole) {
    Host host;
    NetworkTransport client;
    ASSERT_TRUE(Connect(host, client));
    ASSERT_TRUE(client.HostReadable(kPatienceMs));
    ASSERT_TRUE(client.ReceiveFromHost());  // its id
    const Bytes helloBytes = Hello("Big");
    Orvel::NetworkData hello(64);
    ASSERT_TRUE(hello.SetMessage(helloBytes.data(), static_cast<uint32_t>(helloBytes.size())));
    ASSERT_TRUE(client.SendToHost(hello));
    Until([&] { return host.transport.ClientCount() == 1; }, [&] { host.Serve(); });
    ASSERT_EQ(host.transport.ClientCount(), 1u);
    NetworkGameClient& c = host.transport.Client(0);

    const uint32_t kBig = 6u << 20;
    Orvel::NetworkData toClient(16), toHost(16), received(16);
    BigMessage(toClient, kBig, 1);
    BigMessage(toHost, kBig, 2);
    ASSERT_TRUE(host.transport.SendTo(c, toClient));
    EXPECT_GT(c.out.Waiting(), 0u) << "the socket took it all: no test of the queue";
    c.awaitingReply = true;

    std::atomic<bool> clientWhole{false}, answered{false};
    std::thread peer([&] {
        clientWhole = client.ReceiveFromHost() && SameBytes(client.InBuffer(), toClient);
        answered = client.SendToHost(toHost);
    });
    const bool got = host.transport.ReceiveFrom(c, kPatienceMs);
    peer.join();
    EXPECT_TRUE(clientWhole);
    EXPECT_TRUE(answered);
    ASSERT_TRUE(got);
    EXPECT_FALSE(c.awaitingReply);
    EXPECT_EQ(c.out.Waiting(), 0u);
    EXPECT_TRUE(SameBytes(host.transport.InBuffer(), toHost));
    EXPECT_EQ(host.transport.BytesSent(), client.BytesReceived());
    EXPECT_EQ(client.BytesSent(), host.transport.BytesReceived());
}

// A client that said hello and then says nothing, stops in the middle of a
// message, or announces 4 GB: the host's wait for it ends within the wait
// given, without memory taken for what was announced, and the client is
// given up.
TEST(NetworkTransport, AClientThatFailsToAnswerIsGivenUp) {
    Bytes fourGigabytes = Int(-1);
    fourGigabytes.resize(64, 0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"half a message", Bytes{40, 0, 0, 0, GAME::ChunkAck, 0, 8}},
        {"a length of 4 GB", fourGigabytes},
    };
    const uint32_t kWaitMs = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        Orvel::Socket raw;
        ASSERT_TRUE(Knock(host, raw));
        ASSERT_TRUE(Send(raw, Hello("Quiet")));
        Until([&] { return host.transport.ClientCount() == 1; }, [&] { host.Serve(); });
        ASSERT_EQ(host.transport.ClientCount(), 1u);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(Send(raw, c.bytes));
        }
        EXPECT_FALSE(host.transport.ReceiveFrom(host.transport.Client(0), kWaitMs));
        EXPECT_LT(host.transport.InBuffer().Capacity(), 1u << 20);
        host.transport.RemoveClient(0);
        EXPECT_EQ(host.transport.ClientCount(), 0u);
        EXPECT_TRUE(ClosedByHost(host, raw));
    }
}

// A host that falls silent: the client's wait for its next message ends
// with the silence limit.
TEST(NetworkTransport, ASilentHostIsGivenUpAfterTheSilenceLimit) {
    ShortSilence limit;
    Host host;
    NetworkTransport client;
    ASSERT_TRUE(Connect(host, client));
    ASSERT_TRUE(client.HostReadable(kPatienceMs));
    ASSERT_TRUE(client.ReceiveFromHost());  // its id; nothing follows
    const uint64_t start = Orvel::Socket::NowMs();
    EXPECT_FALSE(client.ReceiveFromHost());
    EXPECT_GE(Orvel::Socket::NowMs() - start + 50, ShortSilence::kMs);  // it waited the limit (within a tick)
}

}  // namespace
