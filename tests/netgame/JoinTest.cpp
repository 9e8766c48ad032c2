// Who may join a hosted game and who stays: a connection is a client only
// once its first message says hello (in time, of this version); silent or
// stalled connections hold nobody and are closed; one address may knock only
// so often; the host removes a client from the lobby; a client that stops
// reading is dropped while the others play on.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NetGameSupport.h"
#include "game/match/Schemes.h"

using namespace NetGameTest;
using GAME::NetworkGame;

namespace {

const std::string kQuit = "The host has ended the game.";

// The host closes the connection (what it sent before is read and passed over).
bool ClosedByHost(NetworkGame& host, Orvel::Socket& raw) {
    uint8_t buf[4096];
    bool closed = false;
    Until([&] { return closed; },
          [&] {
              host.AcceptClients(NetworkGame::kMaxClients);
              if (raw.WaitReadable(0, 0)) closed = raw.Receive(buf, sizeof buf) <= 0;
          });
    return closed;
}

TEST_F(NetGame, AConnectionIsAClientOnlyOnceItsFirstMessageSaysHello) {
    Peer& a = AddClient("Ann");
    const Bytes hello = Chunk(GAME::ChunkHello, Join({Text("Raw"), Int(kVersion)}));
    Bytes tooLong = Int(NetworkGame::kMaxGreetingBytes + 1);
    tooLong.resize(100, 0);
    const std::string http = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    const struct {
        const char* what;
        Bytes first;
        bool joins;
    } cases[] = {
        {"a hello", Message(hello), true},
        {"an acknowledgement, then the hello", Message(Join({Chunk(GAME::ChunkAck, Int(1)), hello})), true},
        {"no hello", Message(Chunk(GAME::ChunkAck, Int(1))), false},
        {"a hello of another version", Message(Chunk(GAME::ChunkHello, Join({Text("Old"), Int(kVersion - 1)}))), false},
        {"a hello without its version", Message(Chunk(GAME::ChunkHello, Text("X"))), false},
        {"more than a hello can be", tooLong, false},
        {"a web request", Bytes(http.begin(), http.end()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Orvel::Socket raw;
        ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
        ASSERT_FALSE(JoinRaw(host->game, raw, c.first).empty());  // its id came at once
        EXPECT_EQ(host->game.ClientCount(), c.joins ? 2u : 1u);
        EXPECT_EQ(host->game.PendingCount(), 0u);
        if (c.joins) {
            EXPECT_STREQ(host->game.Client(1).name.CStr(), "Raw");
            raw.Close();
        } else {
            EXPECT_TRUE(ClosedByHost(host->game, raw));
        }
        Frame(GAME::StateNetLobby);
        Frame(GAME::StateNetLobby);
        EXPECT_EQ(host->game.ClientCount(), 1u);
        EXPECT_TRUE(a.game.IsConnected());
    }
}

// A connection that says nothing, and one that stops in the middle of its
// first message: neither holds a place, gets the lobby or is waited for, so
// the others' frames go on as if they were not there; each is closed once
// the hello limit has passed.
TEST_F(NetGame, SilentConnectionsHoldNobodyAndAreClosedInTime) {
    Peer& a = AddClient("Ann");
    SilenceLimit limit(2 * kPatienceMs);  // a hello limit no frame of this test comes near
    Orvel::Socket silent, stalled;
    ASSERT_TRUE(silent.Connect("127.0.0.1", host->game.Port(), true));
    ASSERT_FALSE(JoinRaw(host->game, silent, {}).empty());
    ASSERT_TRUE(stalled.Connect("127.0.0.1", host->game.Port(), true));
    ASSERT_FALSE(JoinRaw(host->game, stalled, {}).empty());
    ASSERT_TRUE(Send(stalled, Join({Int(40), Bytes{GAME::ChunkHello, 0, 20}})));  // 40 bytes announced, 3 sent
    for (int frame = 0; frame < 30; ++frame) {
        Frame(GAME::StateNetLobby);  // Ann hears from the host in every one of them
        host->game.AcceptClients(NetworkGame::kMaxClients);
    }
    EXPECT_EQ(host->game.PendingCount(), 2u);
    EXPECT_EQ(host->game.ClientCount(), 1u);
    EXPECT_TRUE(a.game.IsConnected());
    EXPECT_EQ(a.game.ClientCount(), 2u);      // the host and Ann
    EXPECT_FALSE(silent.WaitReadable(0, 0));  // no lobby messages for it
    EXPECT_FALSE(stalled.WaitReadable(0, 0));

    limit.Set(1000);  // a hello limit of half a second
    EXPECT_TRUE(ClosedByHost(host->game, silent));
    EXPECT_TRUE(ClosedByHost(host->game, stalled));
    EXPECT_EQ(host->game.PendingCount(), 0u);
    Frame(GAME::StateNetLobby);
    EXPECT_TRUE(a.game.IsConnected());
}

// One address knocks again and again: after kMaxAttemptsPerAddress
// connections within the window, further ones are closed before they get an id.
TEST_F(NetGame, ConnectionsFromOneAddressAreLimited) {
    AddClient("Ann");  // the first connection from this address
    int taken = 0;
    for (int i = 0; i < NetworkGame::kMaxAttemptsPerAddress + 4; ++i) {
        Orvel::Socket raw;
        ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
        const std::vector<uint8_t> id = JoinRaw(host->game, raw, {});
        if (id.empty()) break;
        ++taken;
        ASSERT_TRUE(Send(raw, Message(Chunk(GAME::ChunkAck, Int(1)))));  // no hello: closed
        EXPECT_TRUE(ClosedByHost(host->game, raw));
    }
    EXPECT_EQ(taken, NetworkGame::kMaxAttemptsPerAddress - 1);
    EXPECT_EQ(host->game.ClientCount(), 1u);
}

// Connections from one address that have not said hello yet: no more than
// kMaxPendingPerAddress wait at a time; one more is closed before its id.
TEST_F(NetGame, WaitingConnectionsFromOneAddressAreCapped) {
    SilenceLimit limit(2 * kPatienceMs);  // none of them runs out of time here
    std::vector<std::unique_ptr<Orvel::Socket>> waiting;
    for (int i = 0; i < NetworkGame::kMaxPendingPerAddress; ++i) {
        waiting.emplace_back(new Orvel::Socket);
        ASSERT_TRUE(waiting.back()->Connect("127.0.0.1", host->game.Port(), true));
        ASSERT_FALSE(JoinRaw(host->game, *waiting.back(), {}).empty()) << i;
    }
    EXPECT_EQ(host->game.PendingCount(), static_cast<size_t>(NetworkGame::kMaxPendingPerAddress));
    Orvel::Socket one;
    ASSERT_TRUE(one.Connect("127.0.0.1", host->game.Port(), true));
    EXPECT_TRUE(JoinRaw(host->game, one, {}).empty());
    // Once one of them has said hello, there is room again.
    ASSERT_TRUE(Send(*waiting[0], Hello("Ann")));
    Until([&] { return host->game.ClientCount() == 1; }, [&] { host->game.AcceptClients(NetworkGame::kMaxClients); });
    Orvel::Socket next;
    ASSERT_TRUE(next.Connect("127.0.0.1", host->game.Port(), true));
    EXPECT_FALSE(JoinRaw(host->game, next, {}).empty());
}

// A plain connection to the host from the loopback address 127.0.0.<last>
// (each its own address to the host), taken by the host: its id has come.
// -1 when it was not taken.
int KnockFrom(NetworkGame& host, int last) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(last));
    to.sin_port = htons(host.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    uint8_t id[14];
    size_t got = 0;
    bool closed = false;
    Until([&] { return got == sizeof id || closed; },
          [&] {
              host.AcceptClients(NetworkGame::kMaxClients);
              const ssize_t n = ::recv(fd, id + got, sizeof id - got, MSG_DONTWAIT);
              if (n > 0) got += static_cast<size_t>(n);
              closed = n == 0;
          });
    if (got == sizeof id) return fd;
    ::close(fd);
    return -1;
}

// Connections from many addresses that say nothing fill the room of those
// waiting for their hello: the oldest silent one makes way for each
// newcomer, so a player still gets in. When every waiting connection has
// begun its hello, a newcomer is turned away before its id and hears that
// the game is busy, not that the connection was lost.
TEST_F(NetGame, AHelloFindsRoomBesideSilentConnections) {
    SilenceLimit limit(2 * kPatienceMs);  // no hello runs out of time here
    std::vector<int> silent;
    for (int i = 0; i < 40; ++i) {
        const int fd = KnockFrom(host->game, 2 + i);
        ASSERT_GE(fd, 0) << i;
        silent.push_back(fd);
    }
    EXPECT_EQ(host->game.PendingCount(), static_cast<size_t>(NetworkGame::kMaxPending));
    Peer& a = AddClient("Ann");
    EXPECT_EQ(host->game.ClientCount(), 1u);
    EXPECT_STREQ(host->game.Client(0).name.CStr(), "Ann");
    Frame(GAME::StateNetLobby);
    EXPECT_TRUE(a.game.IsConnected());

    // Now every waiting connection has begun its first message.
    for (int fd : silent) ::close(fd);
    std::vector<int> begun;
    Until([&] { return host->game.PendingCount() == 0; }, [&] { host->game.AcceptClients(NetworkGame::kMaxClients); });
    const Bytes start = {40, 0, 0, 0, GAME::ChunkHello, 0};
    for (int i = 0; i < NetworkGame::kMaxPending; ++i) {
        const int fd = KnockFrom(host->game, 100 + i);
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
        begun.push_back(fd);
    }
    Until([&] { return host->game.PendingCount() == static_cast<size_t>(NetworkGame::kMaxPending); },
          [&] { host->game.AcceptClients(NetworkGame::kMaxClients); });
    Peer late;
    late.listener.current = GAME::StateJoinNetGame;
    ASSERT_TRUE(late.game.Open(false, host->game.Port(), "Detonaut", "127.0.0.1", "", "Late"));
    ASSERT_TRUE(Connect(late.game, &host->game));
    Until([&] { return late.game.Transport().HostReadable(0); },
          [&] { host->game.AcceptClients(NetworkGame::kMaxClients); });
    late.game.ReceiveAll();
    EXPECT_FALSE(late.game.IsActive());
    EXPECT_EQ(late.listener.notices, std::vector<std::string>{NetworkGame::kNoticeBusy});
    EXPECT_EQ(late.listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
    EXPECT_EQ(host->game.ClientCount(), 1u);
    for (int fd : begun) ::close(fd);
}

// The host removes a client from the lobby: it hears that the game has ended
// for it and goes back to joining; the others see it gone, and its address
// does not get in again.
TEST_F(NetGame, TheHostRemovesAClientFromTheLobby) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    Frame(GAME::StateNetLobby);
    EXPECT_FALSE(host->game.RemoveFromGame(2));
    ASSERT_TRUE(host->game.RemoveFromGame(0));
    EXPECT_EQ(host->game.ClientCount(), 1u);
    EXPECT_STREQ(host->game.Client(0).name.CStr(), "Bea");
    ASSERT_TRUE(Pending(a));
    a.game.ReceiveAll();
    EXPECT_FALSE(a.game.IsActive());
    EXPECT_EQ(a.listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
    EXPECT_EQ(a.listener.notices, std::vector<std::string>{kQuit});
    Frame(GAME::StateNetLobby);
    ASSERT_EQ(b.game.ClientCount(), 2u);
    EXPECT_STREQ(b.game.Client(1).name.CStr(), "Bea");
    // Its address is refused from now on (here: every machine's, all on loopback).
    Orvel::Socket again;
    ASSERT_TRUE(again.Connect("127.0.0.1", host->game.Port(), true));
    EXPECT_TRUE(JoinRaw(host->game, again, {}).empty());
    EXPECT_EQ(host->game.PendingCount(), 0u);
}

// One game takes clients over IPv4 and IPv6 on its one port: by the IPv6
// address in brackets with the port (the port field says another), by the
// address with the port apart, and over IPv4. The host sees each at its own
// address, the IPv4 one as plain IPv4; a removal keeps that address out and
// no other.
TEST_F(NetGame, ClientsOverIPv4AndIPv6JoinOneGame) {
    if (!HasIPv6Loopback()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }
    const std::string bracketed = "[::1]:" + std::to_string(host->game.Port());
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea", kVersion, bracketed.c_str(), 1);
    Peer& c = AddClient("Cid", kVersion, "::1");
    Frame(GAME::StateNetLobby);
    ASSERT_EQ(host->game.ClientCount(), 3u);
    const char* const kSeenAs[] = {"127.0.0.1", "::1", "::1"};
    for (size_t i = 0; i < 3; ++i) EXPECT_STREQ(host->game.Client(i).address, kSeenAs[i]) << i;
    for (Peer* p : {&a, &b, &c}) {
        EXPECT_TRUE(p->game.IsConnected());
        EXPECT_EQ(p->game.ClientCount(), 4u);  // the host and the three
    }
    EXPECT_EQ(b.game.Port(), host->game.Port());

    ASSERT_TRUE(host->game.RemoveFromGame(1));  // Bea, over IPv6
    Orvel::Socket overIPv6, overIPv4;
    ASSERT_TRUE(overIPv6.Connect("::1", host->game.Port(), true));
    EXPECT_TRUE(JoinRaw(host->game, overIPv6, {}).empty());
    ASSERT_TRUE(overIPv4.Connect("127.0.0.1", host->game.Port(), true));
    EXPECT_FALSE(JoinRaw(host->game, overIPv4, {}).empty());
}

// A client that keeps answering but never reads what the host sends (a lobby
// with a long scheme list: every frame a large message). The host's sends
// to it never wait: its bytes pile up to the limit and it is dropped, while
// the other client hears from the host every frame.
TEST_F(NetGame, AClientThatStopsReadingIsDroppedWhileTheOthersPlayOn) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("netgame-many-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "S%03d.SCH", i);
        FILE* f = std::fopen((folder / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "-N,arena %d\n-R,3,:::::\n", i);
        std::fclose(f);
    }
    ASSERT_TRUE(GAME::Schemes::Instance().BuildFrom(folder.c_str()));
    fs::remove_all(folder);

    Peer& a = AddClient("Ann");
    // The reader that stops: a plain socket with a small receive buffer.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(host->game.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    uint8_t id[14];
    size_t got = 0;
    Until([&] { return got == sizeof id; },
          [&] {
              host->game.AcceptClients(NetworkGame::kMaxClients);
              const ssize_t n = ::recv(fd, id + got, sizeof id - got, MSG_DONTWAIT);
              if (n > 0) got += static_cast<size_t>(n);
          });
    ASSERT_EQ(got, sizeof id);
    const Bytes hello = Hello("Stops"), ack = Message(Chunk(GAME::ChunkAck, Int(1)));
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    Until([&] { return host->game.ClientCount() == 2; }, [&] { host->game.AcceptClients(NetworkGame::kMaxClients); });
    ASSERT_EQ(host->game.ClientCount(), 2u);

    int frames = 0;
    EXPECT_TRUE(Until([&] { return host->game.ClientCount() == 1; },
                      [&] {
                          // Its answer to every message, without reading any.
                          ::send(fd, ack.data(), ack.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                          Frame(GAME::StateNetLobby);
                          ++frames;
                      }));
    EXPECT_GT(frames, 1);
    EXPECT_STREQ(host->game.Client(0).name.CStr(), "Ann");
    EXPECT_TRUE(a.game.IsConnected());
    Frame(GAME::StateNetLobby);
    EXPECT_EQ(a.game.ClientCount(), 2u);  // the host and Ann
    ::close(fd);
}

}  // namespace
