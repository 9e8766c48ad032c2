#pragma once
// 8-bit PCX pictures with a 256-colour palette, as the game reads them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FreeData {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

// Reduces the picture to at most 256 colours (median cut) and codes it:
// header, run-length rows of bytesPerLine bytes (width rounded up to even),
// the marker byte 12 and the palette.
std::vector<uint8_t> EncodePcx(const RgbImage& image, bool runLength = true);

}  // namespace FreeData
