#include "Utf8.h"

namespace Orvel {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Where the character starting at i ends.
uint32_t NextBoundary(const char* text, uint32_t length, uint32_t i) {
    uint32_t end = i + 1;
    for (int extra = 0; extra < 3 && end < length && IsContinuation(text[end]); ++extra) ++end;
    return end;
}

}  // namespace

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
