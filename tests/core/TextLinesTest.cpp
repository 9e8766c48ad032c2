// Reading line-based text: the lines with their numbers and line ends, and a
// line split into fields at blanks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/TextLines.h"

namespace {

// Copies by length, so zero bytes inside a field are kept.
std::string Str(const Orvel::TextField& f) { return std::string(f.text, f.length); }

struct LinesCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
    // The bytes of each line before its LF, counting a CR that the line text drops: "a b\r\n"
    // gives 4 for "a b".
    std::vector<size_t> rawLengths;
};

TEST(TextLines, ReadsEachLineWithoutItsEnd) {
    const LinesCase cases[] = {
        {"empty text", "", {}, {}},
        {"one line without an end", "abc", {"abc"}, {3}},
        {"a final line end adds no line", "abc\n", {"abc"}, {3}},
        {"empty lines count", "\n\nx\n", {"", "", "x"}, {0, 0, 1}},
        {"CR LF: the CR goes, but counts in the raw length", "a b\r\nc\r\n", {"a b", "c"}, {4, 2}},
        {"a lone CR inside a line stays", "a\rb\n", {"a\rb"}, {3}},
        {"only the last CR goes", "a\r\r\n", {"a\r"}, {3}},
        {"a CR without a line end at the text's end", "a\r", {"a"}, {2}},
        {"zero bytes are part of a line", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}, {3, 1}},
    };
    // For every case, Number starts at 0 and equals the lines read so far. After the last line,
    // Position sits at the text's end and Next keeps failing without changing Number.
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        Orvel::TextLines lines(c.text.data(), c.text.size());
        EXPECT_EQ(lines.Number(), 0u);
        std::vector<std::string> got;
        std::vector<size_t> raw;
        Orvel::TextField line;
        while (lines.Next(line)) {
            got.push_back(Str(line));
            raw.push_back(lines.RawLength());
            EXPECT_EQ(lines.Number(), got.size());
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(raw, c.rawLengths);
        EXPECT_EQ(lines.Position(), c.text.data() + c.text.size());
        EXPECT_FALSE(lines.Next(line));
        EXPECT_EQ(lines.Number(), c.lines.size());
    }
}

TEST(TextLines, PositionIsWhereTheNextLineBegins) {
    const std::string text = "head\nrest 1\nrest 2\n";
    Orvel::TextLines lines(text.data(), text.size());
    Orvel::TextField line;
    ASSERT_TRUE(lines.Next(line));
    // Position points into the caller's buffer, here just past "head\n"; reading it as a C string
    // runs to the std::string's terminator.
    EXPECT_EQ(std::string(lines.Position()), "rest 1\nrest 2\n");
}

struct SplitCase {
    const char* line;
    int max;
    // What SplitFields returns: the fields found, counting at most one past max to signal too
    // many; the test reads only the first max of them.
    int count;
    std::vector<std::string> fields;
};

TEST(TextLines, SplitsAtBlanksAndTellsTooMany) {
    const SplitCase cases[] = {
        {"", 4, 0, {}},
        {" \t ", 4, 0, {}},
        {"a", 4, 1, {"a"}},
        {"  frame 12\t0x1f  1 ", 4, 4, {"frame", "12", "0x1f", "1"}},
        // One more than max is counted, and no further.
        {"a b c d e f", 4, 5, {"a", "b", "c", "d"}},
        {"a b c", 2, 3, {"a", "b"}},
        // Only spaces and tabs separate.
        {"a\rb\vc", 4, 1, {"a\rb\vc"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Eight slots, more than any max used here.
        Orvel::TextField fields[8];
        const std::string text = c.line;
        const int count = Orvel::SplitFields(Orvel::TextField{text.data(), text.size()}, fields, c.max);
        EXPECT_EQ(count, c.count);
        std::vector<std::string> got;
        for (int i = 0; i < count && i < c.max; ++i) got.push_back(Str(fields[i]));
        EXPECT_EQ(got, c.fields);
    }
}

// Equals needs both the length and every byte to match; an empty or default field equals "", and
// no field equals null.
TEST(TextLines, FieldEqualsAWholeWordOnly) {
    const char* text = "inputs";
    EXPECT_TRUE((Orvel::TextField{text, 6}.Equals("inputs")));
    EXPECT_FALSE((Orvel::TextField{text, 5}.Equals("inputs")));
    EXPECT_FALSE((Orvel::TextField{text, 6}.Equals("input")));
    EXPECT_TRUE((Orvel::TextField{text, 0}.Equals("")));
    EXPECT_TRUE((Orvel::TextField{}.Equals("")));
    EXPECT_FALSE((Orvel::TextField{text, 6}.Equals(nullptr)));
}

}  // namespace
