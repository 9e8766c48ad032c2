/*
 * Turns a glyph's coverage bytes into the image that a font's texture holds. Setup must run first:
 * it fixes whether images are RGBA, the gradient and shadow colours, and the shifts that Box and
 * the ink offsets use. Paint picks PaintPlain, which copies the coverage or paints the shadow and
 * then the gradient in straight colour, or PaintOutlined, which composes four premultiplied plain
 * copies. Premultiply is a separate pass that the caller runs afterwards over the painted pixels.
 */
#include "GlyphPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Orvel {

void GlyphPainter::Setup(const uint8_t top[4], const uint8_t middle[4], const uint8_t bottom[4],
                         const uint8_t shadow[4], const int shadowOffset[2], bool premultiplied, int outline) {
    // Coverage only, or colours (the gradient, the shadow) with premultiplication.
    rgbaImages = top[3] != 0 || premultiplied || shadow[3] != 0;
    premultiply = premultiplied;
    outlineShift = outline;
    // Read from the caller's middle colour before the defaults below can set its alpha to 255.
    paintMiddleSet = middle[3] != 0;
    std::memcpy(paintTop, top, 4);
    std::memcpy(paintMiddle, middle, 4);
    std::memcpy(paintBottom, bottom, 4);
    std::memcpy(shadowColour, shadow, 4);
    if (top[3] == 0) {
        // No colour given: white, so that the drawing colour shows as with
        // coverage-only glyphs; given colours become opaque.
        for (uint8_t* c : {paintTop, paintMiddle, paintBottom}) {
            // Painting reads only the rgb of these three colours, so given colours keep their rgb
            // and unset ones become white.
            if (c[3] == 0) c[0] = c[1] = c[2] = 255;
            c[3] = 255;
        }
    }
    paintShadow = rgbaImages && shadow[3] != 0;
    // On each axis only one of the two shifts is non-zero. An offset of (2, -1) gives shadowShift
    // (2, 0) and glyphShift (0, 1), so the glyph moves aside when the shadow would fall above it
    // or to its left.
    for (int i = 0; i < 2; ++i) {
        const int o = paintShadow ? shadowOffset[i] : 0;
        glyphShift[i] = o < 0 ? -o : 0;
        shadowShift[i] = o > 0 ? o : 0;
    }
}

void GlyphPainter::Box(const GlyphCoverage& c, uint32_t& w, uint32_t& h) const {
    if (c.width == 0 || c.rows == 0) {
        w = h = 0;
        return;
    }
    // For example, coverage 10 wide with those offsets and outline 1 gives 10 + 0 + 2 + 2 = 14.
    w = c.width + static_cast<uint32_t>(glyphShift[0] + shadowShift[0] + 2 * outlineShift);
    h = c.rows + static_cast<uint32_t>(glyphShift[1] + shadowShift[1] + 2 * outlineShift);
}

void GlyphPainter::Paint(const GlyphCoverage& c, uint8_t* image, uint32_t imageWidth, uint32_t x, uint32_t y) const {
    if (outlineShift > 0)
        PaintOutlined(c, image, imageWidth, x, y);
    else
        PaintPlain(c, image, imageWidth, x, y);
}

void GlyphPainter::PaintOutlined(const GlyphCoverage& c, uint8_t* image, uint32_t imageWidth, uint32_t x,
                                 uint32_t y) const {
    if (c.width == 0 || c.rows == 0) return;
    // The copies sit at 0 and at 2 * outlineShift on each axis, so together they span the box that
    // Box reports.
    const uint32_t step = static_cast<uint32_t>(2 * outlineShift);
    const uint32_t w = c.width + static_cast<uint32_t>(glyphShift[0] + shadowShift[0]);
    const uint32_t h = c.rows + static_cast<uint32_t>(glyphShift[1] + shadowShift[1]);
    const size_t bpp = rgbaImages ? 4 : 1;
    // Painted at (0, 0) into a zero-filled copy, then premultiplied so the copies can be added
    // with the premultiplied over rule.
    std::vector<uint8_t> copy(static_cast<size_t>(w) * h * bpp, 0);
    PaintPlain(c, copy.data(), w, 0, 0);
    if (rgbaImages)
        for (size_t i = 0; i < copy.size(); i += 4)
            for (int k = 0; k < 3; ++k) copy[i + k] = static_cast<uint8_t>((copy[i + k] * copy[i + 3] + 127) / 255);
    // The copies in the order the outlined texts drew them: up left, up
    // right, down left, down right, each over the ones before.
    const uint32_t offsets[4][2] = {{0, 0}, {step, 0}, {0, step}, {step, step}};
    for (const auto& o : offsets) {
        for (uint32_t row = 0; row < h; ++row) {
            const uint8_t* src = &copy[static_cast<size_t>(row) * w * bpp];
            uint8_t* dst = image + (static_cast<size_t>(y + o[1] + row) * imageWidth + x + o[0]) * bpp;
            for (uint32_t col = 0; col < w; ++col, src += bpp, dst += bpp) {
                // The last byte is alpha for RGBA and the coverage itself for one byte a pixel, so
                // the same rule composes both.
                const uint32_t a = src[bpp - 1];
                if (!a) continue;
                for (size_t k = 0; k < bpp; ++k)
                    dst[k] = static_cast<uint8_t>(src[k] + (dst[k] * (255 - a) + 127) / 255);
            }
        }
    }
    if (!rgbaImages || premultiply) return;
    // Straight colours for a font that draws them so (Premultiply leaves an outline layer alone).
    const uint32_t boxW = w + step, boxH = h + step;
    for (uint32_t row = 0; row < boxH; ++row) {
        uint8_t* px = image + (static_cast<size_t>(y + row) * imageWidth + x) * 4;
        // Divides rgb by alpha, rounding and capping at 255: r 64 under alpha 128 gives (64 * 255
        // + 64) / 128 = 128.
        for (uint32_t col = 0; col < boxW; ++col, px += 4)
            if (px[3])
                for (int k = 0; k < 3; ++k)
                    px[k] = static_cast<uint8_t>(std::min(255, (px[k] * 255 + px[3] / 2) / px[3]));
    }
}

void GlyphPainter::PaintPlain(const GlyphCoverage& c, uint8_t* image, uint32_t imageWidth, uint32_t x,
                              uint32_t y) const {
    if (c.width == 0 || c.rows == 0) return;
    if (!rgbaImages) {
        for (uint32_t row = 0; row < c.rows; ++row)
            std::memcpy(image + static_cast<size_t>(y + row) * imageWidth + x,
                        &c.bytes[static_cast<size_t>(row) * c.width], c.width);
        return;
    }
    // The shadow goes down first so the glyph is blended over it.
    if (paintShadow) {
        const uint32_t sx = x + static_cast<uint32_t>(shadowShift[0]), sy = y + static_cast<uint32_t>(shadowShift[1]);
        for (uint32_t row = 0; row < c.rows; ++row) {
            const uint8_t* cov = &c.bytes[static_cast<size_t>(row) * c.width];
            uint8_t* dst = image + (static_cast<size_t>(sy + row) * imageWidth + sx) * 4;
            for (uint32_t col = 0; col < c.width; ++col, dst += 4) {
                if (!cov[col]) continue;
                dst[0] = shadowColour[0];
                dst[1] = shadowColour[1];
                dst[2] = shadowColour[2];
                // Coverage scales the shadow's alpha over 256, so alpha 255 at full coverage gives
                // 254.
                dst[3] = static_cast<uint8_t>(shadowColour[3] * cov[col] / 256);
            }
        }
    }
    const uint32_t gx = x + static_cast<uint32_t>(glyphShift[0]), gy = y + static_cast<uint32_t>(glyphShift[1]);
    for (uint32_t row = 0; row < c.rows; ++row) {
        // The row's colour: top to bottom, through the middle colour when one is set.
        const float t = c.rows > 1 ? static_cast<float>(row) / static_cast<float>(c.rows - 1) : 0.0f;
        const uint8_t* from = paintTop;
        const uint8_t* to = paintBottom;
        float f = t;
        // With a middle colour each half of the rows runs its own ramp from 0 to 1: of 5 rows, row
        // 1 has t 0.25 and blends halfway from top to middle.
        if (paintMiddleSet) {
            if (t < 0.5f) {
                to = paintMiddle;
                f = t * 2.0f;
            } else {
                from = paintMiddle;
                f = (t - 0.5f) * 2.0f;
            }
        }
        uint8_t rgb[3];
        for (int k = 0; k < 3; ++k)
            rgb[k] = static_cast<uint8_t>(std::lround(from[k] + (static_cast<float>(to[k]) - from[k]) * f));
        const uint8_t* cov = &c.bytes[static_cast<size_t>(row) * c.width];
        uint8_t* dst = image + (static_cast<size_t>(gy + row) * imageWidth + gx) * 4;
        for (uint32_t col = 0; col < c.width; ++col, dst += 4) {
            const uint32_t a = cov[col];
            if (!a) continue;
            // Where the shadow already wrote, rgb is mixed by coverage, with >> 8 standing for /
            // 256, and alpha keeps the larger value; elsewhere the pixel is written outright.
            if (dst[3]) {
                for (int k = 0; k < 3; ++k) dst[k] = static_cast<uint8_t>((dst[k] * (255 - a) + rgb[k] * a) >> 8);
                dst[3] = static_cast<uint8_t>(std::max<uint32_t>(dst[3], a));
            } else {
                dst[0] = rgb[0];
                dst[1] = rgb[1];
                dst[2] = rgb[2];
                dst[3] = static_cast<uint8_t>(a);
            }
        }
    }
}

void GlyphPainter::Premultiply(uint8_t* rgba, size_t pixels) const {
    // An outline layer's images are composed premultiplied already.
    if (!premultiply || !rgbaImages || outlineShift > 0) return;
    // Rounds (c * a + 127) / 255, so rgb 200 at alpha 128 becomes 100.
    for (size_t i = 0; i < pixels; ++i, rgba += 4)
        for (int k = 0; k < 3; ++k) rgba[k] = static_cast<uint8_t>((rgba[k] * rgba[3] + 127) / 255);
}

}  // namespace Orvel
