#pragma once
// How a font's glyph images are painted from their coverage: coverage alone
// (one byte a pixel, tinted by the drawing colour), or RGBA with a colour
// gradient top to bottom, a drop shadow and premultiplied alpha; an outline
// layer's images are four copies of the glyph moved diagonally and composed
// into one. Fixed when the font loads.
#include <cstddef>
#include <cstdint>

#include "GlyphRasterizer.h"

namespace Orvel {

class GlyphPainter {
public:
    // The font's colours (an alpha of 0: not given), the shadow's offset,
    // premultiplication, and the outline an outline layer paints in render
    // pixels (0: a plain font).
    void Setup(const uint8_t top[4], const uint8_t middle[4], const uint8_t bottom[4], const uint8_t shadow[4],
               const int shadowOffset[2], bool premultiply, int outlineShift);

    // Whether the images are RGBA (else one byte a pixel).
    bool Rgba() const { return rgbaImages; }
    size_t BytesPerPixel() const { return rgbaImages ? 4 : 1; }
    // The glyph's box: the coverage plus the room of the shadow and the outline (0 x 0 without coverage).
    void Box(const GlyphCoverage& c, uint32_t& w, uint32_t& h) const;
    // Where the coverage sits in the box, from its left and top edge.
    int InkLeft() const { return glyphShift[0] + outlineShift; }
    int InkTop() const { return glyphShift[1] + outlineShift; }

    // Writes the glyph's image (box sized) at (x, y) of an image of the given
    // width, in BytesPerPixel bytes a pixel.
    void Paint(const GlyphCoverage& c, uint8_t* image, uint32_t imageWidth, uint32_t x, uint32_t y) const;
    // Premultiplies painted RGBA pixels when the font asks for it (an outline
    // layer's images are composed premultiplied already).
    void Premultiply(uint8_t* rgba, size_t pixels) const;

private:
    // The glyph alone (no outline), as Paint writes it for a plain font.
    void PaintPlain(const GlyphCoverage& c, uint8_t* image, uint32_t imageWidth, uint32_t x, uint32_t y) const;
    // An outline layer's image: four plain copies composed premultiplied.
    void PaintOutlined(const GlyphCoverage& c, uint8_t* image, uint32_t imageWidth, uint32_t x, uint32_t y) const;

    uint8_t paintTop[4] = {0, 0, 0, 0};
    uint8_t paintMiddle[4] = {0, 0, 0, 0};
    uint8_t paintBottom[4] = {0, 0, 0, 0};
    uint8_t shadowColour[4] = {0, 0, 0, 0};
    bool paintMiddleSet = false;
    bool paintShadow = false;
    bool premultiply = false;
    bool rgbaImages = false;
    int glyphShift[2] = {0, 0};   // where the glyph sits in its box
    int shadowShift[2] = {0, 0};  // where its shadow sits
    int outlineShift = 0;
};

}  // namespace Orvel
