/*
 * Implements the shared 32-bit generator and a separate float source. Seed fills the 624-word
 * table, Regenerate renews the whole table once its words are used up, and Next hands out words
 * tempered, from index 623 down to 0. Skip, SaveState and LoadState move or copy that position
 * exactly.
 */
#include "RandomGenerator.h"

#include <cstring>
#include <ctime>

#include "Fnv1a.h"

namespace Orvel {

void RandomGenerator::Seed(uint32_t s) {
    // The forced low bit makes seeds 4 and 5 give the same sequence. The draw Next makes here is
    // not counted, so Seed(LastSeed()) repeats it.
    w[kWords - 1] = s | 1u;
    for (int k = kWords - 2; k >= 0; --k) w[k] = w[k + 1] * 69069u;
    w[kWords] = 0;
    remaining = 0;
    Next();
    lastSeed = s;
    draws = 0;
}

void RandomGenerator::Skip(uint64_t n) {
    draws += n;
    while (n > 0) {
        if (remaining == 0) Regenerate();
        // Skip uses whole runs of words: with 10 left, Skip(1000) takes 10, then 624 after a
        // refresh, then 366 after another, leaving 258.
        const uint64_t take = n < static_cast<uint64_t>(remaining) ? n : static_cast<uint64_t>(remaining);
        remaining -= static_cast<int>(take);
        n -= take;
    }
}

void RandomGenerator::Regenerate() {
    // w[624] stays 0, so the last word pairs with a zero word as the format expects.
    for (int k = 0; k < kWords; ++k) {
        uint32_t y = (w[k] & 0x80000000u) | (w[k + 1] & 0x7fffffffu);
        w[k] = w[(k + 397) % kWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    }
    remaining = kWords;
}

uint32_t RandomGenerator::Next() {
    if (remaining == 0) Regenerate();
    --remaining;
    ++draws;
    uint32_t y = w[remaining];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

uint64_t RandomGenerator::StateHash() const {
    // remaining enters the hash, so the same table at different positions gives different values.
    uint64_t h = kChecksumSeed ^ static_cast<uint64_t>(remaining);
    for (int k = 0; k < kWords; ++k) h = Fnv1a64Word(h, w[k]);
    return h;
}

void RandomGenerator::SaveState(State& out) const {
    std::memcpy(out.words, w, sizeof out.words);
    out.remaining = remaining;
    out.lastSeed = lastSeed;
    out.draws = draws;
}

bool RandomGenerator::LoadState(const State& in) {
    if (in.remaining < 0 || in.remaining > kWords) return false;
    std::memcpy(w, in.words, sizeof in.words);
    // State holds no w[624], so it is reset to the 0 that Regenerate expects.
    w[kWords] = 0;
    remaining = in.remaining;
    lastSeed = in.lastSeed;
    draws = in.draws;
    return true;
}

RandomGenerator& RandomGenerator::Instance() {
    static RandomGenerator instance;
    return instance;
}

void RandomFloat::Seed(uint32_t v) { state = v != 0 ? v : (static_cast<uint32_t>(std::time(nullptr)) | 1u); }

float RandomFloat::Next() {
    state *= 16807u;
    // The top 23 state bits become the mantissa of a float in [1, 2): all-zero bits give 1.0, and
    // so 0.0.
    uint32_t bits = (state >> 9) | 0x3F800000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

float RandomFloat::NextSigned() {
    state *= 16807u;
    // The exponent of 2.0 gives [2, 4); all-zero bits give 2.0 - 3.0 = -1.0.
    uint32_t bits = (state >> 9) | 0x40000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 3.0f;
}

RandomFloat& RandomFloat::Instance() {
    static RandomFloat instance;
    return instance;
}

}  // namespace Orvel
