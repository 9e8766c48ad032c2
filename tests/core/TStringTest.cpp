/*
 * Unit tests for the engine's dynamic character string and for two text helpers used beside it:
 * float parsing and a search in a byte vector. Each test builds strings from literals and checks
 * the text, Length and Capacity. Together they pin down the allocation rule: capacity is a
 * multiple of 32 above the length and grows by about half. Editing calls get swapped,
 * out-of-range, null and self-referencing arguments, and the file test works in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/TString.h"
#include "engine/core/TextIncludes.h"
#include "support/TestFiles.h"

using Orvel::StringDynA;

TEST(TString, EmptyOwnsNothing) {
    StringDynA s;
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Capacity(), 0u);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0u);
    s.Set("");
    s.Set(nullptr);
    EXPECT_EQ(s.Capacity(), 0u);
}

// Capacity is the multiple of 32 above length plus one: length 30 needs 31 bytes and gets 32,
// length 31 needs 32 and already steps to 64, and length 64 needs 65 and gets 96.
TEST(TString, CapacityGrowsToNextMultipleOf32AboveLengthPlusOne) {
    struct Case {
        unsigned length;
        unsigned capacity;
    } cases[] = {{1, 32}, {30, 32}, {31, 64}, {32, 64}, {63, 96}, {64, 96}, {95, 128}};
    for (auto c : cases) {
        StringDynA s;
        std::string text(c.length, 'x');
        s.Set(text.c_str());
        EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
        EXPECT_EQ(s.Length(), c.length);
    }
}

// Growing by a fixed step made a long text built piece by piece quadratic:
// each growth takes half again what the text had, in multiples of 32.
TEST(TString, AppendingGrowsGeometrically) {
    StringDynA s;
    unsigned growths = 0;
    uint32_t last = 0;
    // Every capacity change is checked at once: it must be a multiple of 32, above the length, and
    // at most 1.5 times the length plus 64.
    for (unsigned i = 0; i < 200000; ++i) {
        s.AppendChar(static_cast<char>('a' + i % 26));
        if (s.Capacity() != last) {
            ++growths;
            last = s.Capacity();
            ASSERT_EQ(last % 32, 0u) << i;
            ASSERT_GT(last, s.Length()) << i;
            ASSERT_LE(last, s.Length() + s.Length() / 2 + 64) << i;
        }
    }
    EXPECT_EQ(s.Length(), 200000u);
    EXPECT_LT(growths, 40u);
    // 199999 % 26 is 7, so the last byte must be 'h'; no character may be lost across
    // reallocations.
    EXPECT_EQ(s.CStr()[199999], static_cast<char>('a' + 199999 % 26));
}

TEST(TString, ToBool) {
    // Only the first character counts, so "truex" is true and "no" is false.
    const char* trueTexts[] = {"Yes", "J", "t", "1", "TRUE", "yes", "Ja", "true", "T0", "truex"};
    // The accepted first characters shown are Y, y, J, T, t and 1; "on" and "off" fail because 'o'
    // is not one of them.
    const char* falseTexts[] = {"", "0", "no", "false", "on", "off", "2", "xtrue"};
    for (const char* t : trueTexts) EXPECT_TRUE(StringDynA(t).ToBool()) << t;
    for (const char* t : falseTexts) EXPECT_FALSE(StringDynA(t).ToBool()) << t;
}

// An empty string has no last character and so gains the '/'; a null set compares with the
// appended character itself, so 'b' after "ab" is skipped.
TEST(TString, AppendCharUnlessLastIn) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"data", "data/"}, {"data/", "data/"}, {"data\\", "data\\"}, {"", "/"}};
    for (auto c : cases) {
        StringDynA s(c.in);
        s.AppendCharUnlessLastIn('/', "\\/");
        EXPECT_STREQ(s.CStr(), c.out) << c.in;
    }
    StringDynA s("ab");
    s.AppendCharUnlessLastIn('b', nullptr);
    EXPECT_STREQ(s.CStr(), "ab");
    s.AppendCharUnlessLastIn('c', nullptr);
    EXPECT_STREQ(s.CStr(), "abc");
}

// The search resumes one past the inserted text: in "a..b" the first dot becomes "::" at 1, the
// search restarts at 4, and the second dot, now at 3, is skipped. An empty or null search text
// replaces nothing.
TEST(TString, ReplaceAllResumesOneAfterInsertedText) {
    struct Case {
        const char* in;
        const char* find;
        const char* with;
        const char* out;
        unsigned n;
    } cases[] = {
        {"abab", "ab", "x", "xab", 1},   {"aaaa", "a", "b", "bababa", 0},  // placeholder, fixed below
        {"hello", "", "x", "hello", 0},  {"a.b.c", ".", "::", "a::b::c", 2},
        {"a..b", ".", "::", "a::.b", 1}, {"xyz", "q", "r", "xyz", 0},
    };
    // "aaaa": after replacing at 0 the search resumes at 2, so positions 0 and 2 change.
    cases[1] = {"aaaa", "a", "b", "baba", 2};
    for (auto c : cases) {
        StringDynA s(c.in);
        unsigned n = s.ReplaceAll(c.find, c.with);
        EXPECT_STREQ(s.CStr(), c.out) << c.in;
        EXPECT_EQ(n, c.n) << c.in;
    }
    StringDynA s("abc");
    EXPECT_EQ(s.ReplaceAll(nullptr, "x"), 0u);
}

TEST(TString, FormatGrowsForLongText) {
    StringDynA s;
    std::string big(1000, 'q');
    s.Format("%s-%d", big.c_str(), 42);
    EXPECT_EQ(s.Length(), 1003u);
    EXPECT_TRUE(s.EndsWith("q-42"));
    s.AppendFormat("%u", 7u);
    EXPECT_TRUE(s.EndsWith("-427"));
    s.Format(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TString, EditOperations) {
    // RemoveRange returns the count removed: (8, 5) is read as 5 to 8 and drops " wo"; a start
    // past the end removes nothing, and in (5, 99) the end is clamped, dropping "rld".
    StringDynA s("hello world");
    EXPECT_EQ(s.RemoveRange(8, 5), 3u);  // bounds swapped
    EXPECT_STREQ(s.CStr(), "hellorld");
    EXPECT_EQ(s.RemoveRange(20, 30), 0u);
    EXPECT_EQ(s.RemoveRange(5, 99), 3u);
    EXPECT_STREQ(s.CStr(), "hello");
    s.Insert(0, ">> ");
    s.Insert(99, "!");
    s.Insert(3, "xy", 1);
    EXPECT_STREQ(s.CStr(), ">> xhello!");
    EXPECT_EQ(s.RemoveFromEnd(100), 0u);

    StringDynA t("  \t value \r\n");
    t.Trim();
    EXPECT_STREQ(t.CStr(), "value");
    StringDynA blank(" \t ");
    blank.Trim();
    EXPECT_TRUE(blank.IsEmpty());
    StringDynA high("\xA0x\xA0");
    high.Trim();
    EXPECT_EQ(high.Length(), 3u);  // bytes >= 128 are not blank

    StringDynA p("a/b/c.txt");
    StringDynA q(p);
    // On "a/b/c.txt", CutAtLast keeps what precedes the last '/', KeepAfterFirst keeps what
    // follows the first, and KeepThroughLast keeps through the last, turning "b/c.txt" into "b/".
    EXPECT_TRUE(p.CutAtLast('/'));
    EXPECT_STREQ(p.CStr(), "a/b");
    EXPECT_TRUE(q.KeepAfterFirst('/'));
    EXPECT_STREQ(q.CStr(), "b/c.txt");
    EXPECT_TRUE(q.KeepThroughLast('/'));
    EXPECT_STREQ(q.CStr(), "b/");
    EXPECT_FALSE(q.CutAtFirst('z'));
    EXPECT_TRUE(q.EndsWithNoCase("B/"));
    EXPECT_FALSE(q.Equals(nullptr));
    EXPECT_FALSE(q.StartsWith(nullptr));
}

// In each call the source lies in the buffer being rewritten, including Set from three bytes into
// its own text.
TEST(TString, SelfAssignmentAndAppendOfSelf) {
    StringDynA s("abc");
    const StringDynA& same = s;
    s = same;
    EXPECT_STREQ(s.CStr(), "abc");
    s.Append(s);
    EXPECT_STREQ(s.CStr(), "abcabc");
    s.Set(s.CStr() + 3);
    EXPECT_STREQ(s.CStr(), "abc");
}

TEST(TString, FileRoundTripAndMissingFile) {
    const fixtures::TempFolder folder("tstring");
    ASSERT_FALSE(folder.path.empty());
    const std::string file = folder / "text";
    const char* path = file.c_str();
    ASSERT_TRUE(std::ofstream(file).good());
    StringDynA s;
    EXPECT_FALSE(s.LoadFromFile(path));  // zero length
    EXPECT_TRUE(s.IsEmpty());
    StringDynA data;
    // The 16 bytes are a 3-byte byte order mark, "line1", CR LF, "line2" and one zero byte; the
    // "x" lies outside the length.
    data.Set("\xEF\xBB\xBFline1\r\nline2\0x", 16);
    EXPECT_TRUE(data.SaveToFile(path));
    EXPECT_TRUE(s.LoadFromFile(path));
    EXPECT_EQ(s.Length(), 16u);
    EXPECT_EQ(std::memcmp(s.CStr(), data.CStr(), 16), 0);  // BOM and NUL kept
    std::remove(path);
    s.Set("keep");
    // A failed load also discards the earlier "keep".
    EXPECT_FALSE(s.LoadFromFile(path));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TString, NumberConversions) {
    EXPECT_EQ(StringDynA("  -42x").ToInt(), -42);
    EXPECT_EQ(StringDynA("abc").ToInt(), 0);
    EXPECT_EQ(StringDynA("17").ToUInt(), 17u);
    EXPECT_FLOAT_EQ(StringDynA("0.25").ToFloat(), 0.25f);
}

// Numbers beyond float's range become infinities of their sign instead of an
// undefined conversion; the rest reads as strtod reads it.
TEST(TString, FloatsBeyondTheirRangeAreInfinite) {
    // 321 digits overflow float without any exponent.
    const std::string hundredsOfDigits = "1" + std::string(320, '7');
    const struct {
        std::string text;
        float expected;
    } cases[] = {
        {"1e39", INFINITY},
        {"-1e39", -INFINITY},
        {hundredsOfDigits, INFINITY},
        {"-" + hundredsOfDigits, -INFINITY},
        {"1e-50", 0.0f},
        {"3.4e38", 3.4e38f},
        {"", 0.0f},
        {"inf", INFINITY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringDynA(c.text.c_str()).ToFloat(), c.expected) << c.text;
        char* end = nullptr;
        EXPECT_EQ(Orvel::ParseFloat(c.text.c_str(), &end), c.expected) << c.text;
        // The end pointer must reach the end of the text in every case, the overflowing ones
        // included.
        EXPECT_EQ(end, c.text.c_str() + c.text.size()) << c.text;
    }
    EXPECT_TRUE(std::isnan(StringDynA("nan").ToFloat()));
}

// The text search of the include and macro stages: the first place at or
// after `from`, or the size when there is none.
TEST(FindInText, FirstPlaceFromWhereTheSearchBegins) {
    // "#include" stands at 2 and 13 and a partial "#inc" at 24, so searching "#include" from 14
    // gives the size. An empty needle, a start at or past the end, or a needle longer than the
    // text give the size as well.
    const std::string s = "ab#include x #include y #inc";
    const std::vector<char> text(s.begin(), s.end());
    // clang-format off
    const struct {
        size_t from;
        const char* needle;
        size_t at;
    } cases[] = {
        {0, "#include", 2}, {2, "#include", 2}, {3, "#include", 13}, {14, "#include", s.size()},
        {0, "#inc", 2},     {24, "#inc", 24},   {25, "#inc", s.size()}, {0, "", s.size()},
        {0, "y #inc", 22},  {0, "#incx", s.size()}, {s.size(), "a", s.size()}, {100, "a", s.size()},
        {0, "ab#include x #include y #inc!", s.size()},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(Orvel::FindInText(text, c.from, c.needle, std::strlen(c.needle)), c.at)
            << c.needle << " from " << c.from;
    EXPECT_EQ(Orvel::FindInText(std::vector<char>(), 0, "a", 1), 0u);
}
