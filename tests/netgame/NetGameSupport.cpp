#include "NetGameSupport.h"

#include "game/match/Schemes.h"

namespace NetGameTest {

GAME::ProfileInput Input(int32_t bits, uint8_t verticalLast) {
    GAME::ProfileInput in;
    in.bits = bits;
    in.verticalLast = verticalLast;
    return in;
}

bool Pending(Orvel::Socket& socket) { return socket.WaitReadable(1, 0); }
bool Pending(Peer& peer) { return Pending(Access::Connection(peer.game)); }

std::vector<uint8_t> ReadMessage(Orvel::Socket& socket) {
    std::vector<uint8_t> bytes(4);
    if (!socket.ReceiveExactly(bytes.data(), 4, 2000)) return {};
    const uint32_t n = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    if (n > (1u << 20)) return {};
    bytes.resize(4 + n);
    if (n && !socket.ReceiveExactly(bytes.data() + 4, n, 2000)) return {};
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
    for (int i = 0; i < 500 && !c.game.IsConnected(); ++i) {
        host->game.AcceptClients(GAME::NetworkGame::kMaxClients);
        c.game.ConnectToHost();
    }
    EXPECT_TRUE(c.game.IsConnected());
    host->game.AcceptClients(GAME::NetworkGame::kMaxClients);
    c.game.Flush();  // the hello
    if (Pending(c)) c.game.ReceiveAll();  // the id, sent when the host took the connection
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
