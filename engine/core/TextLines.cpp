/*
 * Splits a text into lines and a line into blank-separated fields without copying. TextLines
 * advances a cursor over the text, and SplitFields cuts one returned TextField into pieces that
 * point into the same text.
 */
#include "TextLines.h"

#include <cstring>

namespace Orvel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool TextField::Equals(const char* word) const {
    // A null word never matches; memcmp runs only on equal lengths and not at all for an empty
    // field, whose text may be null.
    return word && std::strlen(word) == length && (length == 0 || std::memcmp(text, word, length) == 0);
}

bool TextLines::Next(TextField& line) {
    if (pos >= end) return false;
    const char* nl = static_cast<const char*>(std::memchr(pos, '\n', static_cast<size_t>(end - pos)));
    line.text = pos;
    rawLength = nl ? static_cast<size_t>(nl - pos) : static_cast<size_t>(end - pos);
    line.length = rawLength;
    pos = nl ? nl + 1 : end;
    // Only one "\r" right before the line end is dropped; rawLength keeps it.
    if (line.length > 0 && line.text[line.length - 1] == '\r') --line.length;
    ++number;
    return true;
}

int SplitFields(const TextField& line, TextField* fields, int max) {
    int count = 0;
    size_t i = 0;
    const size_t n = line.length;
    while (i < n) {
        while (i < n && IsBlank(line.text[i])) ++i;
        if (i >= n) break;
        const size_t start = i;
        while (i < n && !IsBlank(line.text[i])) ++i;
        if (count < max) fields[count] = TextField{line.text + start, i - start};
        // Counting stops at max + 1. Example: "a b c" with max 2 fills a and b and returns 3.
        if (++count > max) break;
    }
    return count;
}

}  // namespace Orvel
