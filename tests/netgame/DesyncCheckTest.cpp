// The desync check on its own: which frames the host hashes, and how a
// client's hashes meet the host's.
#include <gtest/gtest.h>

#include "game/net/NetworkDesyncCheck.h"

namespace {

using GAME::NetworkDesyncCheck;
using Result = NetworkDesyncCheck::Result;

// The cases pin down HostSends: a frame is hashed when it is a whole multiple of a positive
// interval, frame zero included, while negative frames and an interval of zero or below never
// send.
TEST(NetworkDesyncCheck, HostHashesEveryIntervalFrames) {
    struct Case {
        int32_t interval, frame;
        bool sends;
    } cases[] = {
        {30, 30, true},   {30, 60, true}, {30, 31, false}, {30, 0, true},
        {30, -30, false}, {1, 7, true},   {0, 30, false},  {-5, 30, false},
    };
    for (const Case& c : cases) {
        // A fresh check for each case, so no interval carries over from the case before.
        NetworkDesyncCheck check;
        check.SetInterval(c.interval);
        EXPECT_EQ(check.HostSends(c.frame), c.sends) << c.interval << " " << c.frame;
    }
}

TEST(NetworkDesyncCheck, ClientComparesWhatTheHostSentAndKeepsTheFirstDifference) {
    NetworkDesyncCheck check;
    check.Expect(1, 30, 0xAA);
    check.Expect(1, 60, 0xBB);
    check.Expect(1, 90, 0xCC);
    check.Expect(2, 30, 0xDD);
    struct Step {
        int32_t round, frame;
        uint64_t hash;
        Result result;
        int32_t desyncFrame;
    } steps[] = {
        {1, 29, 0x11, Result::NotCompared, -1},  // nothing from the host for it
        {1, 30, 0xAA, Result::Same, -1},
        {1, 30, 0xAA, Result::NotCompared, -1},  // used up
        {1, 90, 0xC0, Result::Differs, 90},      // 60 was skipped: it goes with it
        {1, 60, 0xBB, Result::NotCompared, 90},
        {2, 30, 0xD0, Result::Differs, 90},  // the first difference stays the one told
    };
    // Expects is checked before Compare because Compare uses up the host's hash, as the third step
    // shows; comparing frame 90 also drops the skipped 60 of the same round.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(check.Expects(s.round, s.frame), s.result != Result::NotCompared);
        EXPECT_EQ(check.Compare(s.round, s.frame, s.hash), s.result);
        EXPECT_EQ(check.DesyncFrame(), s.desyncFrame);
    }
    // Reset clears both the recorded desync frame and the host hashes still waiting.
    check.Reset();
    EXPECT_EQ(check.DesyncFrame(), -1);
    EXPECT_FALSE(check.Expects(1, 90));
}

TEST(NetworkDesyncCheck, AClientKeepsABoundedNumberOfHostHashes) {
    NetworkDesyncCheck check;
    // With kMaxExpected + 10 frames expected, the ten oldest (frames 1 to 10) are pushed out, so
    // frame 11 is the oldest still kept.
    const int32_t n = static_cast<int32_t>(NetworkDesyncCheck::kMaxExpected) + 10;
    for (int32_t f = 1; f <= n; ++f) check.Expect(1, f, static_cast<uint64_t>(f));
    EXPECT_FALSE(check.Expects(1, 10));  // the oldest went
    EXPECT_TRUE(check.Expects(1, 11));
    EXPECT_TRUE(check.Expects(1, n));
    // Compare's optional fourth argument receives the host's hash for the frame it compared.
    uint64_t host = 0;
    EXPECT_EQ(check.Compare(1, n, static_cast<uint64_t>(n), &host), Result::Same);
    EXPECT_EQ(host, static_cast<uint64_t>(n));
}

}  // namespace
