#pragma once
// The compiled atlas file: the packed atlas as an 8-bit RGBA PNG, followed by
// a table of the pictures in it and the table's length. All numbers are
// little-endian:
//   PNG | u16 version (1) | u16 count n | n records of 36 bytes | u32 4 + 36 n
// A record: float u, v, du, dv; u16 x, y, width, height; u32 flag, pixel
// count, byte count. Reading needs no GL, so it can be fuzzed on its own.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

constexpr uint16_t kCompiledAtlasVersion = 1;
constexpr uint32_t kCompiledAtlasRecordSize = 36;

struct CompiledAtlasRecord {
    float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint32_t flag = 0;
    uint32_t pixelCount = 0;
    uint32_t byteCount = 0;
};

struct CompiledAtlasImage {
    std::vector<uint8_t> pixels;  // width * height RGBA
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<CompiledAtlasRecord> records;
};

// Reads only the table: on success `pngSize` is the length of the part before
// it (where the PNG lies). Refuses a file too short for its trailer, a length
// that does not fit the file or does not match the entry count, a version
// other than 1, and records with non-finite coordinates.
bool ParseCompiledAtlasTable(const uint8_t* data, size_t size, std::vector<CompiledAtlasRecord>& records,
                             size_t& pngSize);

// Reads the whole file: the table, then the PNG from the start of the file.
// Every record's rectangle must lie inside the picture, and the picture may
// not exceed the largest atlas. On failure `out` is empty.
bool ReadCompiledAtlas(const uint8_t* data, size_t size, CompiledAtlasImage& out);

// Writes the file for an RGBA atlas of width x height and its records.
bool WriteCompiledAtlas(const uint8_t* rgba, uint32_t width, uint32_t height, int deflateLevel,
                        const CompiledAtlasRecord* records, uint32_t count, std::vector<uint8_t>& out);

}  // namespace Orvel
