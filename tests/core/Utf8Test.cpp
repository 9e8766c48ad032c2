// Cutting UTF-8 text at whole characters: by a number of characters and by a
// number of bytes, on well-formed and on malformed text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/Utf8.h"

namespace {

struct CutCase {
    const char* text;
    uint32_t limit;
    uint32_t bytesOfChars;  // Utf8BytesOfChars(text, limit)
    uint32_t bytesWithin;   // Utf8BytesWithin(text, limit)
};

class Utf8Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Utf8Cut, NeverSplitsACharacter) {
    const CutCase& c = GetParam();
    const uint32_t n = static_cast<uint32_t>(std::strlen(c.text));
    EXPECT_EQ(Orvel::Utf8BytesOfChars(c.text, n, c.limit), c.bytesOfChars) << c.text << " " << c.limit;
    EXPECT_EQ(Orvel::Utf8BytesWithin(c.text, n, c.limit), c.bytesWithin) << c.text << " " << c.limit;
}

INSTANTIATE_TEST_SUITE_P(
    Core, Utf8Cut,
    ::testing::Values(CutCase{"abcdef", 3, 3, 3}, CutCase{"ab", 9, 2, 2}, CutCase{"", 4, 0, 0},
                      CutCase{"abc", 0, 0, 0},
                      // "abä": ä is two bytes; three characters are four bytes, three bytes hold two.
                      CutCase{"ab\xC3\xA4", 3, 4, 2}, CutCase{"ab\xC3\xA4", 2, 2, 2},
                      // A four-byte character (U+1F600) and a three-byte one (€).
                      CutCase{"\xF0\x9F\x98\x80x", 1, 4, 0}, CutCase{"\xF0\x9F\x98\x80x", 5, 5, 5},
                      CutCase{"\xE2\x82\xAC\xE2\x82\xAC", 1, 3, 0}, CutCase{"\xE2\x82\xAC\xE2\x82\xAC", 5, 6, 3},
                      // Malformed: stray continuation bytes start a character of their
                      // own; a lead byte takes at most three followers; a truncated
                      // sequence is one character.
                      CutCase{"\x80\x80" "a", 1, 2, 0}, CutCase{"a\xC3", 2, 2, 2},
                      CutCase{"\xC3\x80\x80\x80\x80" "b", 1, 4, 0}, CutCase{"\xC3\x80\x80\x80\x80" "b", 2, 5, 0}));

TEST(Utf8, CountsCharactersAndAcceptsNull) {
    const char* text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";  // "Grüße €"
    EXPECT_EQ(Orvel::Utf8CharCount(text, static_cast<uint32_t>(std::strlen(text))), 7u);
    EXPECT_EQ(Orvel::Utf8CharCount(nullptr, 5), 0u);
    EXPECT_EQ(Orvel::Utf8BytesOfChars(nullptr, 5, 5), 0u);
    EXPECT_EQ(Orvel::Utf8BytesWithin(nullptr, 5, 5), 0u);
}

}  // namespace
