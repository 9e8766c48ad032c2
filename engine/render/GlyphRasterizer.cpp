/*
 * Wraps one FreeType face at a fixed pixel size. Open hands the font to FreeTypeLibrary::OpenFace,
 * sets the size and, for faces with kerning, prepares a cache for pairs of printable ASCII
 * characters. Close tears all of this down; it runs on every failed Open and from the destructor.
 * Render loads one glyph, emboldens it if asked, rasterises it and copies the bitmap into a packed
 * GlyphCoverage of one byte per pixel, refusing sizes and layouts it cannot read. KerningOf looks
 * the glyphs up itself, while PairKerning takes glyph indices the caller already holds and caches
 * ASCII pairs.
 */
#include "GlyphRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <climits>
#include <cmath>

#include "FreeTypeLibrary.h"

namespace Orvel {

namespace {

// Marks a pair that has not been looked up yet. PairKerning clamps every stored value to ±2^20, so
// no real kerning can ever equal this marker.
constexpr int32_t kKerningUnknown = INT32_MIN;

}  // namespace

bool GlyphRasterizer::Open(const uint8_t* data, size_t length, int size) {
    // Reopening first frees the previous face, its bytes and its hold on the library.
    Close();
    face = FreeTypeLibrary::OpenFace(data, length, fileBytes, holdsLibrary);
    if (!face) {
        // Close also undoes whatever OpenFace left in fileBytes and holdsLibrary.
        Close();
        return false;
    }
    renderSize = size;
    // Sizes below 1 are rejected before the cast, because a negative int would wrap to a huge
    // FT_UInt.
    if (renderSize < 1 ||
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(renderSize), static_cast<FT_UInt>(renderSize)) != 0) {
        Close();
        return false;
    }
    hasKerning = FT_HAS_KERNING(face);
    // Holds one entry per ordered pair of characters 32..127, so 96 * 96 = 9216 slots, all
    // starting as unknown.
    if (hasKerning) asciiKerning.assign(96 * 96, kKerningUnknown);
    return true;
}

void GlyphRasterizer::Close() {
    // The face is released first, because it reads from fileBytes and belongs to the library
    // released below.
    if (face) FT_Done_Face(face);
    face = nullptr;
    // Swapping with an empty vector gives the memory back, which clear alone would not do.
    std::vector<uint8_t>().swap(fileBytes);
    std::vector<int32_t>().swap(asciiKerning);
    hasKerning = false;
    if (holdsLibrary) FreeTypeLibrary::Release();
    holdsLibrary = false;
}

bool GlyphRasterizer::Render(uint32_t charCode, bool bold, GlyphCoverage& out) const {
    out = GlyphCoverage();
    if (!face) return false;
    // Index 0 is FreeType's missing glyph, and Render reports it as false.
    const FT_UInt index = FT_Get_Char_Index(face, charCode);
    if (index == 0) return false;
    out.glyphIndex = index;
    // Bitmap strikes are skipped so that the outline can be emboldened and scaled. A failed load
    // still returns true, with only the index set.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return true;
    FT_GlyphSlot slot = face->glyph;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    // A slot that already holds a bitmap needs no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return true;
    // The advance is in 26.6 fixed point, so 640 becomes 10 pixels.
    const float advance = static_cast<float>(slot->advance.x) / 64.0f;
    out.advance = std::isfinite(advance) ? std::max(-4096.0f, std::min(4096.0f, advance)) : 0.0f;
    const FT_Bitmap& bm = slot->bitmap;
    // A glyph image far beyond the size is damage, not a glyph.
    const uint32_t limit = static_cast<uint32_t>(renderSize) * 4 + 64;
    // At size 16 the limit is 16 * 4 + 64 = 128 pixels per side.
    if (bm.width == 0 || bm.rows == 0 || bm.width > limit || bm.rows > limit || !bm.buffer) return true;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return true;
    const int pitch = bm.pitch;
    const uint32_t rowBytes = static_cast<uint32_t>(pitch < 0 ? -pitch : pitch);
    // Each row must hold all its pixels: width bytes for grey, one bit per pixel for mono. A mono
    // glyph 10 pixels wide therefore needs 2 bytes per row.
    if (rowBytes < (bm.pixel_mode == FT_PIXEL_MODE_GRAY ? bm.width : (bm.width + 7) / 8)) return true;
    out.width = bm.width;
    out.rows = bm.rows;
    out.bitmapLeft = std::max(-4096, std::min(4096, static_cast<int>(slot->bitmap_left)));
    out.bitmapTop = std::max(-4096, std::min(4096, static_cast<int>(slot->bitmap_top)));
    out.bytes.resize(static_cast<size_t>(bm.width) * bm.rows);
    for (uint32_t y = 0; y < bm.rows; ++y) {
        // A negative pitch means the rows go bottom up from the buffer start.
        const uint8_t* row = pitch >= 0 ? bm.buffer + static_cast<size_t>(y) * rowBytes
                                        : bm.buffer + static_cast<size_t>(bm.rows - 1 - y) * rowBytes;
        // The output rows are packed, so any padding in the pitch is dropped.
        uint8_t* dst = &out.bytes[static_cast<size_t>(y) * bm.width];
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // Grey levels are stretched to 0..255. With 16 levels, a value of 7 becomes 7 * 255 /
            // 15 = 119; with 256 levels the bytes are copied unchanged.
            const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
            for (uint32_t x = 0; x < bm.width; ++x)
                dst[x] = levels == 255 ? row[x] : static_cast<uint8_t>(std::min(255, row[x] * 255 / levels));
        } else {
            // Mono bits are read most significant bit first, so x = 10 tests mask 0x20 in byte 1.
            for (uint32_t x = 0; x < bm.width; ++x) dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    return true;
}

int32_t GlyphRasterizer::KerningOf(uint32_t leftChar, uint32_t rightChar) const {
    if (!face || !hasKerning) return 0;
    // Unlike PairKerning, this neither caches nor clamps the result.
    const FT_UInt a = FT_Get_Char_Index(face, leftChar), b = FT_Get_Char_Index(face, rightChar);
    FT_Vector delta = {0, 0};
    if (!a || !b || FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return static_cast<int32_t>(delta.x);
}

int32_t GlyphRasterizer::PairKerning(uint32_t leftChar, uint32_t leftIndex, uint32_t rightChar, uint32_t rightIndex) {
    if (!hasKerning || !leftIndex || !rightIndex) return 0;
    int32_t* cached = nullptr;
    // Only pairs of printable ASCII characters are cached, and only when the face had kerning at
    // Open.
    if (leftChar >= 32 && leftChar < 128 && rightChar >= 32 && rightChar < 128 && !asciiKerning.empty()) {
        cached = &asciiKerning[(leftChar - 32) * 96 + (rightChar - 32)];
        if (*cached != kKerningUnknown) return *cached;
    }
    FT_Vector delta = {0, 0};
    int32_t value = 0;
    // A failed lookup returns 0, and that 0 is cached like any other value.
    if (FT_Get_Kerning(face, leftIndex, rightIndex, FT_KERNING_DEFAULT, &delta) == 0)
        value = static_cast<int32_t>(std::max<FT_Pos>(-(1 << 20), std::min<FT_Pos>(1 << 20, delta.x)));
    if (cached) *cached = value;
    return value;
}

}  // namespace Orvel
