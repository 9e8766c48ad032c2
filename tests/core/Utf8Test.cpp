// UTF-8: decoding one character strictly, on well-formed and malformed
// bytes, and cutting text at whole characters: by a number of characters and
// by a number of bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Utf8.h"

namespace {

struct DecodeCase {
    const char* what;
    std::string bytes;
    uint32_t size;  // bytes of the character; 0: no character there
    uint32_t code;
};

const DecodeCase kDecodeCases[] = {
    {"ASCII", "A", 1, 'A'},
    {"a zero byte is a character", std::string(1, '\0'), 1, 0},
    {"highest one-byte", "\x7F", 1, 0x7F},
    {"lowest two-byte", "\xC2\x80", 2, 0x80},
    {"two-byte ä", "\xC3\xA4", 2, 0xE4},
    {"highest two-byte", "\xDF\xBF", 2, 0x7FF},
    {"lowest three-byte", "\xE0\xA0\x80", 3, 0x800},
    {"euro sign", "\xE2\x82\xAC", 3, 0x20AC},
    {"last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"first after the surrogates", "\xEE\x80\x80", 3, 0xE000},
    {"highest three-byte", "\xEF\xBF\xBF", 3, 0xFFFF},
    {"lowest four-byte", "\xF0\x90\x80\x80", 4, 0x10000},
    {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"only the first character counts", "\xC3\xA4\xC3\xB6", 2, 0xE4},
    // Overlong forms.
    {"overlong NUL", "\xC0\x80", 0, 0},
    {"overlong two-byte", "\xC1\xBF", 0, 0},
    {"overlong three-byte", "\xE0\x9F\xBF", 0, 0},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0},
    // Surrogates and values past U+10FFFF.
    {"first surrogate", "\xED\xA0\x80", 0, 0},
    {"last surrogate", "\xED\xBF\xBF", 0, 0},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    {"lead 0xF5", "\xF5\x80\x80\x80", 0, 0},
    // Bytes that start nothing.
    {"stray continuation", "\x80", 0, 0},
    {"stray continuation 0xBF",
     "\xBF"
     "A",
     0, 0},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0},
    {"byte 0xFF", "\xFF", 0, 0},
    // Cut short, or broken by a byte that does not continue it.
    {"two-byte cut short", "\xC3", 0, 0},
    {"three-byte cut short", "\xE2\x82", 0, 0},
    {"four-byte cut short", "\xF0\x9F\x98", 0, 0},
    {"broken by ASCII",
     "\xC3"
     "A",
     0, 0},
    {"broken by a zero byte", std::string("\xE2\x82\0", 3), 0, 0},
    {"broken by a new lead", "\xE2\xC3\xA4", 0, 0},
    {"nothing", "", 0, 0},
};

TEST(Utf8, DecodesStrictly) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.what);
        uint32_t code = 12345;
        EXPECT_EQ(Orvel::Utf8Decode(c.bytes.data(), c.bytes.size(), code), c.size);
        EXPECT_EQ(code, c.size ? c.code : Orvel::kUtf8NoChar);
        // Stepping through passes over a byte that starts no character alone.
        if (c.bytes.empty()) continue;
        size_t at = 0;
        EXPECT_EQ(Orvel::Utf8Next(c.bytes.data(), c.bytes.size(), at), c.size ? c.code : Orvel::kUtf8NoChar);
        EXPECT_EQ(at, c.size ? c.size : 1u);
    }
}

TEST(Utf8, DecodesNoFurtherThanTheLengthGiven) {
    uint32_t code = 0;
    EXPECT_EQ(Orvel::Utf8Decode("\xE2\x82\xAC", 2, code), 0u);
    EXPECT_EQ(Orvel::Utf8Decode(nullptr, 3, code), 0u);
    // A broken text steps through byte by byte up to a character it can read.
    const std::string text = "\xE2\x82x\xC3\xA4";
    size_t at = 0;
    std::vector<uint32_t> codes;
    while (at < text.size()) codes.push_back(Orvel::Utf8Next(text.data(), text.size(), at));
    EXPECT_EQ(codes, (std::vector<uint32_t>{Orvel::kUtf8NoChar, Orvel::kUtf8NoChar, 'x', 0xE4}));
    EXPECT_EQ(at, text.size());
}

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
    ::testing::Values(CutCase{"abcdef", 3, 3, 3}, CutCase{"ab", 9, 2, 2}, CutCase{"", 4, 0, 0}, CutCase{"abc", 0, 0, 0},
                      // "abä": ä is two bytes; three characters are four bytes, three bytes hold two.
                      CutCase{"ab\xC3\xA4", 3, 4, 2}, CutCase{"ab\xC3\xA4", 2, 2, 2},
                      // A four-byte character (U+1F600) and a three-byte one (€).
                      CutCase{"\xF0\x9F\x98\x80x", 1, 4, 0}, CutCase{"\xF0\x9F\x98\x80x", 5, 5, 5},
                      CutCase{"\xE2\x82\xAC\xE2\x82\xAC", 1, 3, 0}, CutCase{"\xE2\x82\xAC\xE2\x82\xAC", 5, 6, 3},
                      // Malformed: stray continuation bytes start a character of their
                      // own; a lead byte takes at most three followers; a truncated
                      // sequence is one character.
                      CutCase{"\x80\x80"
                              "a",
                              1, 2, 0},
                      CutCase{"a\xC3", 2, 2, 2},
                      CutCase{"\xC3\x80\x80\x80\x80"
                              "b",
                              1, 4, 0},
                      CutCase{"\xC3\x80\x80\x80\x80"
                              "b",
                              2, 5, 0}));

TEST(Utf8, CountsCharactersAndAcceptsNull) {
    const char* text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    EXPECT_EQ(Orvel::Utf8CharCount(text, static_cast<uint32_t>(std::strlen(text))), 7u);
    EXPECT_EQ(Orvel::Utf8CharCount(nullptr, 5), 0u);
    EXPECT_EQ(Orvel::Utf8BytesOfChars(nullptr, 5, 5), 0u);
    EXPECT_EQ(Orvel::Utf8BytesWithin(nullptr, 5, 5), 0u);
}

}  // namespace
