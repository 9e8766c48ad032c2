#pragma once
// A host's link to the relay of the game-server list, for a game that no
// router lets players reach directly.
//
// The host keeps one control connection to the relay ("HOST token"), and
// the relay gives the game a port of its own ("PORT n"), which players join
// as any host. For each player that connects there the relay says "OPEN id
// address"; the host then opens a connection of its own to the relay, says
// "DATA token id", and from then on that connection is the player's: the
// transport takes it as it takes an accepted one (with the player's address
// as the relay saw it, for the admission's counts and bans). The host pings
// the relay while the game lives; closing the control connection ends the
// game's relay port and every connection through it.
//
// Everything here moves on without waiting (Poll once a frame); the relay's
// lines are untrusted and bounded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/Socket.h"
#include "engine/net/SocketAddress.h"

namespace GAME {

class NetworkRelayLink {
public:
    enum class State : uint8_t {
        Off,         // not asked for
        Connecting,  // the control connection is on its way, or the relay has not given the port yet
        Open,        // the relay's port takes players (Port)
        Failed,      // refused, lost or not reached (Why)
    };

    // The longest line either side sends, and the most connections to the
    // relay opened for players at once.
    static constexpr size_t kMaxLineBytes = 200;
    static constexpr size_t kMaxOpening = 10;
    // The relay forgets a host silent for a minute; a ping keeps it.
    static constexpr uint64_t kPingEveryMs = 15000;
    // A control connection that does not stand, or whose port does not come,
    // within this long has failed.
    static constexpr uint64_t kStartLimitMs = 10000;

    NetworkRelayLink() = default;
    NetworkRelayLink(const NetworkRelayLink&) = delete;
    NetworkRelayLink& operator=(const NetworkRelayLink&) = delete;

    // Connects to the relay's control port (each address in turn) with the
    // game's token; the address text is what players are told (the relay's
    // address as the list names it). False when nothing can be started.
    bool Start(const std::vector<Orvel::SocketAddress>& relay, const char* addressText, const std::string& token);
    // Closes everything: the relay ends the game's port.
    void Stop();

    // A connection for a player, ready to carry the game, and the player's
    // address as the relay saw it.
    using Adopt = std::function<void(std::unique_ptr<Orvel::Socket>, const char* address)>;
    // Moves everything on without waiting: the control connection, its lines,
    // the ping, and the connections opened for players; each that stands and
    // has said its DATA line goes to `adopt`. With `taking` false (the game
    // takes nobody now) the relay's announcements of players are passed over.
    void Poll(bool taking, const Adopt& adopt);

    State GetState() const { return state; }
    // The game's port on the relay (0 until the relay gave it).
    uint16_t Port() const { return port; }
    // Where players join: the relay's address as the list names it.
    const std::string& Address() const { return addressText; }
    // Why it failed, in the relay's words or ours (English, for the log and
    // the lobby line's detail).
    const std::string& Why() const { return why; }
    // Connections for players on their way.
    size_t Opening() const { return opening.size(); }

    // One line of the relay, without its end: what it says. Unknown for
    // anything that is not one of its lines as it writes them.
    struct Line {
        enum class Kind : uint8_t { Unknown, Port, Open, Pong, Error };
        Kind kind = Kind::Unknown;
        uint32_t number = 0;  // the port, or the player's id
        std::string text;     // the player's address, or the reason
    };
    static Line Read(const std::string& line);

private:
    struct Opened {
        std::unique_ptr<Orvel::Socket> socket;
        uint32_t id = 0;
        std::string address;
        uint64_t startedMs = 0;
    };

    void Fail(const std::string& reason);
    // Reads the control connection's lines that came whole; false when it ended.
    bool ReadLines(bool taking);
    void OpenFor(uint32_t id, const std::string& address);
    void MoveOpening(const Adopt& adopt);

    State state = State::Off;
    std::vector<Orvel::SocketAddress> addresses;
    std::string addressText;
    std::string token;
    std::string why;
    Orvel::Socket control;
    bool helloSent = false;
    uint64_t startedMs = 0, lastPingMs = 0;
    uint16_t port = 0;
    std::string incoming;  // the control line on its way
    std::vector<std::unique_ptr<Opened>> opening;
};

}  // namespace GAME
