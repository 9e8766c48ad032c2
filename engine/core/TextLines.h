#pragma once
// Reading the program's line-based text formats (scripted inputs, replays):
// a text line by line with the lines' numbers, and a line split into fields
// at blanks. Nothing is copied: the pieces point into the text.
#include <cstddef>
#include <cstdint>

namespace Orvel {

// A piece of a text, not terminated.
struct TextField {
    const char* text = nullptr;
    size_t length = 0;

    bool Equals(const char* word) const;
};

class TextLines {
public:
    TextLines(const char* text, size_t length) : end(text + length), pos(text) {}

    // The next line without its "\n" and a "\r" before that; false at the end
    // of the text. A text that ends in "\n" has no empty line after it.
    bool Next(TextField& line);
    // Where the next line begins.
    const char* Position() const { return pos; }
    // The number of the line last read, from 1 (0 before the first).
    uint32_t Number() const { return number; }
    // The bytes of the line last read as it stands, its "\r" included.
    size_t RawLength() const { return rawLength; }

private:
    const char* end;
    const char* pos;
    uint32_t number = 0;
    size_t rawLength = 0;
};

// Splits a line at blanks (spaces and tabs) into at most max fields. Returns
// the number of fields, counting up to max + 1 so that "too many" can be told
// apart from "just enough".
int SplitFields(const TextField& line, TextField* fields, int max);

}  // namespace Orvel
