// The compiled atlas file without GL: writing, reading back, and refusing
// damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/CompiledAtlasFile.h"
#include "engine/render/PngCodec.h"

namespace {

using namespace Orvel;

// Shared fixture: a 16 by 8 RGBA picture, two records and the file written from them. Each test
// either rereads `file` or damages its own copy of it, so no test changes what another one sees.
struct Sample {
    std::vector<uint8_t> rgba;
    std::vector<CompiledAtlasRecord> records;
    std::vector<uint8_t> file;

    Sample() {
        rgba.resize(16 * 8 * 4);
        // Byte i holds (i * 7 + 3) truncated to 8 bits, so neighbouring channels differ and a
        // lost, shifted or reordered byte shows up as a mismatch in the round trip.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 + 3);
        CompiledAtlasRecord a;
        a.u = 0.125f;
        a.v = 0.25f;
        a.du = 0.5f;
        a.dv = 0.375f;
        a.x = 2;
        a.y = 2;
        a.width = 8;
        a.height = 3;
        a.flag = 1;
        a.pixelCount = 24;
        a.byteCount = 96;
        // `b` sets only its position, size and u. Every other field keeps whatever
        // `CompiledAtlasRecord` gives it by default, and the round trip must carry those values
        // through as well.
        CompiledAtlasRecord b;
        b.x = 12;
        b.y = 5;
        b.width = 4;
        b.height = 3;
        b.u = 0.75f;
        records = {a, b};
        // A failed write is reported here, and the tests using the fixture then fail on their own
        // checks of `file`.
        EXPECT_TRUE(WriteCompiledAtlas(rgba.data(), 16, 8, 5, records.data(), 2, file));
    }
    // The header starts 4 + 4 + 36 n bytes before the end.
    size_t HeaderOffset() const { return file.size() - 4 - (4 + 36 * records.size()); }
};

// Stores v little-endian at byte `at`, the way the damage cases rewrite header and record fields
// in place. There is no bounds check, so at + 1 must lie inside f.
void PutU16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
// Stores a 32-bit value low byte first, for the table length at the end of the file and for float
// fields.
void PutU32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

TEST(CompiledAtlasFile, RoundTripKeepsPictureAndTable) {
    Sample s;
    // Layout: the PNG, then version 1 and the count, the records, the length.
    EXPECT_EQ(s.file[s.HeaderOffset()], 1);
    // With two records the table is 4 + 36 * 2 = 76 bytes. The header therefore starts at size - 4
    // - 76; byte 0 there is the version's low byte and byte 2 the count's low byte.
    EXPECT_EQ(s.file[s.HeaderOffset() + 2], 2);
    // The trailing length covers the 4-byte header and both 36-byte records: 76, whose low byte is
    // checked here.
    EXPECT_EQ(s.file[s.file.size() - 4], 4 + 72);
    CompiledAtlasImage image;
    // The width and height come back from the embedded PNG alone, and the pixels must match the
    // written bytes exactly.
    ASSERT_TRUE(ReadCompiledAtlas(s.file.data(), s.file.size(), image));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_EQ(image.pixels, s.rgba);
    ASSERT_EQ(image.records.size(), 2u);
    const CompiledAtlasRecord& r = image.records[0];
    // The exact float comparisons hold only if the file keeps each float bit for bit. Every value
    // used is a sum of powers of two, so each is exactly representable.
    EXPECT_EQ(r.u, 0.125f);
    EXPECT_EQ(r.v, 0.25f);
    EXPECT_EQ(r.du, 0.5f);
    EXPECT_EQ(r.dv, 0.375f);
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.height, 3);
    EXPECT_EQ(r.flag, 1u);
    EXPECT_EQ(r.pixelCount, 24u);
    EXPECT_EQ(r.byteCount, 96u);
    EXPECT_EQ(image.records[1].x, 12);
    EXPECT_EQ(image.records[1].u, 0.75f);
}

TEST(CompiledAtlasFile, AnEmptyTableIsAValidFile) {
    Sample s;
    std::vector<uint8_t> file;
    // A null table with count 0 leaves only the header and the length after the PNG, and reading
    // that back must still succeed.
    ASSERT_TRUE(WriteCompiledAtlas(s.rgba.data(), 16, 8, 9, nullptr, 0, file));
    CompiledAtlasImage image;
    ASSERT_TRUE(ReadCompiledAtlas(file.data(), file.size(), image));
    EXPECT_TRUE(image.records.empty());
    EXPECT_EQ(image.pixels, s.rgba);
}

// Each case damages a fresh copy of the good file. The reader must fail and also leave `image`
// with no pixels and no records, so a caller never sees a half-filled result.
TEST(CompiledAtlasFile, DamagedFilesAreRefused) {
    Sample s;
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>& f, size_t header);
    };
    // Field offsets follow the layout: the 4-byte header, then 36 bytes per record. h + 4 + 16
    // lands in record 0 and h + 4 + 36 + 22 in record 1, and 9 exceeds the picture height of 8.
    // The 0x7FC00000 pattern is an IEEE quiet NaN. f[1] breaks the PNG signature, and f[21] lies
    // inside the PNG's first chunk.
    const Case cases[] = {
        {"version 2", [](std::vector<uint8_t>& f, size_t h) { PutU16(f, h, 2); }},
        {"version 0", [](std::vector<uint8_t>& f, size_t h) { PutU16(f, h, 0); }},
        {"count larger than the table", [](std::vector<uint8_t>& f, size_t h) { PutU16(f, h + 2, 3); }},
        {"count smaller than the table", [](std::vector<uint8_t>& f, size_t h) { PutU16(f, h + 2, 1); }},
        {"table length past the start of the file",
         [](std::vector<uint8_t>& f, size_t) { PutU32(f, f.size() - 4, uint32_t(f.size())); }},
        {"table length of 0xFFFFFFFF", [](std::vector<uint8_t>& f, size_t) { PutU32(f, f.size() - 4, 0xFFFFFFFFu); }},
        {"table length below its header", [](std::vector<uint8_t>& f, size_t) { PutU32(f, f.size() - 4, 3); }},
        {"record outside the picture", [](std::vector<uint8_t>& f, size_t h) { PutU16(f, h + 4 + 16, 13); }},
        {"record taller than the picture", [](std::vector<uint8_t>& f, size_t h) { PutU16(f, h + 4 + 36 + 22, 9); }},
        {"coordinate not a number", [](std::vector<uint8_t>& f, size_t h) { PutU32(f, h + 4 + 4, 0x7FC00000u); }},
        {"PNG damaged", [](std::vector<uint8_t>& f, size_t) { f[21] ^= 0xFF; }},
        {"no PNG at all", [](std::vector<uint8_t>& f, size_t) { f[1] = 'X'; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = s.file;
        // None of the damage changes the file's size, so the header offset computed from the
        // undamaged file still points at the header.
        c.damage(f, s.HeaderOffset());
        CompiledAtlasImage image;
        EXPECT_FALSE(ReadCompiledAtlas(f.data(), f.size(), image)) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_TRUE(image.records.empty()) << c.name;
    }
}

// Every proper prefix must be refused, from 0 bytes up to one byte short. Cutting the end removes
// the trailing length, so the reader cannot find the table.
TEST(CompiledAtlasFile, EveryTruncationIsRefused) {
    Sample s;
    for (size_t n = 0; n < s.file.size(); ++n) {
        CompiledAtlasImage image;
        EXPECT_FALSE(ReadCompiledAtlas(s.file.data(), n, image)) << n;
    }
    CompiledAtlasImage image;
    // A null buffer is refused even though its stated size is nonzero.
    EXPECT_FALSE(ReadCompiledAtlas(nullptr, 100, image));
}

// Encodes a 5 by 3 picture and decodes it with a width limit of 16, then checks the refusals.
TEST(PngCodec, RoundTripAndLimits) {
    std::vector<uint8_t> rgba(5 * 3 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 13);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngRgba(rgba.data(), 5, 3, 0, png));
    std::vector<uint8_t> back;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(DecodePngRgba(png.data(), png.size(), 16, back, w, h));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(back, rgba);
    // A picture wider than the caller allows is refused.
    EXPECT_FALSE(DecodePngRgba(png.data(), png.size(), 4, back, w, h));
    EXPECT_TRUE(back.empty());
    // A zero width is refused, and the output vector is left empty, not holding stale bytes.
    EXPECT_FALSE(EncodePngRgba(rgba.data(), 0, 3, 5, png));
    EXPECT_TRUE(png.empty());
}

}  // namespace
