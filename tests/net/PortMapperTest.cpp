// The port mapper's checks of what a router answers, its renewal times, and
// a mapper that may not ask any router. Asking real routers is the router
// tests' work (tests/router, in network namespaces).
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/net/PortMapper.h"

namespace {

using Orvel::PortMapper;

struct AddressCase {
    const char* text;
    bool taken;
};

TEST(PortMapper, TakesOnlyDottedIpv4AddressesFromARouter) {
    // clang-format off
    const AddressCase cases[] = {
        {"203.0.113.7", true},      {"0.0.0.0", true},          {"255.255.255.255", true},
        {"", false},                {"203.0.113", false},       {"203.0.113.7.1", false},
        {"256.0.0.1", false},       {"1.2.3.4 ", false},        {" 1.2.3.4", false},
        {"1..2.3", false},          {"1.2.3.", false},          {".1.2.3", false},
        {"0001.2.3.4", false},      {"fe80::1", false},         {"1.2.3.4\n", false},
        {"example.org", false},     {"1.2.3.-4", false},
    };
    // clang-format on
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        Orvel::StringDynA out("left over");
        EXPECT_EQ(PortMapper::TakeAddress(c.text, 64, out), c.taken);
        EXPECT_EQ(std::string(out.CStr()), c.taken ? c.text : "");
    }
}

TEST(PortMapper, ReadsNoFurtherThanTheAnswersBuffer) {
    // A buffer the router filled to the end without a terminating zero.
    const char full[11] = {'2', '0', '3', '.', '0', '.', '1', '.', '1', '1', '1'};
    Orvel::StringDynA out;
    EXPECT_FALSE(PortMapper::TakeAddress(full, sizeof full, out));
    const char port[5] = {'4', '7', '1', '1', '9'};
    EXPECT_EQ(PortMapper::TakePort(port, sizeof port), 47119);
    EXPECT_EQ(PortMapper::TakePort(nullptr, 8), 0);
    EXPECT_FALSE(PortMapper::TakeAddress(nullptr, 8, out));
}

TEST(PortMapper, TakesPortsWithinTheRange) {
    // clang-format off
    const struct { const char* text; uint16_t port; } cases[] = {
        {"4711", 4711}, {"1", 1}, {"65535", 65535}, {"0", 0}, {"65536", 0}, {"", 0},
        {"-1", 0},      {"47 11", 0}, {"123456", 0}, {"4711x", 0}, {"0x10", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PortMapper::TakePort(c.text, 16), c.port);
    }
}

TEST(PortMapper, RenewsAtHalfTheGrantedLease) {
    // clang-format off
    const struct { uint32_t lease, renew; } cases[] = {
        {PortMapper::kLeaseSeconds, PortMapper::kLeaseSeconds / 2},
        {7200, 3600}, {60, 30}, {3, PortMapper::kMinRenewSeconds}, {1, PortMapper::kMinRenewSeconds},
        {0, 0},  // a mapping without end is never renewed
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lease);
        EXPECT_EQ(PortMapper::RenewAfter(c.lease), c.renew);
    }
}

TEST(PortMapper, ForbiddenByTheEnvironmentAsksNobody) {
    // The test programs run with the variable at "0" (tests/support/TestMain.cpp).
    ASSERT_FALSE(PortMapper::Allowed());
    PortMapper mapper;
    mapper.Start(4711);
    EXPECT_FALSE(mapper.Started());
    const PortMapper::Outcome& outcome = mapper.Poll();
    EXPECT_EQ(outcome.state, PortMapper::State::Failed);
    EXPECT_EQ(outcome.why, PortMapper::Failure::Disabled);
    EXPECT_EQ(outcome.localPort, 4711);
    mapper.Stop();
    EXPECT_EQ(mapper.Poll().state, PortMapper::State::Off);
    EXPECT_TRUE(mapper.AwaitRemoval(0));
}

}  // namespace
