#pragma once
// The game-server list service of this repository as a child process on
// loopback, for the network tests and the network benchmark; and a free port
// of loopback for what must name its port before it listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/netplay/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace netplay {

// A free TCP port on loopback (the system's choice, released again; 0 when
// none was found).
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

class ListService {
public:
    static constexpr const char* kProgram = DETONAUT_BINARY_DIR "/services/gameserver/detonaut_gameserver";

    // `extra`: more options (the relay's).
    explicit ListService(const std::string& dir, const std::vector<std::string>& extra = {}) : out(dir + "/list.out") {
        std::vector<std::string> args = {kProgram, "--port", "0", "--bind", "127.0.0.1", "--db", dir + "/list.db"};
        args.insert(args.end(), extra.begin(), extra.end());
        process.Start({args, {}, out, dir + "/list.err"});
    }
    // Its address ("http://127.0.0.1:<port>/..."), empty when it did not say
    // within `seconds`.
    std::string Url(int seconds = 60) {
        std::string url;
        fixtures::WaitUntil(
            [&] {
                url = After(ReadText(out), "listening on ");
                return url.compare(0, 7, "http://") == 0;
            },
            std::chrono::seconds(seconds));
        return url.compare(0, 7, "http://") == 0 ? url : "";
    }
    // The options of a relay on loopback: a control port the system picks,
    // and ten ports for games from one that was free a moment ago (the relay
    // takes the next of the range where one is taken).
    static std::vector<std::string> RelayOptions() {
        const int first = FreePort();
        const std::string range = std::to_string(first) + "-" + std::to_string(first + 9 > 65535 ? 65535 : first + 9);
        return {"--relay-address", "127.0.0.1", "--relay-port", "0", "--relay-ports", range};
    }

private:
    std::string out;
    fixtures::ChildProcess process;
};

}  // namespace netplay
