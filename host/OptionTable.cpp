#include "OptionTable.h"

namespace OptionTable {

namespace {

// --help's text column.
constexpr int kTextColumn = 31;
constexpr int kIndent = 2;

// The lines of text after the first, each under the first.
void PrintLines(FILE* to, const char* text) {
    const char* line = text;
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
    const int width = kTextColumn - kIndent - 1;
    if (static_cast<int>(std::strlen(label)) <= width)
        std::fprintf(to, "%*s%-*s ", kIndent, "", width, label);
    else
        std::fprintf(to, "%*s%s\n%*s", kIndent, "", label, kTextColumn, "");
    PrintLines(to, help);
}

void RefuseValue(Orvel::StringDynA& error, const char* name, const char* value, const char* words, int64_t lo,
                 int64_t hi) {
    Orvel::StringDynA what;
    what.Format(words, static_cast<long long>(lo), static_cast<long long>(hi));
    error.Format("%s: '%s' is not %s", name, value, what.CStr());
}

}  // namespace OptionTable
