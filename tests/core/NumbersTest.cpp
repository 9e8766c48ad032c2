/*
 * Checks the numeric core against values worked out in the tests themselves. RandomGenerator's
 * output is compared with a local recomputation of its seeding, refill and tempering.
 * RandomFloat's state is followed through its multiplier, and its outputs are checked against
 * their ranges. Fixed values are compared by their raw integers, and NameId's table and hash are
 * checked for distinct and stable values.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Fixed.h"
#include "engine/core/NameId.h"
#include "engine/core/RandomGenerator.h"

using Orvel::Fixed;

TEST(RandomGenerator, FollowsTheSeedingAndTemperingRules) {
    // Reference computed independently from the documented recurrence.
    uint32_t w[625];
    uint32_t s = 1234;
    // The seed is forced odd in the top word, and each lower word is the word above it times
    // 69069, filled downward.
    w[623] = s | 1;
    for (int k = 622; k >= 0; --k) w[k] = w[k + 1] * 69069u;
    // The extra word stays 0 and provides the low bits when word 623 is refilled.
    w[624] = 0;
    int i = 0;
    auto draw = [&]() {
        if (i == 0) {
            for (int k = 0; k < 624; ++k) {
                uint32_t y = (w[k] & 0x80000000u) | (w[k + 1] & 0x7fffffffu);
                w[k] = w[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0);
            }
            i = 624;
        }
        // Words are used from index 623 down to 0, and the next refill comes when i reaches 0.
        uint32_t y = w[--i];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    };
    draw();  // seeding discards one
    Orvel::RandomGenerator g(1234);
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(g.Next(), draw()) << n;
    Orvel::RandomGenerator a(99), b(99), c(100);
    EXPECT_EQ(a.Next(), b.Next());
    EXPECT_EQ(a.StateHash(), b.StateHash());
    EXPECT_NE(a.StateHash(), c.StateHash());
}

TEST(RandomFloat, RangesAndSequence) {
    Orvel::RandomFloat r;
    r.Seed(7);
    uint32_t state = 7;
    for (int n = 0; n < 1000; ++n) {
        float f = r.Next();
        // Each Next and each NextSigned multiplies the state by 16807 exactly once.
        state *= 16807u;
        ASSERT_EQ(r.State(), state);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        float g = r.NextSigned();
        state *= 16807u;
        ASSERT_GE(g, -1.0f);
        ASSERT_LT(g, 1.0f);
    }
    r.Seed(0);
    // A zero seed is made odd, since a zero state would stay zero under multiplication.
    EXPECT_NE(r.State() & 1u, 0u);
}

TEST(Fixed, Arithmetic) {
    EXPECT_EQ(Fixed::FromInt(3).Raw(), 3 * 65536);
    // One unit is 65536 raw, so 3 × 0.5 = 1.5 gives 98304, and -3 / 2 gives -98304.
    EXPECT_EQ((Fixed::FromInt(3) * Fixed::FromRatio(1, 2)).Raw(), 98304);
    EXPECT_EQ((Fixed::FromInt(-3) / Fixed::FromInt(2)).Raw(), -98304);
    // Floor rounds toward minus infinity: raw -1 is just below zero, so it floors to -1.
    EXPECT_EQ(Fixed::FromRaw(-1).Floor(), -1);
    // 0.0166 × 65536 is about 1087.9, which is cut to 1087.
    EXPECT_EQ(Fixed::FromFloat(0.0166f).Raw(), 1087);  // truncated toward zero
    EXPECT_EQ(Fixed::FromFloat(-0.5f).Raw(), -32768);
    // Dividing by a zero Fixed gives raw 0 here.
    EXPECT_EQ((Fixed::FromInt(5) / Fixed()).Raw(), 0);
}

TEST(NameId, TableValuesAreDistinctAndHashIsStable) {
    std::set<uint32_t> values(Orvel::NameIdTable(), Orvel::NameIdTable() + 256);
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(Orvel::HashName(""), 0xDEADC0DEu);
    EXPECT_NE(Orvel::HashName("value"), Orvel::HashName("Value"));
    EXPECT_EQ(Orvel::HashName("settings"), Orvel::HashName("settings_x", 8));
}
