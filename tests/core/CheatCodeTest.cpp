/*
 * Tests a matcher that is fed one navigation code at a time. The first test feeds each listed
 * sequence into a fresh six-code matcher from MakeFaceCode and records the first index where Feed
 * returns true. It then checks that Feed reported true at most once and that Complete agrees. The
 * second test builds a sequence longer than kMaxCodes and checks where completion happens.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/CheatCode.h"

namespace {

using Orvel::NavCode;
constexpr NavCode U = NavCode::Up, D = NavCode::Down, L = NavCode::Left, R = NavCode::Right, N = NavCode::None,
                  C = NavCode::Confirm;

Orvel::CheatCode MakeFaceCode() {
    const NavCode codes[] = {U, U, D, D, L, R};
    return Orvel::CheatCode(6, codes);
}

struct Sequence {
    const char* name;
    std::vector<NavCode> codes;
    int completesAt;  // index of the code that completes, -1 for never
};

TEST(CheatCode, CompletesExactlyWhenTheLastCodeArrives) {
    // Per these cases, None is skipped, a mismatch restarts matching, and a repeated first code
    // restarts at one. With "four Ups", the third U restarts the match at one and the fourth makes
    // two, so D D L R completes it at index 7. With three Ups the fourth code D breaks the
    // restarted match, so the sequence never completes.
    const Sequence cases[] = {
        {"exact", {U, U, D, D, L, R}, 5},
        {"None between codes is no code", {U, N, U, N, D, D, N, L, R}, 8},
        {"a third Up restarts at one", {U, U, U, D, D, L, R}, -1},
        {"four Ups then the rest", {U, U, U, U, D, D, L, R}, 7},
        {"a wrong code restarts", {U, U, D, C, D, L, R}, -1},
        {"wrong then whole", {L, U, U, D, D, L, R}, 6},
        {"nothing after completion counts again", {U, U, D, D, L, R, U, U, D, D, L, R}, 5},
    };
    for (const Sequence& s : cases) {
        Orvel::CheatCode cheat = MakeFaceCode();
        int completed = -1;
        int trueCount = 0;
        for (size_t i = 0; i < s.codes.size(); ++i) {
            if (cheat.Feed(s.codes[i])) {
                ++trueCount;
                if (completed < 0) completed = static_cast<int>(i);
            }
        }
        EXPECT_EQ(completed, s.completesAt) << s.name;
        // Catches a matcher that reports completion again when later feeds repeat the whole
        // sequence.
        EXPECT_LE(trueCount, 1) << s.name;
        EXPECT_EQ(cheat.Complete(), s.completesAt >= 0) << s.name;
    }
}

TEST(CheatCode, TooLongASequenceIsCut) {
    std::vector<NavCode> codes(Orvel::CheatCode::kMaxCodes + 8, U);
    Orvel::CheatCode cheat(static_cast<uint32_t>(codes.size()), codes.data());
    int fed = 0;
    // The cap of 100 ends the loop if the matcher never completes. Only the first kMaxCodes codes
    // are kept, so the expected count is kMaxCodes.
    while (!cheat.Complete() && fed < 100) {
        cheat.Feed(U);
        ++fed;
    }
    EXPECT_EQ(fed, static_cast<int>(Orvel::CheatCode::kMaxCodes));
}

}  // namespace
