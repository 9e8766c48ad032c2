/*
 * Measures and lays out UTF-8 text with the font's glyph cache and rasterizer. Measure adds up the
 * advances and the pair kerning of a run until a control character, or a space when asked. Lay
 * moves a pen through the text and hands a quad for each visible glyph to the batch. It breaks
 * lines at newlines and, when wrapping, at a space whose following word, measured by Measure,
 * would reach the width. Aligned output needs an earlier Collect pass over the same text, style
 * and width, because the widths that pass stores in lineWidths decide where each line starts.
 */
#include "TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Utf8.h"

namespace Orvel {

namespace {

// Wrap width and height bound when the caller gives none, large enough that the wrap and height
// tests do not end a line of ordinary text.
constexpr float kNoLimit = 10000000.0f;
constexpr uint32_t kMeasureLimit = 10000;
// Lines of one text that are aligned; the rest sit at the left.
constexpr size_t kMaxAlignedLines = 1024;
constexpr float kMetricScale = GlyphCache::kMetricScale;

}  // namespace

float TextLayout::Measure(const TextStyle& style, const char* text, uint32_t length, bool stopAtSpace,
                          bool dropLastAdvance) {
    if (!text) return 0.0f;
    // A length of 0 means up to the terminator. strnlen also stops at a terminator inside the
    // given length, so the scan never passes one.
    const size_t limit = length ? length : kMeasureLimit;
    const size_t avail = ::strnlen(text, limit);
    const bool fixed = style.fixedAdvance >= 0.0f;
    // Kerning is counted in render units (26.6) and advances in nominal pixels;
    // the kerning is not scaled with the font, the advances are.
    double kerning = 0.0, advances = 0.0, tabbed = 0.0;
    float last = 0.0f;
    uint32_t previous = 0, previousChar = 0;
    size_t at = 0;
    while (at < avail) {
        const uint32_t code = Utf8Next(text, avail, at);
        // Utf8Next has already moved past the bad bytes, so skipping only drops them.
        if (code == kUtf8NoChar) continue;
        if (code == ' ' && stopAtSpace) break;
        // Every control character ends the measured run. A tab first moves the width to the next
        // tab stop, so a tab contributes only the stop it reaches.
        if (code < 32) {
            if (code == '\t' && style.tabWidth > 0.0f && style.scale != 0.0f) {
                // Kerning is in 26.6 units: dividing by 64 gives pixels, and dividing by scale
                // brings it to unscaled units like tabWidth. Example: tabbed 0, advances 50, no
                // kerning, tabWidth 40 gives (floor(50/40)+1)*40 = 80.
                const double w = tabbed + advances + kerning * style.kerningScale * kMetricScale / 64.0 / style.scale;
                tabbed = (std::floor(w / style.tabWidth) + 1.0) * style.tabWidth;
                // Clearing these makes the result exactly tabbed*scale and leaves nothing for
                // dropLastAdvance to remove.
                kerning = advances = 0.0;
                last = 0.0f;
            }
            break;
        }
        const Glyph_TextGL* g = code < 128 ? &cache.Ascii(code) : cache.Get(code);
        // A missing glyph adds nothing and does not break the kerning chain, so the next glyph is
        // kerned against the last one found.
        if (!g || !g->glyphIndex) continue;
        if (fixed) {
            advances += style.fixedAdvance;
            last = style.fixedAdvance;
        } else {
            // Only glyphs after the first get kerning, and only in proportional mode.
            if (previous) kerning += rasterizer.PairKerning(previousChar, previous, code, g->glyphIndex);
            advances += static_cast<double>(g->advance) * style.kerningScale;
            last = g->advance * style.kerningScale;
        }
        previous = g->glyphIndex;
        previousChar = code;
    }
    // Removes only the final glyph's advance, e.g. advances 10 and 12 leave 10.
    if (dropLastAdvance) advances -= last;
    // Example: tabbed 0, advances 30, scale 2 gives 60, plus the kerning term, which is not
    // multiplied by scale.
    const double width = (tabbed + advances) * style.scale + kerning * style.kerningScale * kMetricScale / 64.0;
    return static_cast<float>(width);
}

TextExtent TextLayout::Lay(const TextStyle& style, const char* text, size_t length, float penX, float penY,
                           float maxWidth, float maxHeight, Lines lines, GlyphBatch* batch, const uint8_t colour[4]) {
    const bool wrap = maxWidth > 0.0f;
    if (!wrap) maxWidth = kNoLimit;
    if (maxHeight <= 0.0f) maxHeight = kNoLimit;
    const bool draw = batch != nullptr;
    const float startX = penX, startY = penY;
    // Both the line step and each glyph's vertical placement use scaleY.
    const float lineStep = style.lineHeight * style.scale * style.scaleY;
    const bool fixed = style.fixedAdvance >= 0.0f;
    const bool align = lines == Lines::Aligned;
    const bool collect = lines == Lines::Collect;
    // Widths from an earlier text must not position this one.
    if (collect) lineWidths.clear();
    size_t line = 0;
    // Lines with no recorded width start at the pen. Example: maxWidth 200, width 120, lineAlign
    // 0.5 gives startX + 40; a lineAlign above 1 counts as 1.
    auto lineStart = [&](size_t n) {
        if (!align || n >= lineWidths.size()) return startX;
        return startX + std::max(0.0f, maxWidth - lineWidths[n]) * std::min(1.0f, style.lineAlign);
    };
    auto endLine = [&](float width) {
        // Widths are stored in line order, so entry n belongs to line n up to the cap.
        if (collect && lineWidths.size() < kMaxAlignedLines) lineWidths.push_back(width);
    };
    float x = lineStart(0), y = startY, widest = 0.0f;
    uint32_t previous = 0, previousChar = 0;
    size_t at = 0;
    while (at < length) {
        const uint32_t code = Utf8Next(text, length, at);
        if (code == kUtf8NoChar) continue;
        if (code == '\n') {
            endLine(x - lineStart(line));
            x = lineStart(++line);
            y += lineStep;
            // Kerning never spans a line break.
            previous = 0;
            continue;
        }
        if (code < 32) {
            if (code == '\t' && style.tabWidth > 0.0f) {
                const float step = style.tabWidth * style.scale;
                const float from = lineStart(line);
                // The tab snaps to the next multiple of the scaled tab width, counted from the
                // line start. Example: step 40, offset 50 gives offset 80. Other control
                // characters are dropped.
                if (step > 0.0f) x = from + (std::floor((x - from) / step) + 1.0f) * step;
                previous = 0;
                widest = std::max(widest, x - from);
            }
            continue;
        }
        const Glyph_TextGL* g = code < 128 ? &cache.Ascii(code) : cache.Find(code);
        if (!g || !g->glyphIndex) continue;
        // Kerning moves the pen before the quad is placed, so the glyph itself shifts.
        if (!fixed && previous)
            x += static_cast<float>(rasterizer.PairKerning(previousChar, previous, code, g->glyphIndex)) *
                 style.kerningScale * kMetricScale / 64.0f;
        previous = g->glyphIndex;
        previousChar = code;
        // Spaces and glyphs without a texture or width still advance the pen below.
        if (draw && code != ' ' && g->texture && g->width > 0.0f) {
            float x0 = x + g->left * style.scale;
            float y0 = y + g->top * style.scale * style.scaleY;
            float x1 = x0 + g->width * style.scale;
            float y1 = y0 + g->height * style.scale * style.scaleY;
            // Swapping the edges draws the glyph upside down.
            if (style.flipVertical) std::swap(y0, y1);
            batch->Add(*g, x0, y0, x1, y1, colour);
        }
        x += fixed ? style.fixedAdvance * style.scale : g->advance * style.scale * style.kerningScale;
        widest = std::max(widest, x - lineStart(line));
        // Wrapping is decided only at a space, after its advance. A word wider than the whole line
        // is therefore never split.
        if (code == ' ' && wrap) {
            const float word = Measure(
                style, text + at, static_cast<uint32_t>(std::min<size_t>(length - at, kMeasureLimit)), true, false);
            if (x - lineStart(line) + word >= maxWidth) {
                // Text that would start a line whose top reaches the bound is dropped, and the
                // extent covers only the lines already laid out.
                if (y + lineStep >= maxHeight) break;
                // The space that ended the line is not part of its width.
                endLine(x - lineStart(line) -
                        (fixed ? style.fixedAdvance * style.scale : g->advance * style.scale * style.kerningScale));
                x = lineStart(++line);
                y += lineStep;
                previous = 0;
            }
        }
    }
    endLine(x - lineStart(line));
    TextExtent extent;
    // One step counts for each line, including the last. Example: 3 lines, step 18, gives y -
    // startY = 36 and a height of 54.
    extent.height = y - startY + lineStep;
    extent.widest = widest;
    return extent;
}

}  // namespace Orvel
