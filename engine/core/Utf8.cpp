/*
 * Decodes UTF-8 strictly and measures text in characters. Utf8Decode checks one sequence fully,
 * and Utf8Next steps over a text with it. The cutting helpers use NextBoundary instead, which only
 * groups a byte with up to three following continuation bytes and validates nothing.
 */
#include "Utf8.h"

namespace Orvel {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Where the character starting at i ends.
uint32_t NextBoundary(const char* text, uint32_t length, uint32_t i) {
    uint32_t end = i + 1;
    // Stops after three continuation bytes or at the text's end, so a longer run splits into
    // pieces of at most four bytes.
    for (int extra = 0; extra < 3 && end < length && IsContinuation(text[end]); ++extra) ++end;
    return end;
}

}  // namespace

uint32_t Utf8Decode(const char* text, size_t length, uint32_t& code) {
    code = kUtf8NoChar;
    if (!text || length == 0) return 0;
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    uint32_t size = 0, value = 0, shortest = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2, value = lead & 0x1Fu, shortest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, value = lead & 0x0Fu, shortest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, value = lead & 0x07u, shortest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes given is no character.
    if (length < size) return 0;
    for (uint32_t i = 1; i < size; ++i) {
        if (!IsContinuation(text[i])) return 0;
        value = (value << 6) | (static_cast<uint8_t>(text[i]) & 0x3Fu);
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), surrogates (ED A0 80 gives 0xD800) and
    // values past U+10FFFF (F4 90 80 80 gives 0x110000).
    if (value < shortest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code = value;
    return size;
}

uint32_t Utf8Next(const char* text, size_t length, size_t& at) {
    uint32_t code = kUtf8NoChar;
    if (at >= length) return code;
    const uint32_t n = Utf8Decode(text + at, length - at, code);
    // A byte that starts no character is passed alone, so each continuation byte of a broken
    // sequence is met later as its own non-character.
    at += n ? n : 1;
    return code;
}

uint32_t Utf8BytesOfChars(const char* text, uint32_t length, uint32_t maxChars) {
    if (!text) return 0;
    uint32_t at = 0;
    for (uint32_t n = 0; n < maxChars && at < length; ++n) at = NextBoundary(text, length, at);
    return at;
}

uint32_t Utf8BytesWithin(const char* text, uint32_t length, uint32_t maxBytes) {
    if (!text) return 0;
    uint32_t at = 0;
    while (at < length) {
        const uint32_t next = NextBoundary(text, length, at);
        // Example: for 61 C3 A9 with maxBytes 2, the boundaries are 1 then 3, so the result is 1
        // and the two-byte character is not split.
        if (next > maxBytes) break;
        at = next;
    }
    return at;
}

uint32_t Utf8CharCount(const char* text, uint32_t length) {
    if (!text) return 0;
    uint32_t n = 0;
    for (uint32_t at = 0; at < length; ++n) at = NextBoundary(text, length, at);
    return n;
}

}  // namespace Orvel
