// Who stays in a hosted game: a client that stops reading is dropped while
// the others play on.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "NetGameSupport.h"
#include "game/match/Schemes.h"

using namespace NetGameTest;
using GAME::NetworkGame;

namespace {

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
    const Bytes hello = Message(Chunk(GAME::ChunkHello, Join({Text("Stops"), Int(kVersion)}))), ack = Message(Chunk(GAME::ChunkAck, Int(1)));
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    Until([&] { return host->game.ClientCount() == 2; },
          [&] { host->game.AcceptClients(NetworkGame::kMaxClients); });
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
