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

bool Until(const std::function<bool()>& done, const std::function<void()>& step) {
    const uint64_t end = Orvel::Socket::NowMs() + kPatienceMs;
    while (!done()) {
        if (Orvel::Socket::NowMs() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
bool Pending(Peer& peer) { return Pending(Access::Connection(peer.game)); }

std::vector<uint8_t> ReadMessage(Orvel::Socket& socket) {
    std::vector<uint8_t> bytes(4);
    if (!socket.ReceiveExactly(bytes.data(), 4, kPatienceMs)) return {};
    const uint32_t n = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    if (n > (1u << 20)) return {};
    bytes.resize(4 + n);
    if (n && !socket.ReceiveExactly(bytes.data() + 4, n, kPatienceMs)) return {};
    return bytes;
}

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

Peer& NetGame::AddClient(const char* nick, int32_t version) {
    clients.emplace_back(new Peer);
    Peer& c = *clients.back();
    c.game.SetVersion(version);
    c.listener.current = GAME::StateJoinNetGame;
    EXPECT_TRUE(c.game.Open(false, host->game.Port(), "Detonaut", "127.0.0.1", "", nick));
    Connect(c.game, &host->game);
    host->game.AcceptClients(GAME::NetworkGame::kMaxClients);
    c.game.Flush();  // the hello
    // The id, sent when the host took the connection.
    if (Pending(c))
        c.game.ReceiveAll();
    else
        ADD_FAILURE() << nick << " got no id from the host";
    c.listener.current = GAME::StateNetLobby;
    return c;
}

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

void NetGame::TakeSlot(Peer& c, int slot, int profile, const char* name) {
    c.game.ClaimSlot(slot, profile, name);
    c.game.Flush();
    Frame(GAME::StateColorSelect);
}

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
