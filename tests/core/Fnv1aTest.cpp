// FNV-1a: the published test vectors, values taken lowest byte first, and
// the program's own checksum start, which recorded replays depend on.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/Fnv1a.h"

namespace {

struct Vector {
    const char* text;
    uint64_t fnv64;
    uint32_t fnv32;
};

// From the FNV authors' test suite.
const Vector kVectors[] = {
    {"", 0xcbf29ce484222325ull, 0x811c9dc5u},
    {"a", 0xaf63dc4c8601ec8cull, 0xe40c292cu},
    {"foobar", 0x85944171f73967e8ull, 0xbf9cf968u},
    {"chongo was here!\n", 0x46810940eff5f915ull, 0xd49930d5u},
};

TEST(Fnv1a, GivesThePublishedVectors) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.text);
        const size_t n = std::strlen(v.text);
        EXPECT_EQ(Orvel::Fnv1a64(v.text, n), v.fnv64);
        EXPECT_EQ(Orvel::Fnv1a32(v.text, n), v.fnv32);
        // Going on from a part gives the hash of the whole.
        const size_t half = n / 2;
        EXPECT_EQ(Orvel::Fnv1a64(v.text + half, n - half, Orvel::Fnv1a64(v.text, half)), v.fnv64);
        EXPECT_EQ(Orvel::Fnv1a32(v.text + half, n - half, Orvel::Fnv1a32(v.text, half)), v.fnv32);
    }
}

TEST(Fnv1a, TakesValuesLowestByteFirst) {
    const uint64_t values[] = {0, 1, 0x0123456789abcdefull, ~0ull};
    for (uint64_t v : values) {
        SCOPED_TRACE(v);
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        EXPECT_EQ(Orvel::Fnv1a64Value(Orvel::kFnv64Basis, v), Orvel::Fnv1a64(bytes, 8));
        EXPECT_EQ(Orvel::Fnv1a32Value(Orvel::kFnv32Basis, v), Orvel::Fnv1a32(bytes, 8));
    }
}

TEST(Fnv1a, WordStepMixesTheWholeWordAtOnce) {
    // (h xor w) times the prime, modulo 2^64.
    EXPECT_EQ(Orvel::Fnv1a64Word(Orvel::kFnv64Basis, 'a'), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Orvel::Fnv1a64Word(0, 0xffffffffull), 0xffffffffull * Orvel::kFnv64Prime);
    uint64_t h = Orvel::kChecksumSeed ^ 5u;
    for (uint64_t w : {1ull, 2ull, 0xffffffffull}) h = Orvel::Fnv1a64Word(h, w);
    EXPECT_EQ(h, 0x235ef163b1c7eaceull);
}

TEST(Fnv1a, ChecksumsStartFromTheProgramsOwnSeed) {
    // Replays and state hashes recorded by earlier builds stay readable only
    // while these hold.
    EXPECT_EQ(Orvel::kChecksumSeed, 1469598103934665603ull);
    EXPECT_EQ(Orvel::Fnv1a64("abc", 3, Orvel::kChecksumSeed), 0xe16801510db89efdull);
    EXPECT_EQ(Orvel::Fnv1a64Value(Orvel::kChecksumSeed, 0x0123456789abcdefull), 0xe1b1f298cfb61863ull);
    // The leaderboards' check value begins with the name, then the score.
    EXPECT_EQ(Orvel::Fnv1a32Value(Orvel::Fnv1a32("Eve", 3), 100), 0x483f0521u);
}

}  // namespace
