#pragma once
// How players elsewhere join this machine's hosted game, in one plain line:
// the host's lobby shows it and the headless host prints it. It follows the
// port mapping (Orvel::PortMapper): the router being asked, the outside
// address and port a router gave and by which way, why none is known, or that
// the player forwards the port by hand.
//
// Below it, for a listed game, the lobby says whether the game-server list
// reached the game from outside (DescribeListed). A host with a global IPv6
// address is reached there without the router's help: one more line says
// where (DescribeIPv6).
#include <cstdint>

#include "engine/core/TString.h"
#include "engine/net/PortMapper.h"
#include "engine/net/SocketAddress.h"
#include "game/net/NetworkListing.h"
#include "game/net/NetworkRelayLink.h"

namespace GAME {

class NetworkReach {
public:
    enum class Line : uint8_t {
        None,      // no hosted game
        Opening,   // the router is being asked
        Mapped,    // the router forwards the port
        NoAnswer,  // no router answered
        Refused,   // a router answered and did not open it
        ByHand,    // the player opens the port (the setting is off)
    };

    // Which line the mapping's outcome gives; asked: the mapping was wanted.
    static Line Choose(bool hosting, bool asked, const Orvel::PortMapper::Outcome& outcome);
    // The line in the current language (English without a language file);
    // empty for None. localPort: the port the game listens on.
    static void Describe(Line line, const Orvel::PortMapper::Outcome& outcome, uint16_t localPort,
                         Orvel::StringDynA& out);
    // Whether the game-server list reached a listed game from outside, in
    // the current language: empty for a game that is not listed or a list
    // that does not check (`checks`).
    static void DescribeListed(bool listed, bool checks, ListedReach reach, Orvel::StringDynA& out);
    // A game hosted through the list's relay: that the relay is being asked,
    // where players join through it, or that it could not take the game; in
    // the current language, empty while the relay is not used. It takes the
    // place of the line of DescribeListed.
    static void DescribeRelay(const NetworkRelayLink& relay, Orvel::StringDynA& out);
    // Where players with IPv6 join, "[address]:port", in the current
    // language: empty without a global IPv6 address (NetworkGame::GlobalIPv6).
    static void DescribeIPv6(const Orvel::SocketAddress& address, Orvel::StringDynA& out);
    // The way's name as players know it ("UPnP", "NAT-PMP").
    static const char* WayName(Orvel::PortMapper::Way way);
};

}  // namespace GAME
