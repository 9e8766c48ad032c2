// What the list answers, apart from HTTP: the query's parameters (already
// percent-decoded) and the caller's address in, a status and a text out.
//
// Answers follow the game's reading of the body: the text between the first
// "{" and the last "}" counts. A taken or renewed game answers "{master}", a
// join "{ADDRESS}" with the port the host gave on a line after the braces.
// A host that ends its game ("endgame", with the name, port and password it
// was taken with) is answered "{ended}". A list of the games answers
// "{games", then a line for each game (name, players, state and whether it
// can be reached from outside, separated by tabs; never an address, port or
// password) and "}". Every refusal carries empty braces, so that no client
// can take its text for an address: "{}error: <reason>".
//
// Hosts and players reach the list over IPv4 or IPv6. A game keeps up to
// two addresses, one per family (GameList): the one its "startgame" came
// from, and the other family's once the same host announces it over that
// family too with the game's password. A join is answered with the
// address of the caller's family where the game has one, else with its
// IPv4 address; a game with an IPv6 address alone, asked for over IPv4 (as
// a classic game asks), is refused ("IPv6 only"). Either address, with
// the password, ends the game.
//
// A taken or renewed game is checked for whether it can be reached from
// outside (Reachability.h, a moment after the announcement); the answer
// says what the last check of the game's address of the request's family
// found on a line after the braces,
// "reachable=yes", "reachable=no <why>" or "reachable=unknown" (not yet
// checked), which a classic game does not read.
//
// With the relay on (Relay.h), a host that asks for it ("relay=1" with its
// "startgame") gets one more line, "relay=ADDRESS CONTROLPORT TOKEN": where
// the relay is, and the token that opens its game's relay. While the host
// holds its relay, a join is answered with the relay's address and the
// game's relay port instead of the host's own.
#pragma once

#include "services/gameserver/GameList.h"
#include "services/gameserver/Reachability.h"
#include "services/gameserver/Relay.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace GameServer {

// Bounds of what a request may carry.
constexpr size_t kMaxRequestBytes = 4096;  // request target and body
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxPasswordBytes = 64;
constexpr size_t kMaxProductBytes = 32;
constexpr size_t kMaxParameters = 16;
// Machines a host may say are in its lobby.
constexpr int kMaxPlayers = 255;
// Games in one answer to "listgames".
constexpr int kMaxListedGames = 100;

struct Answer {
    int status = 200;
    std::string body;
};

using Parameters = std::vector<std::pair<std::string, std::string>>;

class GameService {
public:
    // `clock` gives the current time in seconds; by default the wall clock,
    // so that expiry times mean the same after a restart.
    // `relay` (it may be null: no relay) is told of the games that use it;
    // `relayAddress` is the relay's address as players reach it.
    explicit GameService(GameList& list, std::function<int64_t()> clock = nullptr,
                         const ReachLimits& reach = ReachLimits(), Relay* relay = nullptr,
                         const std::string& relayAddress = std::string());

    Answer Handle(const Parameters& parameters, const std::string& remoteAddress);

    static Answer Refusal(int status, const std::string& reason);
    // The caller's address as the games will use it: a dotted IPv4 address
    // (an IPv4-mapped IPv6 address is unwrapped) or an IPv6 address (not a
    // link-local one), or empty.
    static std::string HostAddress(const std::string& remoteAddress);
    // Whether the caller came over IPv6 (an IPv4-mapped address is IPv4).
    static bool CameOverIPv6(const std::string& remoteAddress);

    int64_t Now() const { return clock_(); }

private:
    // The host's address the game's relay token is given for (empty: none
    // this time), see Handle.
    std::string RelayTokenAddress(const std::string& product, const std::string& name,
                                  const std::string& requestAddress);

    GameList& list_;
    std::function<int64_t()> clock_;
    ReachabilityChecker reach_;
    Relay* relay_;
    std::string relayAddress_;
};

}  // namespace GameServer
