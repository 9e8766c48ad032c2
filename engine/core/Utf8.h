#pragma once
// Cutting UTF-8 text without splitting a character. A character is a byte
// together with the continuation bytes (10xxxxxx) that follow it, at most
// three (so stray continuation bytes where a character should start make one
// of their own). Every cut lands where a well-formed text has a character
// boundary, and a malformed one is still cut at a defined place.
#include <cstdint>

namespace Orvel {

// Bytes taken by the first maxChars characters of text (length bytes).
uint32_t Utf8BytesOfChars(const char* text, uint32_t length, uint32_t maxChars);

// The longest start of text (length bytes) of at most maxBytes bytes that
// ends at a character boundary.
uint32_t Utf8BytesWithin(const char* text, uint32_t length, uint32_t maxBytes);

// Characters in text (length bytes).
uint32_t Utf8CharCount(const char* text, uint32_t length);

}  // namespace Orvel
