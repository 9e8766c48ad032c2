/*
 * Builds and keeps a font's glyph textures. Build renders codes 32 to 127 with the rasterizer, has
 * the painter paint each one into a single zero-filled image laid out on an AtlasShelfPage, and
 * uploads that image while the render layer is started. Every other character comes in through Get
 * or AddMissing. AddExtraGlyph renders it once into its own padded image, files the record in one
 * of the buckets and marks the extra texture out of date. TrimExtraGlyphs then drops the images
 * that cannot fit, and RebuildExtraTexture packs the rest into the second texture and fills in
 * their texture coordinates.
 */
#include "GlyphCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "AtlasPacker.h"
#include "ImageOps.h"
#include "RAL.h"
#include "TextureWrapper.h"
#include "engine/core/Locale.h"
#include "engine/core/Utf8.h"

namespace Orvel {

namespace {

constexpr uint32_t kGlyphSpacing = 4;  // between ASCII glyph boxes, and room after each extra glyph image

// The bucket of a character outside ASCII: the last byte of its UTF-8 form.
inline uint32_t BucketOf(uint32_t code) { return 0x80u | (code & 0x3Fu); }

// Side of a square texture for n glyphs of the nominal size.
uint64_t TextureSideFor(uint32_t n, int size) {
    // The number of cells a side is the whole part of sqrt(n) plus one. For example, 96 glyphs at
    // size 20 give 10 cells and want = 200 before the power-of-two step; n = 0 still gives one
    // cell.
    const uint64_t cells = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)) + 1.0);
    const uint64_t want = cells * static_cast<uint64_t>(size);
    // Values above 0x40000000 skip the power-of-two step and its uint32_t cast; they are far above
    // kMaxTextureSide, so every caller rejects them.
    return want > 0x40000000u ? want : PowerOfTwoAtOrAbove(static_cast<uint32_t>(want));
}

}  // namespace

// The extra records go first; then both textures are released and their pointers cleared, so that
// a later upload through UploadTexture makes new wrappers.
void GlyphCache::Release() {
    ForgetExtra();
    for (Glyph_TextGL& g : asciiGlyphs) g = Glyph_TextGL();
    if (asciiTexture) asciiTexture->Release();
    if (extraTexture) extraTexture->Release();
    asciiTexture = extraTexture = nullptr;
    asciiSize[0] = asciiSize[1] = extraSize[0] = extraSize[1] = 0;
}

void GlyphCache::ForgetExtra() {
    // Resetting a bucket destroys it together with the records it owns. extraImages only pointed
    // at those records, so it is emptied with them; extraTexture is left in place.
    for (std::unique_ptr<Bucket>& b : extraGlyphs) b.reset();
    extraImages.clear();
    extraRecords = 0;
    extraDirty = false;
}

void GlyphCache::SetMetrics(Glyph_TextGL& g, const GlyphCoverage& c) const {
    uint32_t w = 0, h = 0;
    painter.Box(c, w, h);
    g.glyphIndex = c.glyphIndex;
    // Box adds room for the shadow and the outline, so the painter's ink offsets move the origin
    // from the coverage to the box's top-left corner. For example, bitmapLeft 3 with InkLeft 2
    // gives left = 1 * kMetricScale.
    g.left = static_cast<float>(c.bitmapLeft - painter.InkLeft()) * kMetricScale;
    // Counted down from the nominal size: size 20, bitmapTop 15 and InkTop 0 give (20 - 15 - 1) *
    // kMetricScale, about 2.67.
    g.top = static_cast<float>(size - (c.bitmapTop + painter.InkTop()) - 1) * kMetricScale;
    g.width = static_cast<float>(w) * kMetricScale;
    g.height = static_cast<float>(h) * kMetricScale;
    g.advance = c.advance * kMetricScale;
}

bool GlyphCache::UploadTexture(RAL::TextureWrapper*& wrapper, const uint8_t* image, uint32_t width, uint32_t height) {
    // Without a started render layer nothing is touched and the wrapper stays as it was.
    if (!RAL::IsStarted()) return false;
    if (!wrapper) {
        // The wrapper is made on first use and kept for later uploads; one that is not valid is
        // released and the caller's pointer is left null.
        wrapper = new RAL::TextureWrapper;
        if (!wrapper->IsValid()) {
            wrapper->Release();
            wrapper = nullptr;
            return false;
        }
    }
    // SetWrap, SetFilter, SetGenerateMipmap and Upload are static and act on whatever texture is
    // bound, so the bind has to come first.
    wrapper->Bind();
    RAL::TextureWrapper::SetWrap(RAL::WrapClampToEdge);
    const bool generate = mipmaps && RAL::HasCapability(RAL::Capability20) && RAL::HasCapability(RAL::GenerateMipmap);
    RAL::TextureWrapper::SetFilter(generate ? RAL::FilterBilinearMipmap : RAL::FilterBilinear);
    // When the driver can generate mipmaps the flag is written either way, so a reused texture
    // follows this upload's choice.
    if (RAL::HasCapability(RAL::GenerateMipmap)) RAL::TextureWrapper::SetGenerateMipmap(generate);
    // A coverage-only painter gives one byte a pixel, which goes up as an alpha texture.
    return painter.Rgba() ? RAL::TextureWrapper::Upload(0, width, height, image)
                          : RAL::TextureWrapper::UploadAlpha(0, width, height, image);
}

bool GlyphCache::Build(int fontSize, bool emboldened, bool withMipmaps) {
    // Size, bold and mipmaps are stored so that AddExtraGlyph and UploadTexture render and upload
    // later glyphs the same way.
    size = fontSize;
    bold = emboldened;
    mipmaps = withMipmaps;
    const uint64_t side = TextureSideFor(96, size);
    // Fails before rendering anything when 96 cells of this size exceed kMaxTextureSide.
    if (side > kMaxTextureSide) return false;
    std::vector<GlyphCoverage> glyphs(96);
    std::vector<uint32_t> widths(96, 0), heights(96, 0);
    for (uint32_t i = 0; i < 96; ++i) {
        Glyph_TextGL& g = asciiGlyphs[i];
        g = Glyph_TextGL();
        g.charCode = 32 + i;
        // A character the rasterizer cannot render keeps only its charCode, zero metrics and a
        // zero box, so it is skipped when painting.
        if (!rasterizer.Render(32 + i, bold, glyphs[i])) continue;
        painter.Box(glyphs[i], widths[i], heights[i]);
        // A glyph wider than the texture cannot be placed: it keeps its advance only.
        if (widths[i] > side) widths[i] = heights[i] = 0;
        SetMetrics(g, glyphs[i]);
        if (widths[i] == 0) g.width = g.height = 0.0f;
    }
    // The page is side pixels wide and grows in height up to kMaxTextureSide, with kGlyphSpacing
    // between boxes; a box that does not fit fails the whole build.
    AtlasShelfPage page(static_cast<uint32_t>(side), static_cast<uint32_t>(side), kMaxTextureSide, kGlyphSpacing);
    std::vector<uint32_t> positions(96 * 2, 0);
    for (uint32_t i = 0; i < 96; ++i)
        if (!page.Add(widths[i], heights[i], positions[i * 2], positions[i * 2 + 1])) return false;
    // The texture is only as tall as the rows it uses, so texTop and texBottom are divided by this
    // height while texLeft and texRight are divided by side.
    const uint32_t height = page.Height();
    asciiSize[0] = static_cast<uint32_t>(side);
    asciiSize[1] = height;
    const size_t bpp = painter.BytesPerPixel();
    // Zero-filled, so the spacing and the empty boxes stay transparent.
    std::vector<uint8_t> image(static_cast<size_t>(side) * height * bpp, 0);
    for (uint32_t i = 0; i < 96; ++i) {
        if (!widths[i]) continue;
        const uint32_t x = positions[i * 2], y = positions[i * 2 + 1];
        painter.Paint(glyphs[i], image.data(), static_cast<uint32_t>(side), x, y);
        Glyph_TextGL& g = asciiGlyphs[i];
        g.texLeft = static_cast<float>(x) / static_cast<float>(side);
        g.texTop = static_cast<float>(y) / static_cast<float>(height);
        g.texRight = static_cast<float>(x + widths[i]) / static_cast<float>(side);
        g.texBottom = static_cast<float>(y + heights[i]) / static_cast<float>(height);
    }
    // Runs once over the whole image after all the painting; it does nothing for coverage-only,
    // non-premultiplied or outline painters.
    painter.Premultiply(image.data(), static_cast<size_t>(side) * height);
    // Without a render layer the metrics and coordinates are still set, but no glyph gets a
    // texture, and Build still returns true.
    if (RAL::IsStarted()) {
        if (!UploadTexture(asciiTexture, image.data(), static_cast<uint32_t>(side), height)) return false;
        // Only glyphs with a painted box get the texture; empty ones keep a null texture.
        for (Glyph_TextGL& g : asciiGlyphs)
            if (g.width > 0.0f) g.texture = asciiTexture;
    }
    return true;
}

const Glyph_TextGL* GlyphCache::Find(uint32_t code) const {
    // ASCII lives in asciiGlyphs and is never looked up here.
    if (code < 128) return nullptr;
    // BucketOf keeps only the low six bits, so only buckets 0x80 to 0xBF are used. U+00E9 lands in
    // 0xA9, as does every code sharing those bits, which is why the charCode check follows.
    const Bucket* b = extraGlyphs[BucketOf(code)].get();
    if (!b) return nullptr;
    for (const Glyph_TextGL* g : *b)
        if (g->charCode == code) return g;
    return nullptr;
}

const Glyph_TextGL* GlyphCache::Get(uint32_t code) {
    // Returns null when AddExtraGlyph refuses: no open face, a code out of range, or the record
    // limit reached.
    const Glyph_TextGL* g = Find(code);
    return g ? g : AddExtraGlyph(code);
}

Glyph_TextGL* GlyphCache::AddExtraGlyph(uint32_t code) {
    // kMaxExtraRecords caps the records whether or not they carry an image.
    if (!rasterizer.IsOpen() || code < 128 || code > 0x10FFFF || extraRecords >= kMaxExtraRecords) return nullptr;
    GlyphCoverage c;
    // The record is kept even when rendering fails, so later lookups find it through Find instead
    // of rendering it again.
    const bool found = rasterizer.Render(code, bold, c);
    std::unique_ptr<Bucket>& bucket = extraGlyphs[BucketOf(code)];
    if (!bucket) bucket = std::make_unique<Bucket>();
    auto made = std::make_unique<Glyph_TextGL>();
    Glyph_TextGL* g = made.get();
    // The bucket owns the record; the list of images to upload only points at it.
    if (!bucket->Add(std::move(made))) return nullptr;
    g->charCode = code;
    if (found) {
        SetMetrics(*g, c);
        uint32_t w = 0, h = 0;
        painter.Box(c, w, h);
        // Past the largest extra texture there is no room for another image.
        const bool room = TextureSideFor(static_cast<uint32_t>(extraImages.size() + 1), size) <= kMaxTextureSide;
        if (w && h && room) {
            const size_t bpp = painter.BytesPerPixel();
            // The box gets kGlyphSpacing extra on the right and below. Painting at (0, 0) into the
            // zero-filled pixels leaves that strip transparent, so neighbouring images in the
            // packed texture never touch.
            g->boxWidth = w + kGlyphSpacing;
            g->boxHeight = h + kGlyphSpacing;
            g->pixels.assign(static_cast<size_t>(g->boxWidth) * g->boxHeight * bpp, 0);
            painter.Paint(c, g->pixels.data(), g->boxWidth, 0, 0);
            painter.Premultiply(g->pixels.data(), static_cast<size_t>(g->boxWidth) * g->boxHeight);
            // Nothing is uploaded here; extraDirty, read through ExtraOutOfDate, shows that
            // RebuildExtraTexture is needed.
            extraImages.push_back(g);
            extraDirty = true;
        } else {
            // An empty glyph, or one with no room, keeps its advance and offsets but has no size
            // or image.
            g->width = g->height = 0.0f;
        }
    }
    ++extraRecords;
    return g;
}

bool GlyphCache::AddMissing(const char* text, size_t length) {
    if (!text || !rasterizer.IsOpen()) return false;
    bool added = false;
    size_t at = 0;
    while (at < length) {
        // Utf8Next advances `at` itself.
        const uint32_t code = Utf8Next(text, length, at);
        // ASCII, and characters already recorded with or without an image, are skipped.
        if (code == kUtf8NoChar || code < 128 || Find(code)) continue;
        if (AddExtraGlyph(code)) added = true;
    }
    // A single trim after the whole text drops the images that no longer fit before any rebuild.
    if (added) TrimExtraGlyphs();
    return added;
}

void GlyphCache::AddLanguageTexts() {
    StringDynA texts;
    LocaleManager::Instance().AllTexts(texts);
    AddMissing(texts.CStr(), texts.Length());
    // Rebuilds only when something new was added; without a started render layer
    // RebuildExtraTexture leaves the flag set.
    if (extraDirty) RebuildExtraTexture();
}

bool GlyphCache::PlaceExtraGlyphs(uint32_t& width, uint32_t& height, std::vector<uint32_t>* positions) const {
    width = height = 0;
    // With no images the result is an empty 0 x 0 page that counts as fitting.
    if (extraImages.empty()) return true;
    const uint64_t side = TextureSideFor(static_cast<uint32_t>(extraImages.size()), size);
    if (side > kMaxTextureSide) return false;
    width = static_cast<uint32_t>(side);
    // The images hold their own room on the right and below.
    AtlasShelfPage page(width, width, kMaxExtraHeight, 0);
    // With null positions the call only tests whether the images fit, which is how TrimExtraGlyphs
    // uses it.
    if (positions) positions->assign(extraImages.size() * 2, 0);
    for (size_t i = 0; i < extraImages.size(); ++i) {
        uint32_t x = 0, y = 0;
        if (!page.Add(extraImages[i]->boxWidth, extraImages[i]->boxHeight, x, y)) return false;
        if (positions) {
            (*positions)[i * 2] = x;
            (*positions)[i * 2 + 1] = y;
        }
    }
    height = page.Height();
    return true;
}

void GlyphCache::TrimExtraGlyphs() {
    // A glyph without room keeps its place in the text but shows nothing:
    // first those wider than the texture, then the newest until the rest fits.
    auto strip = [](Glyph_TextGL* g) {
        // Swapping with an empty vector gives the pixel memory back. The record stays in its
        // bucket, so the character still resolves through Find.
        std::vector<uint8_t>().swap(g->pixels);
        g->boxWidth = g->boxHeight = 0;
        g->width = g->height = 0.0f;
        g->texture = nullptr;
    };
    uint32_t w = 0, h = 0;
    // Each pass either strips one image or stops. A box wider than the side for the current count
    // goes first; otherwise the newest is popped when that side exceeds kMaxTextureSide or the
    // rows overflow kMaxExtraHeight.
    while (!extraImages.empty()) {
        const uint64_t side = TextureSideFor(static_cast<uint32_t>(extraImages.size()), size);
        if (side <= kMaxTextureSide) {
            const auto wide = std::find_if(extraImages.begin(), extraImages.end(),
                                           [side](const Glyph_TextGL* g) { return g->boxWidth > side; });
            if (wide != extraImages.end()) {
                strip(*wide);
                // erase keeps the others in order, so the packing order stays the order in which
                // they were added.
                extraImages.erase(wide);
                continue;
            }
            if (PlaceExtraGlyphs(w, h, nullptr)) break;
        }
        strip(extraImages.back());
        extraImages.pop_back();
    }
}

void GlyphCache::RebuildExtraTexture() {
    if (!RAL::IsStarted()) return;  // stays out of date until drawn with a render layer
    // The flag is cleared before the work, so a failed placement or upload is not tried again
    // until new glyphs set it.
    extraDirty = false;
    TrimExtraGlyphs();
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> positions;
    if (extraImages.empty() || !PlaceExtraGlyphs(width, height, &positions)) {
        // With nothing to place, or no fit, every remaining glyph loses its texture, while
        // extraTexture and extraSize keep their old values.
        for (Glyph_TextGL* g : extraImages) g->texture = nullptr;
        return;
    }
    const size_t bpp = painter.BytesPerPixel();
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * bpp, 0);
    for (size_t i = 0; i < extraImages.size(); ++i) {
        const Glyph_TextGL& g = *extraImages[i];
        const uint32_t x = positions[i * 2], y = positions[i * 2 + 1];
        // Each image row is copied whole, spacing included, to its place on the page.
        const size_t rowBytes = static_cast<size_t>(g.boxWidth) * bpp;
        for (uint32_t row = 0; row < g.boxHeight; ++row)
            std::memcpy(&image[(static_cast<size_t>(y + row) * width + x) * bpp], &g.pixels[row * rowBytes], rowBytes);
    }
    const bool ok = UploadTexture(extraTexture, image.data(), width, height);
    // A failed upload reports a 0 x 0 texture and leaves the glyphs without one, though their
    // coordinates are still computed.
    extraSize[0] = ok ? width : 0;
    extraSize[1] = ok ? height : 0;
    for (size_t i = 0; i < extraImages.size(); ++i) {
        Glyph_TextGL& g = *extraImages[i];
        const uint32_t x = positions[i * 2], y = positions[i * 2 + 1];
        // The coordinates cover the painted box only, not the spacing added in AddExtraGlyph.
        const uint32_t w = g.boxWidth - kGlyphSpacing, h = g.boxHeight - kGlyphSpacing;
        g.texture = ok ? extraTexture : nullptr;
        g.texLeft = static_cast<float>(x) / static_cast<float>(width);
        g.texTop = static_cast<float>(y) / static_cast<float>(height);
        g.texRight = static_cast<float>(x + w) / static_cast<float>(width);
        g.texBottom = static_cast<float>(y + h) / static_cast<float>(height);
    }
}

}  // namespace Orvel
