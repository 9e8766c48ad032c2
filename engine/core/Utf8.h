#pragma once
// UTF-8 text: decoding characters, and cutting text without splitting one.
#include <cstddef>
#include <cstdint>

namespace Orvel {

// Decoding is strict: a character is the shortest form of a code point up to
// U+10FFFF that is not a surrogate (U+D800..U+DFFF). Anything else (a stray
// continuation byte, a lead byte 0xF8..0xFF, a sequence cut short or broken
// by a byte that does not continue it, an overlong form, a surrogate, a value
// above U+10FFFF) is no character.
constexpr uint32_t kUtf8NoChar = 0xFFFFFFFFu;

// The character at the start of text (at most length bytes): the bytes it
// takes, with its code point in code; 0 (code kUtf8NoChar) when the bytes
// there are no character or length is 0.
uint32_t Utf8Decode(const char* text, size_t length, uint32_t& code);

// The character at text[at], moving at past it: its code point, or
// kUtf8NoChar for a byte that starts no character, which is passed over alone.
// at < length.
uint32_t Utf8Next(const char* text, size_t length, size_t& at);

// Cutting: a character is a byte together with the continuation bytes
// (10xxxxxx) that follow it, at most three (so stray continuation bytes where
// a character should start make one of their own). Every cut lands where a
// well-formed text has a character boundary, and a malformed one is still cut
// at a defined place.

// Bytes taken by the first maxChars characters of text (length bytes).
uint32_t Utf8BytesOfChars(const char* text, uint32_t length, uint32_t maxChars);

// The longest start of text (length bytes) of at most maxBytes bytes that
// ends at a character boundary.
uint32_t Utf8BytesWithin(const char* text, uint32_t length, uint32_t maxBytes);

// Characters in text (length bytes).
uint32_t Utf8CharCount(const char* text, uint32_t length);

}  // namespace Orvel
