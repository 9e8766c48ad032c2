// How far a predicting client runs ahead: the longest round trip its inputs
// took of the last ones, a frame more, within the bound.
#include <gtest/gtest.h>

#include "game/net/NetworkRollbackLead.h"

namespace {

using GAME::NetworkRollbackLead;

TEST(NetworkRollbackLead, TheLongestRecentTripAndAFrame) {
    NetworkRollbackLead lead(32);
    EXPECT_EQ(lead.Lead(), NetworkRollbackLead::kFirstLead);
    EXPECT_EQ(lead.LastTrip(), -1);
    // Tagged for frame 20 when frame 10 was confirmed, came before frame 22:
    // twelve frames there and back.
    lead.Sent(1, 20, 10);
    lead.Arrived(1, 20, 22);
    EXPECT_EQ(lead.LastTrip(), 12);
    EXPECT_EQ(lead.Lead(), 12 + NetworkRollbackLead::kMargin);
    // A shorter trip after it: the longer one still counts.
    lead.Sent(1, 21, 12);
    lead.Arrived(1, 21, 20);
    EXPECT_EQ(lead.LastTrip(), 8);
    EXPECT_EQ(lead.Lead(), 12 + NetworkRollbackLead::kMargin);
}

TEST(NetworkRollbackLead, WordsItDidNotSendAreIgnored) {
    struct Case {
        const char* what;
        int32_t round, frame, arrived;
    } cases[] = {
        {"another round", 2, 20, 40},
        {"a frame never tagged", 1, 21, 40},
        {"a negative frame", 1, -20, 40},
    };
    for (const Case& c : cases) {
        NetworkRollbackLead lead(32);
        lead.Sent(1, 20, 10);
        lead.Arrived(c.round, c.frame, c.arrived);
        EXPECT_EQ(lead.LastTrip(), -1) << c.what;
        EXPECT_EQ(lead.Lead(), NetworkRollbackLead::kFirstLead) << c.what;
    }
}

TEST(NetworkRollbackLead, StaysWithinTheBoundAndForgetsOldTrips) {
    NetworkRollbackLead lead(24);
    // A host that says it was far ahead: the lead stops at the bound.
    lead.Sent(1, 5, 0);
    lead.Arrived(1, 5, 500);
    EXPECT_EQ(lead.Lead(), 24);
    // One that says it came before it was sent: a trip of none.
    lead.Sent(1, 6, 50);
    lead.Arrived(1, 6, 10);
    EXPECT_EQ(lead.LastTrip(), 0);
    // A window of short trips later, the long one is forgotten.
    for (int32_t f = 100; f < 100 + NetworkRollbackLead::kSamples; ++f) {
        lead.Sent(1, f, f - 3);
        lead.Arrived(1, f, f);
    }
    EXPECT_EQ(lead.Lead(), 3 + NetworkRollbackLead::kMargin);
    lead.Reset();
    EXPECT_EQ(lead.Lead(), NetworkRollbackLead::kFirstLead);
}

}  // namespace
