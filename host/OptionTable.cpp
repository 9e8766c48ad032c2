/*
 * Formats and checks shared by the option tables. Help rows put the label in a left column and
 * continue the text at column 31, and the match rules are listed compactly. RefuseValue words the
 * error for a refused value, and EndsAfterParse turns a parse result into a process exit code.
 */
#include "OptionTable.h"

#include "MatchRuleOptions.h"

namespace OptionTable {

namespace {

// --help's text column.
constexpr int kTextColumn = 31;
constexpr int kIndent = 2;
// Number rules listed on one line of --help; the switches share a line of their own.
constexpr int kRulesPerLine = 4;

// The lines of text after the first, each under the first.
void PrintLines(FILE* to, const char* text) {
    const char* line = text;
    // The loop runs at least once, so an empty text still prints its newline; a text ending in
    // '\n' leaves an empty rest that ends the loop with no blank line after it.
    for (bool first = true; *line || first; first = false) {
        const char* end = std::strchr(line, '\n');
        const int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
        std::fprintf(to, "%*s%.*s\n", first ? 0 : kTextColumn, "", length, line);
        if (!end) break;
        line = end + 1;
    }
}

}  // namespace

void PrintRow(FILE* to, const char* label, const char* help) {
    // The width is 31 - 2 - 1 = 28. A label up to 28 characters is padded so its text starts at
    // column 31; a longer label takes a line of its own, and the text starts at column 31 below
    // it.
    const int width = kTextColumn - kIndent - 1;
    if (static_cast<int>(std::strlen(label)) <= width)
        std::fprintf(to, "%*s%-*s ", kIndent, "", width, label);
    else
        std::fprintf(to, "%*s%s\n%*s", kIndent, "", label, kTextColumn, "");
    PrintLines(to, help);
}

void PrintRuleList(FILE* to) {
    int onLine = 0;
    bool switches = false;
    for (const MatchRuleOptions::Rule& r : MatchRuleOptions::kRules) {
        // A new line starts when the rules change between numbers and switches, or after four
        // number rules; switches all stay on one line.
        if (onLine > 0 && (r.flag != switches || (!r.flag && onLine == kRulesPerLine))) {
            std::fputc('\n', to);
            onLine = 0;
        }
        switches = r.flag;
        std::fprintf(to, "%*s%s %s", onLine == 0 ? kIndent : 2, "", r.option, r.valueName);
        ++onLine;
    }
    if (onLine > 0) std::fputc('\n', to);
}

void RefuseValue(Orvel::StringDynA& error, const char* name, const char* value, const char* words, int64_t lo,
                 int64_t hi) {
    Orvel::StringDynA what;
    what.Format(words, static_cast<long long>(lo), static_cast<long long>(hi));
    error.Format("%s: '%s' is not %s", name, value, what.CStr());
}

bool ScreenshotPaired(const Orvel::StringDynA& screenshotFile, int64_t frames, Orvel::StringDynA& error) {
    // This passes when both are given or neither is: an empty file with 0 frames, or a file with
    // nonzero frames.
    if (screenshotFile.IsEmpty() == (frames == 0)) return true;
    error.Set(frames ? "--frames needs --screenshot" : "--screenshot needs --frames");
    return false;
}

bool EndsAfterParse(Result result, const Orvel::StringDynA& error, const char* helpCommand, int doneCode, int usageCode,
                    int& exitCode) {
    // Run means carry on, and Done exits with doneCode and no message; only UsageError prints the
    // error and the hint to use --help.
    switch (result) {
        case Result::Run: return false;
        case Result::Done: exitCode = doneCode; return true;
        case Result::UsageError: break;
    }
    std::fprintf(stderr, "detonaut: %s\n", error.CStr());
    std::fprintf(stderr, "Try 'detonaut %s --help'.\n", helpCommand);
    exitCode = usageCode;
    return true;
}

}  // namespace OptionTable
