#pragma once
// A font file's face in FreeType at one pixel size: renders the coverage of a
// character's glyph and gives the kerning of two glyphs. The face reads from
// a copy of the file's bytes and holds a user of the process's FreeType
// library while it is open.
#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace Orvel {

// Coverage of one glyph as FreeType rendered it: one byte a pixel, rows top
// first; position and advance in render pixels.
struct GlyphCoverage {
    std::vector<uint8_t> bytes;
    uint32_t width = 0, rows = 0;
    int bitmapLeft = 0, bitmapTop = 0;
    float advance = 0.0f;
    uint32_t glyphIndex = 0;
};

class GlyphRasterizer {
public:
    GlyphRasterizer() = default;
    ~GlyphRasterizer() { Close(); }
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    // Opens the face from a copy of the bytes with glyphs of renderSize
    // pixels; false, and closed, when FreeType cannot read the file or take
    // the size.
    bool Open(const uint8_t* data, size_t length, int renderSize);
    // Closes the face and gives the library's user back.
    void Close();
    bool IsOpen() const { return face != nullptr; }
    // The bytes the face was opened from (empty when closed).
    const std::vector<uint8_t>& FileBytes() const { return fileBytes; }

    // Renders the character's glyph (emboldened with `bold`). False, with an
    // empty coverage, when the face has no glyph for it; true with only the
    // glyph index (no picture, no advance) when the glyph cannot be rendered
    // or its picture is damaged.
    bool Render(uint32_t charCode, bool bold, GlyphCoverage& out) const;

    // FreeType's kerning of two characters in 26.6 render pixels (0 without).
    int32_t KerningOf(uint32_t leftChar, uint32_t rightChar) const;
    // The same for two glyphs already looked up (0 when either index is 0);
    // pairs of ASCII characters are remembered.
    int32_t PairKerning(uint32_t leftChar, uint32_t leftIndex, uint32_t rightChar, uint32_t rightIndex);

private:
    FT_Face face = nullptr;
    std::vector<uint8_t> fileBytes;
    bool holdsLibrary = false;
    bool hasKerning = false;
    int renderSize = 0;
    std::vector<int32_t> asciiKerning;  // 96 x 96, unknown until asked
};

}  // namespace Orvel
