// A host and clients of the network session in one process, over real
// loopback sockets, each with its own settings and a listener that records
// what the session asks of the program. The tests pump them in turn: the host's
// frame first (it sends), then each client's (it answers), so no receive ever
// waits for a message that is not on its way.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Settings.h"
#include "engine/net/NetLimits.h"
#include "engine/net/NetworkData.h"
#include "engine/net/Socket.h"
#include "game/match/MatchRules.h"
#include "game/net/NetworkGame.h"

namespace GAME {

struct NetworkGameTestAccess {
    static void UseSettings(NetworkGame& g, Orvel::Settings* s) { g.settings = s; }
    // The extension chunks of the frame, sent only to the clients that announced them.
    static Orvel::NetworkData& HashOut(NetworkGame& g) { return g.hashOut; }
    static const NetworkListing& Listing(const NetworkGame& g) { return g.listing; }
    static const NetworkListing& ListingOther(const NetworkGame& g) { return g.listingOther; }
    // Where the host finds this machine's global IPv6 address.
    static void FindGlobalIPv6(NetworkGame& g, Orvel::SocketAddress (*find)(uint16_t)) { g.findGlobalIPv6 = find; }
};

}  // namespace GAME

namespace NetGameTest {

using Access = GAME::NetworkGameTestAccess;

constexpr int32_t kVersion = 10203;

// How long a test waits for what is on its way (a connection, a message):
// far beyond what a busy machine needs, so that only what never comes runs
// into it.
constexpr uint32_t kPatienceMs = 60000;

// The silence limit of the tests that wait it out: they take a second, not
// ten. The others keep the game's limit, which no slow frame reaches.
class ShortSilence {
public:
    static constexpr uint32_t kMs = 1000;
    ShortSilence() { Orvel::NetLimits::SetSilentPeerLimitMs(kMs); }
    ~ShortSilence() { Orvel::NetLimits::SetSilentPeerLimitMs(0); }
    ShortSilence(const ShortSilence&) = delete;
    ShortSilence& operator=(const ShortSilence&) = delete;
};

// The silence limit for the length of a test (the hello limit is half of it).
class SilenceLimit {
public:
    explicit SilenceLimit(uint32_t ms) { Orvel::NetLimits::SetSilentPeerLimitMs(ms); }
    ~SilenceLimit() { Orvel::NetLimits::SetSilentPeerLimitMs(0); }
    SilenceLimit(const SilenceLimit&) = delete;
    SilenceLimit& operator=(const SilenceLimit&) = delete;
    void Set(uint32_t ms) { Orvel::NetLimits::SetSilentPeerLimitMs(ms); }
};

// Runs `step` until `done` holds, for at most kPatienceMs; whether it came to hold.
bool Until(const std::function<bool()>& done, const std::function<void()>& step);

// Connects a client that has opened its session: the host (when it is a
// session of the test) takes the connection meanwhile. False, and a failure
// of the test with the client's status, when the client gave up or the
// connection did not stand within kPatienceMs.
bool Connect(GAME::NetworkGame& client, GAME::NetworkGame* host);

class FakeListener : public GAME::NetworkGameListener {
public:
    void SwitchToState(int32_t id) override { switches.push_back(id); }
    GAME::ProfileInput ReadProfileInput(int32_t profile) override {
        ++reads[profile];
        auto it = inputs.find(profile);
        return it == inputs.end() ? GAME::ProfileInput() : it->second;
    }
    void Notice(const char* text) override { notices.push_back(text ? text : ""); }
    void PlayerNotice(const GAME::NetworkPlayerNotice& n) override {
        Orvel::StringDynA line;
        n.Describe(line);
        playerNotices.push_back(line.CStr());
    }
    void StateIds(int32_t& c, int32_t& s, int32_t& n) const override {
        c = current;
        s = sub;
        n = next;
    }

    int32_t current = -1, sub = -1, next = -1;
    std::vector<int32_t> switches;
    std::vector<std::string> notices;
    std::vector<std::string> playerNotices;
    std::map<int32_t, GAME::ProfileInput> inputs;
    std::map<int32_t, int> reads;
};

struct Peer {
    Peer() {
        GAME::RegisterMatchSettings(settings);
        Access::UseSettings(game, &settings);
        game.SetListener(&listener);
        game.SetVersion(kVersion);
    }
    GAME::NetworkGame game;
    FakeListener listener;
    Orvel::Settings settings;
};

// Messages written out by hand, byte for byte as the wire has them.
using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void PutU32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline Bytes Int(int32_t v) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(v));
    return b;
}
inline Bytes Text(const std::string& s) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
// A chunk with its length counted as the wire counts it (4 + body).
inline Bytes Chunk(uint16_t id, const Bytes& body) {
    Bytes b;
    PutU16(b, id);
    PutU32(b, static_cast<uint32_t>(4 + body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// A chunk whose length field says `length` whatever follows.
inline Bytes ChunkClaiming(uint16_t id, uint32_t length, const Bytes& body) {
    Bytes b;
    PutU16(b, id);
    PutU32(b, length);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
inline Bytes Message(const Bytes& chunks) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(chunks.size()));
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}
inline bool Send(Orvel::Socket& s, const Bytes& b) { return s.SendAll(b.data(), static_cast<uint32_t>(b.size())); }

GAME::ProfileInput Input(int32_t bits, uint8_t verticalLast = 0);

// A message is waiting on the socket (waiting for it at most kPatienceMs):
// a raw one, a client's from its host, or the host's from one of its clients.
bool Pending(Orvel::Socket& socket);
bool Pending(Peer& peer);
bool PendingFrom(GAME::NetworkGame& host, size_t client);

// Reads one whole message from a raw socket: the bytes as they came.
std::vector<uint8_t> ReadMessage(Orvel::Socket& socket);

// A raw connection of the test joins: the host takes the connection and
// sends its id (the message is returned, empty when none came); then the
// test's first message goes out, and the host takes it (a hello of the right
// version makes the connection a client). Without a first message the
// connection stays waiting at the host.
std::vector<uint8_t> JoinRaw(GAME::NetworkGame& host, Orvel::Socket& raw, const Bytes& first);
// A hello of the tests' version.
Bytes Hello(const std::string& nick);

// Whether this machine has the IPv6 loopback address (::1).
bool HasIPv6Loopback();

// The session under test: a host listening on a free port and clients that join it.
class NetGame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Joins, takes the id the host sends at once and says hello. The game
    // name is the host's address ("127.0.0.1" by default); port 0 is the host's.
    Peer& AddClient(const char* nick, int32_t version = kVersion, const char* address = "127.0.0.1", uint16_t port = 0);
    // One frame of the host in a state: read, send the state's data, flush.
    void HostFrame(int32_t state, int32_t next = -1);
    // One frame of a client: read the host's messages, answer.
    void ClientFrame(Peer& c);
    // A frame everywhere: the host, then every client in turn.
    void Frame(int32_t state, int32_t next = -1);
    // The client takes a slot through the colour selection.
    void TakeSlot(Peer& c, int slot, int profile, const char* name);
    // A match frame of the host (its inputs, the frame message) and of every client.
    void MatchFrame(Orvel::Fixed step);

    std::unique_ptr<Peer> host;
    std::vector<std::unique_ptr<Peer>> clients;
};

}  // namespace NetGameTest
