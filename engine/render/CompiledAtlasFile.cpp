/*
 * Reads and writes a compiled atlas: PNG bytes followed by a table, all integers little-endian.
 * The table holds a 16-bit version, a 16-bit record count, then count records of
 * kCompiledAtlasRecordSize bytes. A 32-bit trailer after the records gives the table length (4
 * plus the records' bytes). The reader finds the table from the end of the data, so everything
 * before it is the PNG. WriteCompiledAtlas produces the same layout by appending the table to the
 * encoded PNG.
 */
#include "CompiledAtlasFile.h"

#include <cmath>
#include <cstring>

#include "AtlasPacker.h"
#include "PngCodec.h"

namespace Orvel {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// Reinterprets the stored bits as a float, so NaN and infinity come through unchanged and are left
// for the parser to check.
float F32(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

}  // namespace

bool ParseCompiledAtlasTable(const uint8_t* data, size_t size, std::vector<CompiledAtlasRecord>& records,
                             size_t& pngSize) {
    records.clear();
    pngSize = 0;
    // Eight bytes are the smallest file: the trailer and an empty table's header.
    if (!data || size < 8) return false;
    const uint32_t tableLength = U32(data + size - 4);
    // The table holds at least its own header and lies wholly before the trailer.
    if (tableLength < 4 || tableLength > size - 4) return false;
    // Example: 100 bytes with a table length of 40 put the header at 56 and the first record at
    // 60; the 56 bytes before them are the PNG.
    const size_t headerOffset = size - 4 - tableLength;
    const uint16_t version = U16(data + headerOffset);
    const uint16_t count = U16(data + headerOffset + 2);
    if (version != kCompiledAtlasVersion) return false;
    // The length must match the count exactly; the 64-bit product cannot wrap.
    if (tableLength != 4 + kCompiledAtlasRecordSize * static_cast<uint64_t>(count)) return false;
    records.resize(count);
    const uint8_t* p = data + size - tableLength;
    for (uint32_t i = 0; i < count; ++i, p += kCompiledAtlasRecordSize) {
        CompiledAtlasRecord& r = records[i];
        r.u = F32(p);
        r.v = F32(p + 4);
        r.du = F32(p + 8);
        r.dv = F32(p + 12);
        // The fields take 36 bytes from each record's start: four floats, then four 16-bit values,
        // then three 32-bit values.
        r.x = U16(p + 16);
        r.y = U16(p + 18);
        r.width = U16(p + 20);
        r.height = U16(p + 22);
        r.flag = U32(p + 24);
        r.pixelCount = U32(p + 28);
        r.byteCount = U32(p + 32);
        // Non-finite texture coordinates reject the file, with records left empty.
        if (!std::isfinite(r.u) || !std::isfinite(r.v) || !std::isfinite(r.du) || !std::isfinite(r.dv)) {
            records.clear();
            return false;
        }
    }
    pngSize = headerOffset;
    return true;
}

bool ReadCompiledAtlas(const uint8_t* data, size_t size, CompiledAtlasImage& out) {
    out = CompiledAtlasImage();
    size_t pngSize = 0;
    if (!ParseCompiledAtlasTable(data, size, out.records, pngSize)) return false;
    // The decoded image is limited to kMaxAtlasSide a side.
    if (!DecodePngRgba(data, pngSize, kMaxAtlasSide, out.pixels, out.width, out.height)) {
        out = CompiledAtlasImage();
        return false;
    }
    for (const CompiledAtlasRecord& r : out.records) {
        // Every record's pixel rectangle must lie inside the decoded image. The sum is taken in 32
        // bits so that a 16-bit position plus width cannot wrap.
        if (static_cast<uint32_t>(r.x) + r.width > out.width || static_cast<uint32_t>(r.y) + r.height > out.height) {
            out = CompiledAtlasImage();
            return false;
        }
    }
    return true;
}

bool WriteCompiledAtlas(const uint8_t* rgba, uint32_t width, uint32_t height, int deflateLevel,
                        const CompiledAtlasRecord* records, uint32_t count, std::vector<uint8_t>& out) {
    out.clear();
    // The count is stored in 16 bits.
    if (count > 0xFFFF || (count > 0 && !records)) return false;
    if (!EncodePngRgba(rgba, width, height, deflateLevel, out)) return false;
    PutU16(out, kCompiledAtlasVersion);
    PutU16(out, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const CompiledAtlasRecord& r = records[i];
        PutF32(out, r.u);
        PutF32(out, r.v);
        PutF32(out, r.du);
        PutF32(out, r.dv);
        PutU16(out, r.x);
        PutU16(out, r.y);
        PutU16(out, r.width);
        PutU16(out, r.height);
        PutU32(out, r.flag);
        PutU32(out, r.pixelCount);
        PutU32(out, r.byteCount);
    }
    // The trailer is the same length the parser checks against the count.
    PutU32(out, 4 + kCompiledAtlasRecordSize * count);
    return true;
}

}  // namespace Orvel
