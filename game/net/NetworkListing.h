#pragma once
// The game's requests to the game-server list, made beside the frame loop.
//
// A host announces its game ("startgame", answered "master") before it
// listens and renews it while it takes joins; a client looks a game up by
// name ("joingame", answered with the host's address); the join menu asks
// for the listed games ("listgames"); a host that ends its game takes it off
// the list ("endgame"). The last two are our own: a classic list script does
// not know them, and whatever it answers instead is not taken for a list.
//
// Each request runs on an asynchronous Orvel::WebAccess: Poll moves it on
// once a frame and never waits, Cancel drops it at once. A host name in a
// join's answer is looked up the same way, so that nothing here holds the
// frame loop, however slow the list or the name servers are.
#include <cstdint>
#include <vector>

#include "engine/core/TString.h"
#include "engine/net/SocketAddress.h"
#include "engine/net/WebAccess.h"

namespace GAME {

// How a listed game stands, as its host tells the list.
enum class ListedGameState : uint8_t {
    Open,     // it takes joins
    Full,     // every place is taken
    Running,  // its players have moved on from the lobby
};

// Whether the list could reach a host's game from outside, as its answer
// to the host's announcement says ("reachable=..." after the braces; a
// classic list script says nothing: Unknown).
enum class ListedReach : uint8_t {
    Unknown,
    Reachable,
    Refused,     // nothing listened at the port (a router that maps nothing answers so)
    NoAnswer,    // nothing answered (a router or firewall that drops it)
    Unroutable,  // the address cannot be reached at all
};

// One game of the list's answer to "listgames".
struct ListedGameInfo {
    Orvel::StringDynA name;
    uint32_t players = 0;  // machines in its lobby, the host's included; 0 when its host did not say
    ListedGameState state = ListedGameState::Open;
};

class NetworkListing {
public:
    enum class Result {
        Idle,     // nothing asked since the last Cancel
        Waiting,  // on its way
        Done,     // answered as asked
        Failed,   // no answer, or one that says no or is not understood
    };

    // The answer of a join is an address; nothing longer is one.
    static constexpr uint32_t kMaxAddressLength = 255;
    // Games taken from one answer of "listgames", and their longest name.
    static constexpr size_t kMaxGames = 100;
    static constexpr uint32_t kMaxNameLength = 64;

    NetworkListing() = default;
    NetworkListing(const NetworkListing&) = delete;
    NetworkListing& operator=(const NetworkListing&) = delete;

    // The list's base address: the setting "gameserver", or the built-in one.
    static void ServerBase(Orvel::StringDynA& out);

    // Each drops the request before it. False (and Failed) when the request
    // cannot be made at all. A host says how many machines are in its lobby
    // and how the game stands: a classic list script ignores the two.
    // `relay`: the host may host through the list's relay (a classic list
    // script ignores the question; ours answers with the relay's address and
    // the game's token, see Relay).
    bool AskStart(const char* productId, const char* gameName, uint16_t port, const char* password, uint32_t players,
                  ListedGameState state, bool relay = false);
    bool AskJoin(const char* productId, const char* gameName, uint16_t port);
    bool AskGames(const char* productId);
    // A host ends its listed game ("endgame", answered "ended"): the list
    // forgets it at once. A classic list script ignores the request (Failed).
    bool AskEnd(const char* productId, const char* gameName, uint16_t port, const char* password);

    // The family the requests connect over from the next one on (Any by
    // default: whichever the list's name gives and answers first).
    void SetFamily(Orvel::WebAccess::Family family) { web.SetFamily(family); }
    // The family the last answered request went over (Any when not known);
    // kept until the next request or Cancel.
    Orvel::WebAccess::Family AnsweredFamily() const { return answeredFamily; }

    // Moves the request on without waiting; where it stands.
    Result Poll();
    // Drops the request where it stands; Idle afterwards.
    void Cancel();

    bool Busy() const { return result == Result::Waiting; }
    // Failed although the list answered: it said no, or said something else
    // than what was asked (a classic script asked for the games).
    bool Refused() const { return refused; }
    // Join: the host's addresses, to be tried in turn (one, unless the list
    // named the host by a name with several), with the join's port.
    const std::vector<Orvel::SocketAddress>& Addresses() const { return addresses; }
    // Start: whether the list reached the game from outside, and whether
    // the list checks that at all (its answer had a "reachable=" line).
    ListedReach Reach() const { return reach; }
    bool ChecksReach() const { return checksReach; }
    // The "reachable=..." line of an answer to "startgame" (the body as it
    // came); Unknown for anything but the words the list writes. *said:
    // whether the answer had such a line.
    static ListedReach ReadReach(const Orvel::StringDynA& body, bool* said = nullptr);
    // Start asked with `relay`: where the list's relay takes hosts and the
    // game's token there ("relay=ADDRESS PORT TOKEN" after the braces); no
    // addresses when the list has no relay or said nothing usable.
    struct RelayOffer {
        Orvel::StringDynA address;  // as the list names it (what players are told)
        uint16_t port = 0;          // the relay's port for hosts
        Orvel::StringDynA token;
        std::vector<Orvel::SocketAddress> addresses;  // the address looked up, with the port
    };
    const RelayOffer& Relay() const { return relay; }
    // The "relay=..." line of an answer to "startgame" (the body as it came);
    // false when there is none or it is not as the list writes it.
    static bool ReadRelay(const Orvel::StringDynA& body, RelayOffer& out);
    // The "port=N" line after the braces of a join's answer: the port the
    // host is reached at (its router's, or the relay's), or 0 when not said.
    static uint16_t ReadJoinPort(const Orvel::StringDynA& body);
    // Games: the listed games, in the list's order.
    const std::vector<ListedGameInfo>& Games() const { return games; }

    // A host's address as a player or the list writes it, blanks around
    // allowed: four decimal numbers 0..255 with dots, or an IPv6 address
    // (a zone such as "%eth0" allowed), in brackets or not. Given `port`, a
    // port 1..65535 may follow after ":" (an IPv6 address then in brackets:
    // "[2001:db8::1]:4711", "192.0.2.7:4711"), and is stored there. `out`
    // gets the address alone, written the one way a socket reads it. False
    // for anything else (a name, a port where none is taken).
    static bool CanonicalAddress(const char* text, Orvel::StringDynA& out, uint16_t* port = nullptr);
    // The games of an answer to "listgames" (the body as it came): false
    // when it is not such an answer. Lines that do not make a game are skipped.
    static bool ReadGames(const Orvel::StringDynA& body, std::vector<ListedGameInfo>& out);
    static const char* StateWord(ListedGameState state);

private:
    enum class Kind { None, Start, Join, Games, End };

    bool Begin(Kind what);
    Result Judge();
    Result Fail(bool answered);

    Orvel::WebAccess web{true};
    Kind kind = Kind::None;
    Result result = Result::Idle;
    bool refused = false;
    bool resolving = false;  // a join's answer named a host: it is being looked up
    uint16_t joinPort = 0;
    Orvel::StringDynA query;
    std::vector<Orvel::SocketAddress> addresses;
    ListedReach reach = ListedReach::Unknown;
    bool checksReach = false;
    std::vector<ListedGameInfo> games;
    RelayOffer relay;
    Orvel::WebAccess::Family answeredFamily = Orvel::WebAccess::Family::Any;
};

}  // namespace GAME
