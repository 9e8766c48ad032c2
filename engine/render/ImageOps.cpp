/*
 * Byte-level helpers over packed RGBA rows of four bytes per pixel. None of them checks bounds, so
 * every buffer and position must already fit the image.
 */
#include "ImageOps.h"

#include <cstring>

namespace Orvel {

void PremultiplyAlpha(uint8_t* rgba, size_t pixelCount) {
    if (!rgba) return;
    for (size_t i = 0; i < pixelCount; ++i, rgba += 4) {
        const uint32_t a = rgba[3];
        if (a == 255) continue;
        if (a == 0) {
            rgba[0] = rgba[1] = rgba[2] = 0;
            continue;
        }
        // Multiplying by a + 1 and shifting right by 8 stands in for dividing by 255. For example,
        // c = 255 and a = 128 gives 255 * 129 >> 8 = 128.
        rgba[0] = static_cast<uint8_t>((rgba[0] * (a + 1)) >> 8);
        rgba[1] = static_cast<uint8_t>((rgba[1] * (a + 1)) >> 8);
        rgba[2] = static_cast<uint8_t>((rgba[2] * (a + 1)) >> 8);
    }
}

void BlitPicture(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    // Source rows are packed at w * 4 bytes apart, while destination rows are dstWidth * 4 bytes
    // apart.
    for (uint32_t row = 0; row < h; ++row)
        std::memcpy(dst + (static_cast<size_t>(y + row) * dstWidth + x) * 4, src + row * rowBytes, rowBytes);
}

void ExtrudePicture(uint8_t* image, uint32_t imageWidth, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                    uint32_t border) {
    if (border == 0 || w == 0 || h == 0) return;
    // Every border pixel takes the picture pixel nearest to it, which is what
    // growing the picture outwards one pixel at a time produces.
    auto pixel = [&](uint32_t px, uint32_t py) -> uint8_t* {
        return image + (static_cast<size_t>(py) * imageWidth + px) * 4;
    };
    // These are unsigned, so x and y must each be at least border or the subtraction wraps.
    const uint32_t left = x - border, top = y - border;
    const uint32_t right = x + w + border, bottom = y + h + border;
    for (uint32_t py = top; py < bottom; ++py) {
        // Rows above the picture take its first row, and rows below take its last row.
        const uint32_t sy = py < y ? y : (py >= y + h ? y + h - 1 : py);
        const bool insideRow = py >= y && py < y + h;
        for (uint32_t px = left; px < right; ++px) {
            if (insideRow && px >= x && px < x + w) {
                // Jumping to the last picture column means the loop's ++px lands just past the
                // picture.
                px = x + w - 1;  // skip the picture itself
                continue;
            }
            // With x = 4, w = 3 and border 2, columns 2 and 3 copy column 4, and columns 7 and 8
            // copy column 6. Clamping both axes fills each corner from the corner pixel.
            const uint32_t sx = px < x ? x : (px >= x + w ? x + w - 1 : px);
            std::memcpy(pixel(px, py), pixel(sx, sy), 4);
        }
    }
}

}  // namespace Orvel
