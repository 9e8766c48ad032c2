#pragma once
// The glyphs of a font and the textures they live in: the 96 printable ASCII
// characters are rendered when the font loads, into one texture; any other
// character is rendered the first time it is asked for and kept in a second
// texture, which is built again (its images placed on a page of the atlas
// packer) once for all the characters that came new. The characters outside
// ASCII are forgotten together when the language changes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GlyphPainter.h"
#include "GlyphRasterizer.h"
#include "engine/core/Array.h"

namespace Orvel {

namespace RAL {
class TextureWrapper;
}

// One glyph: where it is in its texture and how it sits on the pen
// (nominal pixels, before the font's scale).
struct Glyph_TextGL {
    RAL::TextureWrapper* texture = nullptr;  // the texture it lives in; null: nothing to draw
    float texLeft = 0.0f, texTop = 0.0f, texRight = 0.0f, texBottom = 0.0f;
    float width = 0.0f, height = 0.0f, left = 0.0f, top = 0.0f, advance = 0.0f;
    uint32_t charCode = 0;
    uint32_t glyphIndex = 0;  // FreeType's; 0: the face has no glyph for the character
    // Glyphs outside ASCII keep their image (box plus 4 pixels of room on the
    // right and below) to rebuild the texture they share.
    std::vector<uint8_t> pixels;
    uint32_t boxWidth = 0, boxHeight = 0;
};

class GlyphCache {
public:
    // Limits that keep the glyph textures bounded.
    static constexpr uint32_t kMaxTextureSide = 1024;
    static constexpr uint32_t kMaxExtraHeight = 4096;
    static constexpr uint32_t kMaxExtraRecords = 65536;
    // Metrics of glyphs rendered at 1.5 times the size come out at the size.
    static constexpr float kMetricScale = 0.6666667f;

    // The face and the painting the glyphs are made with; both outlive the cache.
    GlyphCache(const GlyphRasterizer& rasterizer, const GlyphPainter& painter)
        : rasterizer(rasterizer), painter(painter) {}
    ~GlyphCache() { Release(); }
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // Renders the ASCII glyphs of a font of `size` nominal pixels (emboldened
    // with `bold`) and, with a started render layer, uploads their texture
    // (with mipmaps when asked for and the driver makes them). False when they
    // do not fit into the largest texture or the upload fails.
    bool Build(int size, bool bold, bool mipmaps);
    // Frees every glyph and both textures.
    void Release();

    const Glyph_TextGL& Ascii(uint32_t code) const { return asciiGlyphs[code < 32 || code > 127 ? 0 : code - 32]; }
    // The glyph of a character outside ASCII when it was rendered already.
    const Glyph_TextGL* Find(uint32_t code) const;
    // The glyph of a character outside ASCII, rendered now when it is new
    // (and then the extra texture is out of date).
    const Glyph_TextGL* Get(uint32_t code);
    // Renders every character of the text that has no glyph yet; true when one was added.
    bool AddMissing(const char* text, size_t length);
    // Renders the characters of the current language's texts and builds the extra texture.
    void AddLanguageTexts();
    // Forgets the glyphs outside ASCII (their texture stays until the next build).
    void ForgetExtra();
    bool ExtraOutOfDate() const { return extraDirty; }
    // Builds the extra texture from the kept images (only with a started render layer).
    void RebuildExtraTexture();

    uint32_t ExtraCount() const { return extraRecords; }
    RAL::TextureWrapper* AsciiTexture() const { return asciiTexture; }
    RAL::TextureWrapper* ExtraTexture() const { return extraTexture; }
    uint32_t AsciiTextureWidth() const { return asciiSize[0]; }
    uint32_t AsciiTextureHeight() const { return asciiSize[1]; }
    uint32_t ExtraTextureWidth() const { return extraSize[0]; }
    uint32_t ExtraTextureHeight() const { return extraSize[1]; }

private:
    using Bucket = Array<Glyph_TextGL*, DeletePolicy_Delete>;

    void SetMetrics(Glyph_TextGL& g, const GlyphCoverage& c) const;
    bool UploadTexture(RAL::TextureWrapper*& wrapper, const uint8_t* image, uint32_t width, uint32_t height);
    Glyph_TextGL* AddExtraGlyph(uint32_t code);
    // Places the extra glyph images in rows on a page; false when they do not fit.
    bool PlaceExtraGlyphs(uint32_t& width, uint32_t& height, std::vector<uint32_t>* positions) const;
    // Takes the newest images off until the rest fits.
    void TrimExtraGlyphs();

    const GlyphRasterizer& rasterizer;
    const GlyphPainter& painter;
    // What the glyphs are rendered as, fixed by Build.
    int size = 0;
    bool bold = false;
    bool mipmaps = true;

    Glyph_TextGL asciiGlyphs[96];
    RAL::TextureWrapper* asciiTexture = nullptr;
    RAL::TextureWrapper* extraTexture = nullptr;
    uint32_t asciiSize[2] = {0, 0};
    uint32_t extraSize[2] = {0, 0};
    std::unique_ptr<Bucket> extraGlyphs[256];
    // Extra glyphs with an image, in the order they were added (packing order).
    std::vector<Glyph_TextGL*> extraImages;
    uint32_t extraRecords = 0;
    bool extraDirty = false;
};

}  // namespace Orvel
