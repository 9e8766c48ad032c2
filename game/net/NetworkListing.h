#pragma once
// The game's requests to the game-server list, made beside the frame loop.
//
// A host announces its game ("startgame", answered "master") before it
// listens and renews it while it takes joins, saying how its lobby stands; a
// client looks a game up by name ("joingame", answered with the host's
// address).
//
// Each request runs on an asynchronous Orvel::WebAccess: Poll moves it on
// once a frame and never waits, Cancel drops it at once. A host name in a
// join's answer is looked up the same way, so that nothing here holds the
// frame loop, however slow the list or the name servers are.
#include <cstdint>

#include "engine/core/TString.h"
#include "engine/net/WebAccess.h"

namespace GAME {

// How a listed game stands, as its host tells the list.
enum class ListedGameState : uint8_t {
    Open,     // it takes joins
    Full,     // every place is taken
    Running,  // its players have moved on from the lobby
};

class NetworkListing {
public:
    enum class Kind { None, Start, Join };
    enum class Result {
        Idle,     // nothing asked since the last Cancel
        Waiting,  // on its way
        Done,     // answered as asked
        Failed,   // no answer, or one that says no or is not understood
    };

    // The answer of a join is an address; nothing longer is one.
    static constexpr uint32_t kMaxAddressLength = 255;

    NetworkListing() = default;
    NetworkListing(const NetworkListing&) = delete;
    NetworkListing& operator=(const NetworkListing&) = delete;

    // The list's base address: the setting "gameserver", or the built-in one.
    static void ServerBase(Orvel::StringDynA& out);

    // Each drops the request before it. False (and Failed) when the request
    // cannot be made at all. A host says how many machines are in its lobby
    // and how the game stands: a classic list script ignores the two.
    bool AskStart(const char* productId, const char* gameName, uint16_t port, const char* password,
                  uint32_t players, ListedGameState state);
    bool AskJoin(const char* productId, const char* gameName, uint16_t port);

    // Moves the request on without waiting; where it stands.
    Result Poll();
    // Waits at most ms for it to move on (programs without a frame loop).
    Result Wait(uint32_t ms);
    // Drops the request where it stands; Idle afterwards.
    void Cancel();

    Result Current() const { return result; }
    Kind Asked() const { return kind; }
    bool Busy() const { return result == Result::Waiting; }
    // Join: the host's dotted IPv4 address.
    const Orvel::StringDynA& Address() const { return address; }
    // The URL of the last request.
    const Orvel::StringDynA& Query() const { return query; }

    // A dotted IPv4 address (four decimal numbers 0..255, blanks around
    // allowed) written the one way a socket reads it; false for anything else.
    static bool CanonicalAddress(const char* text, Orvel::StringDynA& out);
    // The word of the state on the list.
    static const char* StateWord(ListedGameState state);

private:
    bool Begin(Kind what);
    Result Judge();
    Result Fail();

    Orvel::WebAccess web{true};
    Kind kind = Kind::None;
    Result result = Result::Idle;
    bool resolving = false;  // a join's answer named a host: it is being looked up
    uint16_t joinPort = 0;
    Orvel::StringDynA query, address;
};

}  // namespace GAME
