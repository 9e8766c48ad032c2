// The relay's thread (Relay.h): its sockets, the games it relays, the pairs
// it bridges with their buffers, and each game's budget of bytes. Nothing
// here is touched by another thread; the table of tokens is reached through
// the Relay.
#pragma once

#include "services/gameserver/Relay.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace GameServer {

// A non-blocking listening socket on `address` (IPv4 or IPv6 text; "::"
// takes IPv4 too) at `port` (0: a free one): the socket, its port in
// *bound, or -1.
int RelayListen(const std::string& address, int port, int* bound);

// Bytes on their way, taken from the front.
class RelayBuffer {
public:
    size_t Size() const { return data_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    const char* Front() const { return data_.data() + head_; }
    void Append(const char* bytes, size_t n) { data_.append(bytes, n); }
    void Consume(size_t n);
    void Clear() { data_.clear(), head_ = 0; }

private:
    std::string data_;
    size_t head_ = 0;
};

class RelayLoop {
public:
    explicit RelayLoop(Relay& relay);
    ~RelayLoop();
    void Run();

private:
    using Clock = std::chrono::steady_clock;
    enum class Kind {
        Control,    // the control port's listening socket
        GamePort,   // a game's listening socket
        FirstLine,  // a connection to the control port that has not said what it is
        Host,       // a game's control connection
        Player,     // a connection to a game's port
        HostData,   // the host's side of a player's pair
        Lingering,  // shut down by the relay, waiting for its peer's end
    };
    struct Conn {
        uint64_t id = 0;
        int fd = -1;
        Kind kind = Kind::FirstLine;
        uint64_t game = 0;    // the game it belongs to (GamePort, Host, Player, HostData)
        uint64_t peer = 0;    // the other side of a pair
        uint64_t openId = 0;  // a player's id in its game's OPEN line
        std::string address;  // where it comes from
        RelayBuffer in;       // read and not yet passed on, or a line not yet whole
        RelayBuffer out;      // a host's lines waiting to go out
        bool readEnded = false;
        size_t discarded = 0;  // bytes read and dropped while lingering
        bool lingerCounted = false;
        Clock::time_point deadline;
        Clock::time_point lastActive;
        uint32_t events = 0;  // what epoll waits for
    };
    struct Game {
        uint64_t id = 0;
        std::string token;
        uint64_t host = 0;
        uint64_t port = 0;  // the listening conn
        int portNumber = 0;
        uint64_t nextOpenId = 1;
        std::unordered_map<uint64_t, uint64_t> players;  // open id -> conn
        std::unordered_set<uint64_t> members;            // every player and host data conn
        double budget = 0;
        Clock::time_point refilled;
        bool throttled = false;
        Clock::time_point resumeAt;
    };

    Conn* Find(uint64_t id);
    Game* FindGame(uint64_t id);
    Conn& Add(int fd, Kind kind, const std::string& address);
    void Watch(Conn& c);
    void LeaveFirstLine(Conn& c);
    void Close(uint64_t id);
    void Linger(Conn& c);
    void CloseGame(uint64_t gameId);

    void OnEvent(uint64_t id, uint32_t events);
    void Accept(Conn& listener);
    void ReadFirstLine(Conn& c);
    void StartGame(Conn& c, const std::string& token, const std::string& rest);
    void PairData(Conn& c, const std::string& token, const std::string& idText, const std::string& rest);
    void Refuse(Conn& c, const std::string& reason);
    void ReadLingering(Conn& c);
    void ReadHost(Conn& c);
    // False when the game was closed meanwhile (`c` is gone then).
    bool HostLines(Conn& c, const char* bytes, size_t n);
    bool SendHost(Conn& host, const std::string& line);
    void ReadStream(Conn& c);
    void Pass(Conn& from);
    void EndPair(Conn& c);
    void Broken(Conn& c);

    void Refill(Game& g);
    void Throttle(Game& g);
    void Resume();
    void Sweep();
    int WaitMs() const;

    Relay& relay_;
    const RelayLimits& limits_;
    const int64_t burst_;
    Clock::time_point now_;
    Clock::time_point nextSweep_;
    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns_;
    std::unordered_map<uint64_t, Game> games_;
    std::unordered_map<std::string, uint64_t> gameByToken_;
    std::unordered_map<std::string, size_t> firstLines_;  // per address
    size_t firstLinesInAll_ = 0;
    size_t lingering_ = 0;
    size_t throttled_ = 0;
    int nextPort_ = 0;
    uint64_t control_ = 0;  // the control port's listening conn
    bool acceptPaused_ = false;
    Clock::time_point acceptPausedUntil_;
};

}  // namespace GameServer
