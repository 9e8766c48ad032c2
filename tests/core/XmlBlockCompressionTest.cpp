// Block compression: round trips over many sizes and kinds of data, blocks
// written by hand (stored, literals, overlapping references) and hostile
// blocks that must be refused without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/BlockCompression.h"
#include "engine/core/RandomGenerator.h"

using Orvel::CompressBlock;
using Orvel::DecompressBlock;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a block by hand: three zero header bytes, the 32-bit size in little-endian order, then
// the payload as given.
Bytes Block(uint32_t n, const Bytes& payload) {
    Bytes b;
    b.reserve(7 + payload.size());
    for (uint8_t h :
         {uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)})
        b.push_back(h);
    for (uint8_t p : payload) b.push_back(p);
    return b;
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

enum Kind { KindText, KindZeros, KindRandom, KindMixed, KindCount };

// Test data of one kind, seeded so each size gets a repeatable sequence. Text repeats a phrase at
// stretched indices, and mixed alternates every 300 bytes between phrase bytes and random values 0
// to 3.
Bytes Make(Kind kind, uint32_t n, uint32_t seed) {
    Orvel::RandomGenerator g(seed);
    Bytes b(n);
    const char* words = "<item value=\"bomb\"/><item value=\"flame\"/> the quick brown fox ";
    const size_t wl = std::char_traits<char>::length(words);
    for (uint32_t i = 0; i < n; ++i) {
        switch (kind) {
            case KindText: b[i] = static_cast<uint8_t>(words[(i * 7 / 5) % wl]); break;
            case KindZeros: b[i] = 0; break;
            case KindRandom: b[i] = static_cast<uint8_t>(g.Next()); break;
            default: b[i] = (i / 300) % 2 ? static_cast<uint8_t>(g.Next() & 3) : static_cast<uint8_t>(words[i % wl]);
        }
    }
    return b;
}

TEST(XmlBlockCompression, RoundTripsAllSizesAndKinds) {
    // Every size up to 300 is tested, then every 97th from 301; that series stops at 4957, so 5000
    // is added.
    std::vector<uint32_t> sizes;
    for (uint32_t n = 0; n <= 300; ++n) sizes.push_back(n);
    for (uint32_t n = 301; n <= 5000; n += 97) sizes.push_back(n);
    sizes.push_back(5000);
    for (int k = 0; k < KindCount; ++k) {
        for (uint32_t n : sizes) {
            const Bytes in = Make(static_cast<Kind>(k), n, n + 1);
            Bytes packed, out;
            CompressBlock(in.data(), n, packed);
            // Every block carries at least its 7-byte header, even for empty input.
            ASSERT_GE(packed.size(), 7u);
            // Never larger than storing the data as it is.
            EXPECT_LE(packed.size(), n + 7u) << k << " " << n;
            ASSERT_TRUE(DecompressBlock(packed.data(), packed.size(), out)) << k << " " << n;
            ASSERT_EQ(out, in) << k << " " << n;
        }
    }
}

TEST(XmlBlockCompression, RepetitiveDataShrinksAndNoiseIsStored) {
    struct Case {
        Kind kind;
        bool shrinks;
    } cases[] = {{KindZeros, true}, {KindText, true}, {KindRandom, false}};
    for (auto c : cases) {
        const Bytes in = Make(c.kind, 5000, 3);
        Bytes packed;
        CompressBlock(in.data(), 5000, packed);
        if (c.shrinks) {
            EXPECT_LT(packed.size(), 1000u) << c.kind;
        } else {
            // Incompressible input comes back as a stored block: the header and size followed by
            // the input unchanged.
            EXPECT_EQ(packed, Block(5000, in));
        }
    }
}

// These cases show that a payload at least as long as the size is taken as stored and cut to the
// size. A shorter payload is read as control bytes, literals and two-byte references. On failure
// the result holds what was decoded so far, and in every case the junk placed in it beforehand is
// gone.
TEST(XmlBlockCompression, HandWrittenBlocks) {
    struct Case {
        const char* what;
        Bytes block;
        bool ok;
        Bytes out;
    } cases[] = {
        {"payload as long as the size is stored", Block(10, Text("0123456789")), true, Text("0123456789")},
        {"longer payload: the first n bytes", Block(4, Text("abcdef")), true, Text("abcd")},
        {"empty", Block(0, {}), true, {}},
        {"literals", Block(4, {0x00, 'x', 'y'}), false, Text("xy")},
        {"overlapping reference repeats", Block(8, {0x04, 'a', 'b', (3 << 2) | 0, 2}), true, Text("abababab")},
        {"longest reference at distance 1", Block(67, {0x02, 'z', (63 << 2) | 0, 1}), true, Bytes(67, 'z')},
        {"reference cut at the size", Block(5, {0x02, 'q', (63 << 2), 1}), true, Text("qqqqq")},
        {"reference before the start", Block(5, {0x01, 0x00, 0x01}), false, {}},
        {"reference of distance 0", Block(5, {0x02, 'a', 0x00, 0x00}), false, Text("a")},
        {"reference reaching back too far", Block(9, {0x02, 'a', 0x03, 0xFF}), false, Text("a")},
        {"reference cut in half", Block(9, {0x02, 'a', 0x04}), false, Text("a")},
        {"input used up", Block(6, {0x00, 'a', 'b'}), false, Text("ab")},
        {"size beyond what the payload can give", Block(1000, {0x00, 'a'}), false, {}},
        {"size beyond the cap", Block(0xFFFFFFFFu, Bytes(64, 0xFF)), false, {}},
        {"header cut short", Bytes{0, 0, 0, 1, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        Bytes out = {'j', 'u', 'n', 'k'};
        EXPECT_EQ(DecompressBlock(c.block.data(), c.block.size(), out), c.ok) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// A payload written item by item: a literal byte, or a reference (length, distance).
struct Item {
    int literal;  // -1 for a reference
    uint32_t length, distance;
};

// Encodes items the way the hand-written blocks are read. A control byte comes before each group
// of eight items, and its bit i % 8 marks a reference. Each reference is two bytes, holding length
// minus 3 in the top six bits and a 10-bit distance.
Bytes Payload(const std::vector<Item>& items) {
    Bytes p;
    size_t control = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 8 == 0) {
            control = p.size();
            p.push_back(0);
        }
        const Item& it = items[i];
        if (it.literal >= 0) {
            p.push_back(static_cast<uint8_t>(it.literal));
        } else {
            p[control] = static_cast<uint8_t>(p[control] | (1u << (i % 8)));
            p.push_back(static_cast<uint8_t>(((it.length - 3) << 2) | (it.distance >> 8)));
            p.push_back(static_cast<uint8_t>(it.distance & 0xFF));
        }
    }
    return p;
}

// Four literals, fifteen 66-byte references and one of 29 at distance 1 produce "ABC" and 1020
// 'z's, 1023 bytes in all. The last reference, at distance 1023, the largest that ten bits hold,
// therefore reaches back to the first 'A'.
TEST(XmlBlockCompression, LongestDistance) {
    // "ABCz", runs of z up to 1023 bytes, then "ABC" again from 1023 bytes back.
    std::vector<Item> items = {{'A', 0, 0}, {'B', 0, 0}, {'C', 0, 0}, {'z', 0, 0}};
    for (int i = 0; i < 15; ++i) items.push_back({-1, 66, 1});
    items.push_back({-1, 29, 1});
    items.push_back({-1, 3, 1023});
    const Bytes block = Block(1026, Payload(items));
    Bytes expected = Text("ABC");
    expected.insert(expected.end(), 1020, 'z');
    expected.insert(expected.end(), {'A', 'B', 'C'});
    Bytes out;
    EXPECT_TRUE(DecompressBlock(block.data(), block.size(), out));
    EXPECT_EQ(out, expected);
}

TEST(XmlBlockCompression, CallerCapIsHonoured) {
    const Bytes in = Make(KindZeros, 4096, 1);
    Bytes packed, out;
    CompressBlock(in.data(), 4096, packed);
    // 4096 decoded bytes exceed a cap of 4095 and are refused; a cap equal to the size is
    // accepted.
    EXPECT_FALSE(DecompressBlock(packed.data(), packed.size(), out, 4095));
    EXPECT_TRUE(DecompressBlock(packed.data(), packed.size(), out, 4096));
    EXPECT_EQ(out, in);
}

}  // namespace
