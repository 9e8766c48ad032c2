// 8-bit PCX pictures with a 256-colour palette at the end of the file.
#include <cstring>

#include "Image.h"

namespace GAME {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteSize = 768;

uint32_t Read16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

}  // namespace

bool DecodePcx(const uint8_t* data, size_t size, RgbaImage& out) {
    out = RgbaImage();
    // The palette must lie wholly after the header, so a short file can never
    // make us read before its start.
    if (!data || size <= kHeaderSize || size < kHeaderSize + kPaletteSize) return false;
    if (data[0] != 10 || data[1] > 5 || data[3] != 8) return false;
    const bool runLength = data[2] != 0;
    const uint32_t xmin = Read16(data + 4), ymin = Read16(data + 6);
    const uint32_t xmax = Read16(data + 8), ymax = Read16(data + 10);
    if (xmax < xmin || ymax < ymin) return false;
    const uint32_t width = xmax - xmin + 1, height = ymax - ymin + 1;
    const uint32_t bytesPerLine = Read16(data + 66);
    // Each row must hold at least the pixels we take from it.
    if (bytesPerLine < width) return false;
    if (width > kMaxImageSide || height > kMaxImageSide || static_cast<uint64_t>(width) * height > kMaxImagePixels)
        return false;

    const uint8_t* palette = data + size - kPaletteSize;
    const uint8_t* src = data + kHeaderSize;
    const uint8_t* srcEnd = palette;  // pixel data never runs into the palette

    // Refuse data too short for the picture before allocating it: raw rows
    // take a byte per pixel, and two coded bytes give at most 63 pixels.
    const uint64_t needed = static_cast<uint64_t>(bytesPerLine) * height;
    const uint64_t available = static_cast<uint64_t>(srcEnd - src);
    if (!runLength && needed > available) return false;
    if (runLength && needed > available * 32) return false;

    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> row(bytesPerLine);
    // A run may carry on from the end of one row into the next.
    uint32_t runLeft = 0;
    uint8_t runValue = 0;
    for (uint32_t y = 0; y < height; ++y) {
        if (!runLength) {
            std::memcpy(row.data(), src, bytesPerLine);
            src += bytesPerLine;
        } else {
            uint32_t x = 0;
            while (x < bytesPerLine) {
                if (runLeft > 0) {
                    uint32_t n = bytesPerLine - x < runLeft ? bytesPerLine - x : runLeft;
                    std::memset(row.data() + x, runValue, n);
                    x += n;
                    runLeft -= n;
                    continue;
                }
                if (src >= srcEnd) return false;  // data ends before the picture does
                uint8_t c = *src++;
                if (c < 192) {
                    row[x++] = c;
                } else {
                    if (src >= srcEnd) return false;
                    runValue = *src++;
                    runLeft = c - 192u;
                }
            }
        }
        uint8_t* dst = pixels.data() + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* rgb = palette + row[x] * 3u;
            dst[0] = rgb[0];
            dst[1] = rgb[1];
            dst[2] = rgb[2];
            dst[3] = 255;
            dst += 4;
        }
    }
    out.width = width;
    out.height = height;
    out.pixels.swap(pixels);
    return true;
}

}  // namespace GAME
