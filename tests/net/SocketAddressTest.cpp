// Socket addresses as text: what is an address, how it is written, and what
// a host counts as one origin, which are global, and which of its own a host names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/LocalAddresses.h"
#include "engine/net/SocketAddress.h"

using Orvel::SocketAddress;

TEST(SocketAddress, NumericTextsTheirTextAndOrigin) {
    const struct {
        const char* text;
        const char* shown;   // nullptr: not an address
        const char* origin;  // what admission counts it as
        bool ipv6;
    } kCases[] = {
        {"127.0.0.1", "127.0.0.1", "127.0.0.1", false},
        {"192.0.2.7", "192.0.2.7", "192.0.2.7", false},
        // An IPv4 peer of the dual-stack socket is the IPv4 address it is.
        {"::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7", false},
        {"::FFFF:c000:0207", "192.0.2.7", "192.0.2.7", false},
        {"::1", "::1", "::1", true},
        {"2001:DB8::1", "2001:db8::1", "2001:db8::/64", true},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64", true},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64", true},
        // Machines of one site: each by its own address.
        {"fe80::1:2", "fe80::1:2", "fe80::1:2", true},
        {"fd00:2222:3333:4444:5555:6666:7777:8888", "fd00:2222:3333:4444:5555:6666:7777:8888",
         "fd00:2222:3333:4444:5555:6666:7777:8888", true},
        {"fe80::1%lo", "fe80::1", "fe80::1", true},
        {"127.1", nullptr, nullptr, false},
        {"0x7f.0.0.1", nullptr, nullptr, false},
        {"1.2.3.256", nullptr, nullptr, false},
        {"1.2.3.4:80", nullptr, nullptr, false},
        {"[::1]", nullptr, nullptr, false},
        {"::1:", nullptr, nullptr, false},
        {"1::2::3", nullptr, nullptr, false},
        {"localhost", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        SocketAddress a;
        ASSERT_EQ(SocketAddress::FromNumeric(c.text, 4711, a), c.shown != nullptr);
        if (!c.shown) {
            EXPECT_FALSE(a.IsValid());
            continue;
        }
        char text[SocketAddress::kTextSize], origin[SocketAddress::kTextSize];
        a.Text(text);
        a.Origin(origin);
        EXPECT_STREQ(text, c.shown);
        EXPECT_STREQ(origin, c.origin);
        EXPECT_EQ(a.IsIPv6(), c.ipv6);
        EXPECT_EQ(a.Port(), 4711);
        a.SetPort(1);
        EXPECT_EQ(a.Port(), 1);
    }
    SocketAddress none;
    EXPECT_FALSE(SocketAddress::FromNumeric(nullptr, 1, none));
    char text[SocketAddress::kTextSize] = "x";
    none.Text(text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(none.Port(), 0);
    EXPECT_FALSE(SocketAddress::FromSystem(nullptr, 16).IsValid());
}

// Which addresses others on the internet can reach.
TEST(SocketAddress, WhichIPv6AddressesAreGlobal) {
    // clang-format off
    const struct { const char* text; bool global; } kCases[] = {
        {"2001:db8:1::10",          true},   // documentation range: stands for a public one
        {"2a01:4f8:1:2::3",         true},
        {"2002:c000:204::1",        true},   // 6to4 is routed
        {"fbff:ffff::1",            true},   // just below fc00::/7
        {"fe00::1",                 true},   // between fc00::/7 and fe80::/10
        {"::1",                     false},  // loopback
        {"::",                      false},  // unspecified
        {"fe80::1",                 false},  // link-local
        {"fe80::1%lo",              false},
        {"febf::1",                 false},
        {"fec0::1",                 false},  // site-local (withdrawn, still local)
        {"fc00::1",                 false},  // unique local, fc00::/7
        {"fd12:3456:789a::1",       false},
        {"ff02::1",                 false},  // multicast
        {"ff0e::1",                 false},
        {"::ffff:203.0.113.7",      false},  // IPv4-mapped: an IPv4 peer
        {"::203.0.113.7",           false},  // IPv4-compatible (withdrawn)
        {"203.0.113.7",             false},  // IPv4
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        SocketAddress a;
        ASSERT_TRUE(SocketAddress::FromNumeric(c.text, 0, a));
        EXPECT_EQ(a.IsGlobalIPv6(), c.global);
    }
}

// Which of this machine's addresses a host names to players on the internet.
TEST(SocketAddress, AHostNamesAStableGlobalAddress) {
    using Entry = Orvel::LocalAddresses::Entry;
    const auto entry = [](const char* text, bool temporary, bool deprecated, bool unusable) {
        Entry e;
        EXPECT_TRUE(SocketAddress::FromNumeric(text, 0, e.address)) << text;
        e.temporary = temporary;
        e.deprecated = deprecated;
        e.unusable = unusable;
        return e;
    };
    // clang-format off
    const struct { const char* name; std::vector<Entry> entries; const char* chosen; } kCases[] = {
        {"none",                  {},                                                           nullptr},
        {"only local ones",       {entry("fe80::1", false, false, false), entry("fd00::2", false, false, false),
                                   entry("::1", false, false, false)},                          nullptr},
        {"the first global one",  {entry("fe80::1", false, false, false), entry("2001:db8:1::10", false, false, false),
                                   entry("2001:db8:7::1", false, false, false)},                "2001:db8:1::10"},
        {"stable before temporary", {entry("2001:db8:1::99", true, false, false),
                                   entry("2001:db8:1::10", false, false, false)},               "2001:db8:1::10"},
        {"temporary before deprecated", {entry("2001:db8:1::5", false, true, false),
                                   entry("2001:db8:1::99", true, false, false)},                "2001:db8:1::99"},
        {"deprecated when alone", {entry("2001:db8:1::5", false, true, false)},                 "2001:db8:1::5"},
        {"never a tentative one", {entry("2001:db8:1::5", false, false, true)},                 nullptr},
        {"a local stable one does not count", {entry("fd00::2", false, false, false),
                                   entry("2001:db8:1::99", true, false, false)},                "2001:db8:1::99"},
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SocketAddress chosen = Orvel::LocalAddresses::Choose(c.entries, 4711);
        if (!c.chosen) {
            EXPECT_FALSE(chosen.IsValid());
            continue;
        }
        char text[SocketAddress::kTextSize];
        chosen.Text(text);
        EXPECT_STREQ(text, c.chosen);
        EXPECT_EQ(chosen.Port(), 4711);
    }
}

// The kernel's list of this machine's addresses: IPv6 ones, loopback among
// them (every machine has ::1), none of them global by mistake.
TEST(SocketAddress, TheKernelListsThisMachinesIPv6Addresses) {
    bool loopback = false;
    for (const Orvel::LocalAddresses::Entry& e : Orvel::LocalAddresses::IPv6()) {
        char text[SocketAddress::kTextSize];
        e.address.Text(text);
        EXPECT_TRUE(e.address.IsIPv6()) << text;
        loopback = loopback || std::string(text) == "::1";
    }
    EXPECT_TRUE(loopback) << "the kernel's list lacks ::1";
}
