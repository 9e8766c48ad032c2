#pragma once
// TrueType text. FreeType renders the glyphs at one and a half times the
// nominal size into textures (the 96 printable ASCII characters into one, the
// other characters of the current language's texts into a second one that
// grows when a new character is drawn); colour gradients, a drop shadow and
// premultiplied alpha are baked into the glyph images. Layout (scale,
// kerning, tabs, word wrap) happens when text is measured or drawn, and the
// glyph quads are drawn in batches. The font holds the options and puts the
// parts together: GlyphRasterizer (the FreeType face), GlyphPainter (the
// glyph images), GlyphCache (the glyphs and their textures, placed by the
// atlas packer), TextLayout and GlyphBatch.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GLObject.h"
#include "GlyphBatch.h"
#include "GlyphCache.h"
#include "GlyphPainter.h"
#include "GlyphRasterizer.h"
#include "RAL.h"
#include "TextLayout.h"

namespace Orvel {

class Font : public GLObject, public RAL_Batch {
public:
    static constexpr int kResourceKind = 4;
    // Limits that keep the glyph textures and a face from outside bounded.
    static constexpr uint32_t kMaxTextureSide = GlyphCache::kMaxTextureSide;
    static constexpr uint32_t kMaxExtraHeight = GlyphCache::kMaxExtraHeight;
    static constexpr uint32_t kMaxExtraRecords = GlyphCache::kMaxExtraRecords;
    static constexpr size_t kMaxFileSize = size_t(64) << 20;
    static constexpr int kMaxSize = 1000;
    static constexpr int kBatchGlyphs = GlyphBatch::kMaxGlyphs;
    static constexpr uint32_t kBatchVertices = GlyphBatch::kReservedVertices;
    // Metrics of glyphs rendered at 1.5 times the size come out at the size.
    static constexpr float kMetricScale = GlyphCache::kMetricScale;
    // The widest outline layer, in render pixels.
    static constexpr int kMaxOutlineShift = 16;

    using Vertices = GlyphBatch::Vertices;

    Font();
    ~Font() override;

    // scale, scale_y, kerning_scale, shadow_offset, shadow, color, bold,
    // premultiply, font_size, fixed_advance, tab_width, middle_color,
    // bottom_color, mipmaps.
    void SetOptions(const ResourceParameter* parameters, uint32_t count) override;
    bool LoadResource(const FileData& file) override;
    bool IsIntact() const override;
    bool IsCreated() const override { return loaded; }
    // Frees the glyphs outside ASCII and renders those of the current
    // language's texts again.
    void ReleaseLanguageParts() override;
    // Frees glyphs, textures and the face, and gives the FreeType library back.
    void ReleaseGL() override;

    // Opens the face from a copy of the bytes and renders the glyph textures.
    // Without a started render layer the glyphs are measured and kept, but no
    // texture exists (IsIntact is false) and nothing is drawn.
    bool LoadFromFile(const uint8_t* data, size_t size);
    bool IsLoaded() const { return loaded; }

    // Width in pixels of up to `length` bytes (0: up to the end, at most
    // 10000); stops at a control character, and at a space with stopAtSpace.
    float MeasureWidth(const char* text, uint32_t length = 0, bool stopAtSpace = false, bool dropLastAdvance = false);
    // Lays out (and unless measureOnly draws) the text from penStart; wraps
    // before a word that would reach maxWidth (≤ 0: no limit) and stops at a
    // wrapped line whose top reaches maxHeight (an absolute y; ≤ 0: none).
    // Returns the height of the text block; widestLine gets the widest line.
    float DrawText(const char* text, float maxWidth = 0.0f, bool measureOnly = false, float* widestLine = nullptr,
                   float maxHeight = 0.0f);
    // Draws the glyphs a keepBatch draw left pending.
    void FlushBatch() override;

    // Read access for tests and tools.
    const Glyph_TextGL& AsciiGlyph(uint32_t code) const { return cache.Ascii(code); }
    const Glyph_TextGL* FindExtraGlyph(uint32_t code) const { return cache.Find(code); }
    uint32_t ExtraGlyphCount() const { return cache.ExtraCount(); }
    RAL::TextureWrapper* AsciiTexture() const { return cache.AsciiTexture(); }
    RAL::TextureWrapper* ExtraTexture() const { return cache.ExtraTexture(); }
    int RenderSize() const { return renderSize; }
    uint32_t AsciiTextureWidth() const { return cache.AsciiTextureWidth(); }
    uint32_t AsciiTextureHeight() const { return cache.AsciiTextureHeight(); }
    uint32_t ExtraTextureWidth() const { return cache.ExtraTextureWidth(); }
    uint32_t ExtraTextureHeight() const { return cache.ExtraTextureHeight(); }
    bool UsesRgba() const { return painter.Rgba(); }
    // Whether the glyph pictures hold colour times coverage.
    bool PremultipliedGlyphs() const { return painter.Rgba() && premultiply; }
    // Sets `colour` from a straight RGBA colour (0..1); premultiplied glyphs
    // take the colour times its alpha, so a fading text fades evenly.
    void SetDrawColour(const float rgba[4]);
    // Turns blending on with the factors these glyphs need (additive adds them).
    void ApplyBlend(bool additive) const;
    // FreeType's kerning of two characters in 26.6 render pixels (0 without).
    int32_t KerningOf(uint32_t leftChar, uint32_t rightChar) const;

    // The outline of this font's texts, `width` nominal pixels wide: a font
    // of the same face and options whose glyph images are the union of four
    // copies of the glyph (drop shadow included) moved diagonally by width,
    // composed as drawing them one over the other would. Drawn under the
    // text in the outline colour it gives the outlined look in one pass
    // instead of four. Made on first use and kept; null when it cannot be made.
    Font* OutlineLayer(float width);
    // Draws the outline layer of the text where DrawText would place the text
    // now (same pen, scale, alignment and wrap), in the straight colour rgba.
    void DrawOutline(const char* text, float width, const float rgba[4], float maxWidth = 0.0f, float maxHeight = 0.0f);
    // Render pixels of the outline a layer paints (0: a plain font).
    int OutlineShift() const { return outlineShift; }

    float penStart[3] = {0.0f, 0.0f, 0.0f};
    uint8_t colour[4] = {255, 255, 255, 255};
    int size = 18;
    float lineHeight = 18.0f;
    float scale = 1.0f;
    float scaleY = 1.0f;
    float kerningScale = 1.0f;
    float fixedAdvance = -1.0f;
    float tabWidth = 0.0f;
    // Where each line of a wrapped text sits in the wrap width: 0 left, 0.5
    // centred, 1 right.
    float lineAlign = 0.0f;
    bool bold = false;
    bool premultiply = false;
    bool flipVertical = false;
    bool mipmaps = true;
    uint8_t topColour[4] = {0, 0, 0, 0};
    uint8_t middleColour[4] = {0, 0, 0, 0};
    uint8_t bottomColour[4] = {0, 0, 0, 0};
    uint8_t shadowColour[4] = {0, 0, 0, 0};
    int shadowOffset[2] = {2, 2};
    bool keepBatch = false;

private:
    // The layout fields as the layout takes them.
    TextStyle Style() const;

    // The jobs of a font, each in a class of its own: the face, the painting
    // of the glyph images, the glyphs and their textures, the layout of a
    // text and the batches its glyph quads are drawn in.
    GlyphRasterizer rasterizer;
    GlyphPainter painter;  // fixed at load
    GlyphCache cache{rasterizer, painter};
    TextLayout layout{cache, rasterizer};
    GlyphBatch batch{this};
    bool loaded = false;
    bool collectingLines = false;  // the measuring pass of an aligned text
    int renderSize = 0;
    int outlineShift = 0;  // render pixels; set on an outline layer before it loads
    SmartPointer<Font> outlineLayer;
};

}  // namespace Orvel
