/*
 * Test helpers for the networked game: input builders, time-limited polling, raw socket reads and
 * a fixture that opens a host for each test and drives host and client frames. Each driven frame
 * runs in a fixed order: the host receives, sends its state or frame data and flushes, then each
 * connected client reads and flushes its answers. ClientFrame first checks that data is pending,
 * because ReceiveAll would otherwise wait. The Schemes singleton is cleared before and after each
 * test so its contents do not carry over between tests.
 */
#include "NetGameSupport.h"

#include <chrono>
#include <thread>

#include "game/match/Schemes.h"

namespace NetGameTest {

GAME::ProfileInput Input(int32_t bits, uint8_t verticalLast) {
    GAME::ProfileInput in;
    in.bits = bits;
    in.verticalLast = verticalLast;
    return in;
}

// Checks done before each step, so a condition that already holds returns true without stepping;
// otherwise it steps with 1 ms sleeps and returns false once kPatienceMs has passed.
bool Until(const std::function<bool()>& done, const std::function<void()>& step) {
    const uint64_t end = Orvel::Socket::NowMs() + kPatienceMs;
    while (!done()) {
        if (Orvel::Socket::NowMs() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The host accepts while the client retries, and the loop stops once the client connects or stops
// being active; a failure is recorded with the client's status text.
bool Connect(GAME::NetworkGame& client, GAME::NetworkGame* host) {
    Until([&] { return client.IsConnected() || !client.IsActive(); },
          [&] {
              if (host) host->AcceptClients(GAME::NetworkGame::kMaxClients);
              client.ConnectToHost();
          });
    if (!client.IsConnected())
        ADD_FAILURE() << "no connection to the host (" << (client.IsActive() ? "still trying" : "given up")
                      << "): " << GAME::NetworkGame::StatusText(client.Status());
    return client.IsConnected();
}

bool Pending(Orvel::Socket& socket) { return socket.WaitReadable(kPatienceMs / 1000, 0); }
bool Pending(Peer& peer) { return peer.game.Transport().HostReadable(kPatienceMs); }
bool PendingFrom(GAME::NetworkGame& host, size_t client) {
    GAME::NetworkTransport& t = host.Transport();
    return client < t.ClientCount() && t.Readable(t.Client(client), kPatienceMs);
}

// Reads a 4-byte little-endian length, then that many bytes, and returns header plus body: a
// header of 0x3C 0 0 0 gives n = 60 and a 64-byte vector. It returns empty on timeout or on a
// length above 1 MiB.
std::vector<uint8_t> ReadMessage(Orvel::Socket& socket) {
    std::vector<uint8_t> bytes(4);
    if (!socket.ReceiveExactly(bytes.data(), 4, kPatienceMs)) return {};
    const uint32_t n = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    if (n > (1u << 20)) return {};
    bytes.resize(4 + n);
    if (n && !socket.ReceiveExactly(bytes.data() + 4, n, kPatienceMs)) return {};
    return bytes;
}

// Waits for the host's id message, accepting meanwhile, and returns it. When first is non-empty,
// it sends it and waits until the host counts a new client or has no pending connection left
// (refused).
std::vector<uint8_t> JoinRaw(GAME::NetworkGame& host, Orvel::Socket& raw, const Bytes& first) {
    Until([&] { return raw.WaitReadable(0, 0); }, [&] { host.AcceptClients(GAME::NetworkGame::kMaxClients); });
    std::vector<uint8_t> id = ReadMessage(raw);
    if (first.empty()) return id;
    const size_t before = host.ClientCount();
    EXPECT_TRUE(Send(raw, first));
    Until([&] { return host.ClientCount() > before || host.PendingCount() == 0; },
          [&] { host.AcceptClients(GAME::NetworkGame::kMaxClients); });
    return id;
}

// Listens on an OS-chosen port and connects to ::1 at that port.
bool HasIPv6Loopback() {
    Orvel::Socket listener, client;
    Orvel::SocketAddress loopback;
    return listener.Listen(0) && Orvel::SocketAddress::FromNumeric("::1", listener.LocalPort(), loopback) &&
           client.ConnectTo({loopback}, true);
}

Bytes Hello(const std::string& nick) { return Message(Chunk(GAME::ChunkHello, Join({Text(nick), Int(kVersion)}))); }

void NetGame::SetUp() {
    GAME::Schemes::Instance().Clear();
    host.reset(new Peer);
    ASSERT_TRUE(host->game.Open(true, 0, "Detonaut", "", "", "Hoster"));
    ASSERT_TRUE(host->game.IsHost());
    ASSERT_NE(host->game.Port(), 0);
    host->listener.current = GAME::StateNetLobby;
}

void NetGame::TearDown() {
    clients.clear();
    host.reset();
    GAME::Schemes::Instance().Clear();
}

// A port of 0 means the host's port. before is taken after AcceptClients, so a later rise in the
// count comes from the hello.
Peer& NetGame::AddClient(const char* nick, int32_t version, const char* address, uint16_t port) {
    clients.emplace_back(new Peer);
    Peer& c = *clients.back();
    c.game.SetVersion(version);
    c.listener.current = GAME::StateJoinNetGame;
    EXPECT_TRUE(c.game.Open(false, port ? port : host->game.Port(), "Detonaut", address, "", nick));
    Connect(c.game, &host->game);
    host->game.AcceptClients(GAME::NetworkGame::kMaxClients);
    const size_t before = host->game.ClientCount();
    c.game.Flush();  // the hello
    // The id, sent when the host took the connection.
    if (Pending(c))
        c.game.ReceiveAll();
    else
        ADD_FAILURE() << nick << " got no id from the host";
    // The host takes the hello (or, for another version, closes the connection).
    Until([&] { return host->game.ClientCount() > before || host->game.PendingCount() == 0; },
          [&] { host->game.AcceptClients(GAME::NetworkGame::kMaxClients); });
    c.listener.current = GAME::StateNetLobby;
    return c;
}

// Receives first, so claims and messages from clients are in the state data sent in the same
// frame.
void NetGame::HostFrame(int32_t state, int32_t next) {
    host->listener.current = state;
    host->game.ReceiveAll();
    host->game.SendStateData(state, -1, next);
    host->game.Flush();
}

void NetGame::ClientFrame(Peer& c) {
    ASSERT_TRUE(Pending(c)) << "the host sent nothing: ReceiveAll would wait";
    c.game.ReceiveAll();
    c.game.Flush();
}

void NetGame::Frame(int32_t state, int32_t next) {
    HostFrame(state, next);
    for (auto& c : clients)
        if (c->game.IsConnected()) ClientFrame(*c);
}

// The claim is flushed, then a colour-selection frame lets the host take it and send the new slots
// back to every client.
void NetGame::TakeSlot(Peer& c, int slot, int profile, const char* name) {
    c.game.ClaimSlot(slot, profile, name);
    c.game.Flush();
    Frame(GAME::StateColorSelect);
}

// Sets the state to in-game, so the host sends inputs and a frame message instead of lobby data.
void NetGame::MatchFrame(Orvel::Fixed step) {
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();
    host->game.SendLocalInputs();
    host->game.FrameSync(step);
    host->game.Flush();
    for (auto& c : clients)
        if (c->game.IsConnected()) ClientFrame(*c);
}

}  // namespace NetGameTest
