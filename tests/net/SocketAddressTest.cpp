// Socket addresses as text: what is an address, how it is written, and what
// a host counts as one origin.
#include <gtest/gtest.h>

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
