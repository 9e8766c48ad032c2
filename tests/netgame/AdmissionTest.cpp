// Which connections a host takes, by address, without sockets: attempts in a
// window, connections waiting for their hello, removed addresses, and the cap
// on what is remembered.
#include <gtest/gtest.h>

#include <string>

#include "game/net/NetworkAdmission.h"

namespace {

using GAME::NetworkAdmission;

constexpr int kMaxWaiting = 9;

TEST(Admission, AttemptsWithinTheWindowAreCountedRefusedOnesToo) {
    NetworkAdmission gate;
    const int limit = NetworkAdmission::kMaxAttemptsPerAddress;
    for (int i = 0; i < limit; ++i) EXPECT_TRUE(gate.Allow("10.0.0.1", 1000, 0, kMaxWaiting)) << i;
    EXPECT_FALSE(gate.Allow("10.0.0.1", 1000, 0, kMaxWaiting));
    EXPECT_TRUE(gate.Allow("10.0.0.2", 1000, 0, kMaxWaiting)) << "another address";
    // Knocking on keeps the window full: each refused attempt counts, so when
    // the first attempts have left the window the later refused ones still hold it.
    const uint64_t late = 1000 + NetworkAdmission::kAttemptWindowMs - 1;
    for (int i = 0; i < limit; ++i) EXPECT_FALSE(gate.Allow("10.0.0.1", late, 0, kMaxWaiting)) << i;
    const uint64_t after = 1000 + NetworkAdmission::kAttemptWindowMs;
    EXPECT_FALSE(gate.Allow("10.0.0.1", after, 0, kMaxWaiting));
    // Who stops knocking for a window may come again.
    EXPECT_TRUE(gate.Allow("10.0.0.1", after + NetworkAdmission::kAttemptWindowMs, 0, kMaxWaiting));
}

TEST(Admission, WaitingConnectionsAndRemovedAddresses) {
    const struct {
        const char* what;
        int waiting;
        bool banned;
        bool allowed;
    } kCases[] = {
        {"nobody waiting", 0, false, true},
        {"one less than the most", kMaxWaiting - 1, false, true},
        {"the most wait already", kMaxWaiting, false, false},
        {"a removed address", 0, true, false},
    };
    for (const auto& c : kCases) {
        NetworkAdmission gate;
        if (c.banned) gate.Ban("192.168.1.5");
        EXPECT_EQ(gate.Allow("192.168.1.5", 50, c.waiting, kMaxWaiting), c.allowed) << c.what;
        EXPECT_TRUE(gate.Allow("192.168.1.6", 50, 0, kMaxWaiting)) << c.what;
    }
    // A ban outlasts the window and a reset forgets it.
    NetworkAdmission gate;
    EXPECT_TRUE(gate.Allow("1.2.3.4", 0, 0, kMaxWaiting));
    gate.Ban("1.2.3.4");
    EXPECT_FALSE(gate.Allow("1.2.3.4", 10 * NetworkAdmission::kAttemptWindowMs, 0, kMaxWaiting));
    gate.Reset();
    EXPECT_TRUE(gate.Allow("1.2.3.4", 10 * NetworkAdmission::kAttemptWindowMs, 0, kMaxWaiting));
}

// Addresses count by their origin: an IPv4 peer that came to the host's IPv6
// socket (::ffff:a.b.c.d) is that IPv4 address; a global IPv6 address counts
// with its /64; addresses of one site (loopback, link-local, unique local)
// each by itself, whole however long their text.
TEST(Admission, AddressesCountByTheirOrigin) {
    const struct {
        const char* first;
        const char* second;
        bool oneOrigin;
    } kCases[] = {
        // clang-format off
        {"10.0.0.1",            "::ffff:10.0.0.1",     true},
        {"::ffff:10.0.0.1",     "::FFFF:10.0.0.1",     true},
        {"10.0.0.1",            "::ffff:10.0.0.2",     false},
        {"2001:db8:1:2::7",     "2001:db8:1:2:aaaa::9", true},
        {"2001:db8:1:2::7",     "2001:db8:1:3::7",     false},
        {"::1",                 "127.0.0.1",           false},
        {"fe80::1",             "fe80::2",             false},
        {"fd00:2222:3333:4444:5555:6666:7777:8888", "fd00:2222:3333:4444:5555:6666:7777:8889", false},
        // clang-format on
    };
    const int limit = NetworkAdmission::kMaxAttemptsPerAddress;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second);
        // Half the attempts from each: together they fill the window only as one origin.
        NetworkAdmission gate;
        for (int i = 0; i < limit / 2; ++i) {
            EXPECT_TRUE(gate.Allow(c.first, 100, 0, kMaxWaiting));
            EXPECT_TRUE(gate.Allow(c.second, 100, 0, kMaxWaiting));
        }
        EXPECT_EQ(gate.Allow(c.first, 100, 0, kMaxWaiting), !c.oneOrigin);
        // A removal keeps out the origin.
        NetworkAdmission banned;
        banned.Ban(c.first);
        EXPECT_FALSE(banned.Allow(c.first, 100, 0, kMaxWaiting));
        EXPECT_EQ(banned.Allow(c.second, 100, 0, kMaxWaiting), !c.oneOrigin);
    }
    char origin[Orvel::SocketAddress::kTextSize];
    NetworkAdmission::Origin("::ffff:192.0.2.7", origin);
    EXPECT_STREQ(origin, "192.0.2.7");
    NetworkAdmission::Origin("2001:db8:1:2::7", origin);
    EXPECT_STREQ(origin, "2001:db8:1:2::/64");
}

// Many addresses: the records stay capped; those with nothing to remember
// make room, a removed address is never forgotten to make room.
TEST(Admission, RecordsStayCapped) {
    NetworkAdmission gate;
    gate.Ban("9.9.9.9");
    auto address = [](size_t i) {
        return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
               std::to_string(i % 256);
    };
    for (size_t i = 0; i + 1 < NetworkAdmission::kMaxAddressRecords; ++i)
        ASSERT_TRUE(gate.Allow(address(i).c_str(), 0, 0, kMaxWaiting)) << i;
    EXPECT_EQ(gate.Records(), NetworkAdmission::kMaxAddressRecords);
    // Full, every record still within its window: a new address is refused.
    EXPECT_FALSE(gate.Allow("11.0.0.1", 1, 0, kMaxWaiting));
    // Once the window passed, the stale records make room; the ban stays.
    const uint64_t later = NetworkAdmission::kAttemptWindowMs + 5;
    EXPECT_TRUE(gate.Allow("11.0.0.1", later, 0, kMaxWaiting));
    EXPECT_LE(gate.Records(), NetworkAdmission::kMaxAddressRecords);
    EXPECT_FALSE(gate.Allow("9.9.9.9", later, 0, kMaxWaiting));
}

}  // namespace
