#pragma once
// Lays a text out in a font's glyphs: the advances times the scale,
// FreeType's kerning, tab stops, a fixed advance, word wrap at a width and
// each wrapped line aligned in it. Measuring renders the glyphs new to the
// font; laying out hands the quad of each glyph that shows to a batch.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GlyphBatch.h"
#include "GlyphCache.h"
#include "GlyphRasterizer.h"

namespace Orvel {

// How a font lays its texts out (Font's fields of the same names).
struct TextStyle {
    float lineHeight = 18.0f;
    float scale = 1.0f;
    float scaleY = 1.0f;
    float kerningScale = 1.0f;
    float fixedAdvance = -1.0f;  // from 0 on: every glyph's advance, and no kerning
    float tabWidth = 0.0f;
    float lineAlign = 0.0f;  // where each wrapped line sits in the wrap width: 0 left, 0.5 centred, 1 right
    bool flipVertical = false;
};

// The block a laid-out text takes: its height and its widest line.
struct TextExtent {
    float height = 0.0f;
    float widest = 0.0f;
};

class TextLayout {
public:
    // What a layout does with the widths of the lines.
    enum class Lines {
        Plain,    // every line starts at the pen
        Collect,  // the measuring pass of an aligned text: each line's width is kept
        Aligned,  // each line starts where the widths kept by the last Collect pass put it
    };

    // The glyphs and the face of the font; both outlive the layout.
    TextLayout(GlyphCache& cache, GlyphRasterizer& rasterizer) : cache(cache), rasterizer(rasterizer) {}

    // Width in pixels of up to `length` bytes (0: up to the end, at most
    // 10000); stops at a control character, and at a space with stopAtSpace.
    float Measure(const TextStyle& style, const char* text, uint32_t length, bool stopAtSpace, bool dropLastAdvance);
    // Lays out `length` bytes of text with the pen starting at (penX, penY); wraps
    // before a word that would reach maxWidth (≤ 0: no limit) and stops at a
    // wrapped line whose top reaches maxHeight (an absolute y; ≤ 0: none).
    // The glyphs go to the batch in the colour (no batch: measured only); the
    // glyphs the text needs must be in the cache already.
    TextExtent Lay(const TextStyle& style, const char* text, size_t length, float penX, float penY, float maxWidth,
                   float maxHeight, Lines lines, GlyphBatch* batch, const uint8_t colour[4]);

private:
    GlyphCache& cache;
    GlyphRasterizer& rasterizer;
    std::vector<float> lineWidths;  // of the text being drawn aligned, line by line
};

}  // namespace Orvel
