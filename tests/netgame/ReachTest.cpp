// The host's lines of how others join, from what the port mapping and the game-server list found.
#include <string>

#include <gtest/gtest.h>

#include "game/net/NetworkReach.h"

namespace {

using GAME::NetworkReach;
using Orvel::PortMapper;
using Line = NetworkReach::Line;

PortMapper::Outcome Found(PortMapper::State state, PortMapper::Failure why = PortMapper::Failure::None,
                          const char* address = "", uint16_t externalPort = 0) {
    PortMapper::Outcome o;
    o.state = state;
    o.why = why;
    o.localPort = 4711;
    o.externalAddress.Set(address);
    o.externalPort = externalPort;
    o.way = externalPort ? PortMapper::Way::Upnp : PortMapper::Way::None;
    return o;
}

// Choose takes whether this machine hosts, whether the mapping was asked for, and the outcome. A
// client gets no line even with a mapping, and the same Off state yields Opening when asked but
// ByHand when not.
TEST(NetGameReach, TheLineFollowsTheMapping) {
    using S = PortMapper::State;
    using F = PortMapper::Failure;
    // clang-format off
    const struct { const char* name; bool hosting, asked; PortMapper::Outcome outcome; Line line; } cases[] = {
        {"client",            false, true,  Found(S::Mapped, F::None, "203.0.113.7", 4711), Line::None},
        {"setting off",       true,  false, Found(S::Off),                                  Line::ByHand},
        {"asking",            true,  true,  Found(S::Working),                              Line::Opening},
        {"not yet polled",    true,  true,  Found(S::Off),                                  Line::Opening},
        {"mapped",            true,  true,  Found(S::Mapped, F::None, "203.0.113.7", 4711), Line::Mapped},
        // A mapping the router gave without its address says nothing to pass on.
        {"mapped, no address", true, true,  Found(S::Mapped, F::None, "", 4711),            Line::NoAnswer},
        {"no answer",         true,  true,  Found(S::Failed, F::NoAnswer),                  Line::NoAnswer},
        {"refused",           true,  true,  Found(S::Failed, F::Refused),                   Line::Refused},
        {"not allowed",       true,  true,  Found(S::Failed, F::Disabled),                  Line::ByHand},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The loop holds one expectation for all rows, so the trace puts the case's name into any
        // failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkReach::Choose(c.hosting, c.asked, c.outcome), c.line);
    }
}

// One text buffer serves every call, so each Describe must replace what the last one wrote. The
// final Line::None call proves this by expecting an empty text after a filled one.
TEST(NetGameReach, SaysTheAddressTheWayAndWhatToForward) {
    Orvel::StringDynA text;
    PortMapper::Outcome mapped = Found(PortMapper::State::Mapped, PortMapper::Failure::None, "203.0.113.7", 40000);
    // Found made the way Upnp because 40000 is nonzero; the text names whatever way the outcome
    // carries.
    mapped.way = PortMapper::Way::NatPmp;
    NetworkReach::Describe(Line::Mapped, mapped, 4711, text);
    // The router's outside port, which may differ from the local one.
    EXPECT_EQ(std::string(text.CStr()), "Players on the internet join at 203.0.113.7:40000 (opened by NAT-PMP)");
    // The advice names the local port passed in (4711), not the outcome's outside port, which is 0
    // here.
    NetworkReach::Describe(Line::NoAnswer, Found(PortMapper::State::Failed), 4711, text);
    EXPECT_EQ(std::string(text.CStr()),
              "Your router did not open the port (no UPnP or NAT-PMP answer): forward TCP port 4711 to this "
              "computer, or use the relay");
    // Only part of the ByHand text is checked: the port given, 5000, must appear in its forwarding
    // advice.
    NetworkReach::Describe(Line::ByHand, Found(PortMapper::State::Off), 5000, text);
    EXPECT_NE(std::string(text.CStr()).find("forward TCP port 5000 to this computer by hand"), std::string::npos);
    NetworkReach::Describe(Line::None, mapped, 4711, text);
    EXPECT_TRUE(text.IsEmpty());
}

// What the game-server list found, said only for a listed game on a list that checks.
TEST(NetGameReach, SaysWhatTheListFound) {
    using GAME::ListedReach;
    // clang-format off
    const struct { bool listed, checks; ListedReach reach; const char* said; } cases[] = {
        {false, true,  ListedReach::Reachable,  ""},
        {true,  false, ListedReach::Unknown,    ""},
        {true,  true,  ListedReach::Unknown,    "The game list is checking whether the internet reaches this game\xE2\x80\xA6"},
        {true,  true,  ListedReach::Reachable,  "The game list reached this game from the internet"},
        {true,  true,  ListedReach::Refused,    "Not reachable from the internet: the game list's call was refused"},
        {true,  true,  ListedReach::NoAnswer,   "Not reachable from the internet: the game list's call got no answer"},
        {true,  true,  ListedReach::Unroutable, "Not reachable from the internet: the game list found no way here"},
    };
    // clang-format on
    Orvel::StringDynA text;
    // The shared buffer also shows that a row expecting "" gets a cleared text. Text appears only
    // when the game is listed and the list checks.
    for (const auto& c : cases) {
        NetworkReach::DescribeListed(c.listed, c.checks, c.reach, text);
        EXPECT_EQ(std::string(text.CStr()), c.said) << static_cast<int>(c.reach);
    }
}

// Where players with IPv6 join: only at a global address, written in brackets with the port.
TEST(NetGameReach, SaysWhereIPv6PlayersJoin) {
    // clang-format off
    const struct { const char* address; uint16_t port; const char* said; } cases[] = {
        {"2001:db8:1::10",                          4711,  "Players with IPv6 join at [2001:db8:1::10]:4711"},
        {"2a0e:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535,
         "Players with IPv6 join at [2a0e:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535"},
        {"fe80::1",                                 4711,  ""},
        {"fd00::2",                                 4711,  ""},
        {"::1",                                     4711,  ""},
        {"::ffff:203.0.113.7",                      4711,  ""},
        {"203.0.113.7",                             4711,  ""},
        {nullptr,                                   4711,  ""},  // the machine has none
    };
    // clang-format on
    Orvel::StringDynA text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "none");
        // A default address stands for a machine with no global IPv6 address, the nullptr row.
        Orvel::SocketAddress address;
        if (c.address) {
            // ASSERT returns from the whole test body, so an address that fails to parse ends
            // every later case too.
            ASSERT_TRUE(Orvel::SocketAddress::FromNumeric(c.address, c.port, address));
        }
        // Seeding the buffer makes each empty expectation prove that DescribeIPv6 clears the text
        // rather than leaving it.
        text.Set("left over");
        NetworkReach::DescribeIPv6(address, text);
        // Link-local, unique-local, loopback, IPv4-mapped and plain IPv4 addresses all yield
        // nothing. Only a global address is written, in brackets with its port.
        EXPECT_EQ(std::string(text.CStr()), c.said);
    }
}

}  // namespace
