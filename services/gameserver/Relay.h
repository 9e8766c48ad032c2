// The relay for hosts that nobody can reach (a router that maps no port,
// carrier-grade NAT): a host keeps one connection to the relay's control
// port, the relay gives its game a port of its own, and players join that
// port as they would join the host.
//
// The lines, all ASCII and at most 200 bytes with their "\n":
// - a host sends "HOST <token>" on a new connection to the control port
//   (from the address the token was given to) and is answered "PORT <n>",
//   or "ERROR <reason>" and the connection closes;
// - for each player that connects to the game's port the relay sends
//   "OPEN <id> <address>" on that control connection; the host answers by
//   opening a new connection to the control port that starts with
//   "DATA <token> <id>", and from the byte after that line on the relay
//   passes bytes both ways between the two (what the player sent before
//   is kept and passed on first);
// - the host sends "PING" now and then and is answered "PONG".
// Closing the control connection closes the game's port and every
// connection of the game.
//
// Tokens are issued by the list (GameService, on a "startgame" that asks
// for one) and belong to a game and to the address of its host. The list's
// threads and the relay's thread share only the small table of tokens
// below, under a mutex; everything else belongs to the relay's thread,
// which waits on all its sockets at once (epoll). The relay never connects
// anywhere: it only accepts.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace GameServer {

// What the relay allows; the defaults are the service's.
struct RelayLimits {
    std::string bindAddress = "0.0.0.0";  // IPv4 or IPv6 text; "::" takes both
    int controlPort = 4781;               // 0: a free one
    int firstPort = 4782;                 // the games' ports, first..last
    int lastPort = 4881;
    int maxGames = 0;                 // relayed at once; 0: as many as the range has ports
    int64_t bytesPerSecond = 262144;  // per game, both directions together
    int idleMs = 60000;               // a silent control connection or bridged pair closes
    int pairWaitMs = 10000;           // a player not paired by its host closes
    int firstLineMs = 5000;           // a connection to the control port must say what it is
    size_t maxTokens = 10000;         // tokens kept (games that asked for the relay)
};

// Bounds that are not settings.
constexpr size_t kRelayMaxLine = 200;             // bytes of a line with its "\n"
constexpr size_t kRelayConnectionsPerGame = 10;   // players waiting or bridged
constexpr size_t kRelayPairBuffer = 64 * 1024;    // bytes held per direction of a pair
constexpr size_t kRelayFirstLinePerAddress = 32;  // connections yet to send their line
constexpr size_t kRelayFirstLineInAll = 4096;     // the same from all addresses
constexpr size_t kRelayControlOutput = 4096;      // lines waiting for a host that does not read
constexpr int kRelayLingerMs = 2000;              // a closing connection's wait for its peer's end
constexpr size_t kRelayLingeringInAll = 4096;     // closing connections waiting so at once

// The most a game can pass beyond its rate: the budget a quiet game saves up.
int64_t RelayBurst(int64_t bytesPerSecond);

class Relay {
public:
    explicit Relay(const RelayLimits& limits);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Listens on the control port and starts the relay's thread: the bound
    // control port, or -1 with the reason in *error.
    int Start(std::string* error);
    // Ends the thread and closes every connection; also called on destruction.
    void Stop();

    // The token of the game `key` hosted from `hostAddress` (a dotted IPv4
    // address): the one it holds when the same host asks again, else a new
    // one (a game taken by another host loses its relay). Empty when no
    // token can be made or the table is full of live games.
    std::string Token(const std::string& key, const std::string& hostAddress);
    // The game ended: its token is forgotten, its port and connections close.
    void Forget(const std::string& key);
    // The game's relay port while its host holds its control connection, else 0.
    int GamePort(const std::string& key) const;

    int ControlPort() const { return controlPort_; }
    // The CPU time the relay's thread has used.
    double ThreadCpuSeconds() const;
    const RelayLimits& Limits() const { return limits_; }

private:
    struct Issued {
        std::string token;
        std::string address;
        int port = 0;
        uint64_t order = 0;
    };
    // The relay thread's side of the table.
    bool Claim(const std::string& token, std::string* address);
    bool Publish(const std::string& token, int port);
    std::vector<std::string> TakeForgotten();
    void DropLocked(std::unordered_map<std::string, Issued>::iterator it);
    void Wake();
    void Run();

    RelayLimits limits_;
    int controlPort_ = -1;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Issued> byKey_;
    std::unordered_map<std::string, std::string> byToken_;  // token -> key
    std::vector<std::string> forgotten_;                    // tokens whose games close
    uint64_t issued_ = 0;

    friend class RelayLoop;
};

}  // namespace GameServer
