/*
 * Turns a hosted game's reach into one line of text for players. Choose maps three things to one
 * Line: whether a game is hosted, whether mapping was asked for, and the port mapper's outcome.
 * Describe renders that Line. The other Describe methods render the game list's check, the relay's
 * state and a global IPv6 address the same way. Every text is looked up in the locale manager by
 * key, with English to fall back on, and is written into the caller's string.
 */
#include "NetworkReach.h"

#include <cstring>

#include "engine/core/Locale.h"

namespace GAME {

using Orvel::PortMapper;

// Checks are made in order: not hosting beats everything, then a mapping not asked for, then the
// mapper's state. A Failed state drops out of the switch and is sorted by its reason. Example:
// hosting, asked, Failed with Refused gives Refused; Failed with Disabled gives ByHand.
NetworkReach::Line NetworkReach::Choose(bool hosting, bool asked, const PortMapper::Outcome& outcome) {
    if (!hosting) return Line::None;
    if (!asked) return Line::ByHand;
    switch (outcome.state) {
        case PortMapper::State::Off:
        case PortMapper::State::Working: return Line::Opening;
        case PortMapper::State::Mapped:
            // A router that did not name its outside address leaves the player
            // nothing to pass on: as good as no answer.
            return outcome.externalAddress.IsEmpty() || outcome.externalPort == 0 ? Line::NoAnswer : Line::Mapped;
        case PortMapper::State::Failed: break;
    }
    // Not allowed to ask: the port is the player's to open.
    if (outcome.why == PortMapper::Failure::Disabled) return Line::ByHand;
    // Any reason other than Disabled or Refused counts as no answer.
    return outcome.why == PortMapper::Failure::Refused ? Line::Refused : Line::NoAnswer;
}

void NetworkReach::DescribeListed(bool listed, bool checks, ListedReach reach, Orvel::StringDynA& out) {
    out.Clear();
    // An unlisted game, or a list that does not check, gives an empty line whatever `reach` holds.
    if (!listed || !checks) return;
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    switch (reach) {
        case ListedReach::Unknown:
            // FormatText's second argument lists the conversions the text takes (here none),
            // matching the arguments formatted in: "s" for %s, "u" for %u.
            out.Set(locale.FormatText("net_listed_checking", "",
                                      "The game list is checking whether the internet reaches this game\xE2\x80\xA6"));
            return;
        case ListedReach::Reachable:
            out.Set(locale.FormatText("net_listed_reachable", "", "The game list reached this game from the internet"));
            return;
        case ListedReach::Refused:
            out.Set(locale.FormatText("net_listed_refused", "",
                                      "Not reachable from the internet: the game list's call was refused"));
            return;
        case ListedReach::NoAnswer:
            out.Set(locale.FormatText("net_listed_no_answer", "",
                                      "Not reachable from the internet: the game list's call got no answer"));
            return;
        case ListedReach::Unroutable:
            out.Set(locale.FormatText("net_listed_unroutable", "",
                                      "Not reachable from the internet: the game list found no way here"));
            return;
    }
}

void NetworkReach::DescribeRelay(const NetworkRelayLink& relay, Orvel::StringDynA& out) {
    out.Clear();
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    // Off leaves `out` empty; each of the other states sets exactly one line.
    switch (relay.GetState()) {
        case NetworkRelayLink::State::Off: return;
        case NetworkRelayLink::State::Connecting:
            out.Set(locale.FormatText("net_relay_opening", "", "Opening a port on the game list's relay\xE2\x80\xA6"));
            return;
        case NetworkRelayLink::State::Open: {
            // An IPv6 address is written in brackets before its port.
            Orvel::StringDynA where;
            const char* address = relay.Address().c_str();
            where.Format(std::strchr(address, ':') ? "[%s]:%u" : "%s:%u", address, static_cast<unsigned>(relay.Port()));
            out.Format(locale.FormatText("net_relay_open", "s", "Players on the internet join through the relay at %s"),
                       where.CStr());
            return;
        }
        case NetworkRelayLink::State::Failed:
            out.Set(locale.FormatText("net_relay_failed", "", "The game list's relay could not take this game"));
            return;
    }
}

void NetworkReach::DescribeIPv6(const Orvel::SocketAddress& address, Orvel::StringDynA& out) {
    out.Clear();
    // Any address that is not global IPv6 leaves `out` empty.
    if (!address.IsGlobalIPv6()) return;
    char text[Orvel::SocketAddress::kTextSize];
    address.Text(text);
    out.Format(Orvel::LocaleManager::Instance().FormatText("net_reach_ipv6", "su", "Players with IPv6 join at [%s]:%u"),
               text, static_cast<unsigned>(address.Port()));
}

const char* NetworkReach::WayName(PortMapper::Way way) {
    switch (way) {
        case PortMapper::Way::NatPmp: return "NAT-PMP";
        case PortMapper::Way::Upnp: return "UPnP";
        case PortMapper::Way::None: break;
    }
    // None, and any value the switch does not name, give an empty name.
    return "";
}

void NetworkReach::Describe(Line line, const PortMapper::Outcome& outcome, uint16_t localPort, Orvel::StringDynA& out) {
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    // The advice lines name the port the game listens on here, while Mapped names the outside port
    // the router gave; the two are kept apart.
    const unsigned port = localPort;
    switch (line) {
        case Line::None: out.Clear(); return;
        case Line::Opening: out.Set(locale.FormatText("net_reach_opening", "", "opening the port\xE2\x80\xA6")); return;
        case Line::Mapped:
            out.Format(
                locale.FormatText("net_reach_mapped", "sus", "Players on the internet join at %s:%u (opened by %s)"),
                outcome.externalAddress.CStr(), static_cast<unsigned>(outcome.externalPort), WayName(outcome.way));
            return;
        case Line::NoAnswer:
            out.Format(locale.FormatText("net_reach_no_answer", "u",
                                         "Your router did not open the port (no UPnP or NAT-PMP answer): forward "
                                         "TCP port %u to this computer, or use the relay"),
                       port);
            return;
        case Line::Refused:
            out.Format(locale.FormatText("net_reach_refused", "u",
                                         "Your router refused to open the port: forward TCP port %u to this "
                                         "computer, or use the relay"),
                       port);
            return;
        case Line::ByHand:
            out.Format(locale.FormatText("net_reach_by_hand", "u",
                                         "Opening the port on the router is off: forward TCP port %u to this "
                                         "computer by hand"),
                       port);
            return;
    }
}

}  // namespace GAME
