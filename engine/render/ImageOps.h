#pragma once
// Small operations on 8-bit RGBA pictures (rows top first, bytes R, G, B, A)
// shared by texture upload and atlas packing.
#include <cstddef>
#include <cstdint>

namespace Orvel {

// Largest picture side and pixel count any picture operation accepts: far above
// anything the game draws, small enough that damaged sizes cannot make us
// allocate gigabytes.
constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

inline bool PictureSizeAcceptable(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

inline bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The power of two at or above v (1 for 0); values above 2^31 give 2^31.
inline uint32_t PowerOfTwoAtOrAbove(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// The power of two at or below v (1 for 0).
inline uint32_t PowerOfTwoAtOrBelow(uint32_t v) {
    uint32_t p = 1;
    while ((p << 1) != 0 && (p << 1) <= v) p <<= 1;
    return p;
}

// Premultiplies colour by alpha in place: alpha 0 becomes all 0, partly
// transparent pixels get c * (alpha + 1) >> 8, opaque pixels stay.
void PremultiplyAlpha(uint8_t* rgba, size_t pixelCount);

// Copies a w x h picture into a larger image at (x, y); the caller has checked
// that it fits.
void BlitPicture(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y);

// Fills `border` pixels around the w x h picture at (x, y) with copies of its
// edge pixels (corners diagonally), so filtering at the edge never blends in a
// neighbour. The caller has checked that the border lies inside the image.
void ExtrudePicture(uint8_t* image, uint32_t imageWidth, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                    uint32_t border);

}  // namespace Orvel
