/*
 * Implements the font. SetOptions reads resource parameters into fields that must be set before
 * LoadFromFile. The load opens the face through the rasterizer, fixes the painter's colours,
 * shadow and outline shift, and has the cache render the glyph textures. DrawText adds unseen
 * characters to the cache and lays the text out through TextLayout, with a TextStyle built from
 * the public fields. It then draws the glyph batch at once or hands it to the render layer. An
 * outline layer is a second Font loaded from the same face bytes with outlineShift set, and
 * DrawOutline copies the layout fields onto it before drawing.
 */
#include "Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/FileData.h"
#include "engine/core/NameId.h"

namespace Orvel {

namespace {

// Shadow offsets are clamped to ±32 on each axis, so "40,-50" becomes 32,-32.
constexpr int kMaxShadowOffset = 32;
constexpr float kMaxFactor = 1000.0f;

// Accepts only "#" followed by four hex pairs in RGBA order. On any other text `out` is untouched
// and false is returned, so a bad value keeps the earlier colour.
bool ParseColour(const char* text, uint8_t out[4]) {
    unsigned r = 0, g = 0, b = 0, a = 0;
    if (!text || std::sscanf(text, "#%02x%02x%02x%02x", &r, &g, &b, &a) != 4) return false;
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    out[3] = static_cast<uint8_t>(a);
    return true;
}

// A non-finite value keeps the fallback, and finite values are clamped to ±1000: "2500" gives
// 1000, while "-3" stays -3.
float Factor(const StringDynA& text, float fallback) {
    const float v = text.ToFloat();
    if (!std::isfinite(v)) return fallback;
    return std::max(-kMaxFactor, std::min(kMaxFactor, v));
}

}  // namespace

Font::Font() = default;

Font::~Font() { Font::ReleaseGL(); }

void Font::SetOptions(const ResourceParameter* parameters, uint32_t count) {
    static const NameId kScale = HashName("scale"), kScaleY = HashName("scale_y"),
                        kKerningScale = HashName("kerning_scale"), kShadowOffset = HashName("shadow_offset"),
                        kShadow = HashName("shadow"), kColor = HashName("color"), kBold = HashName("bold"),
                        kPremultiply = HashName("premultiply"), kFontSize = HashName("font_size"),
                        kFixedAdvance = HashName("fixed_advance"), kTabWidth = HashName("tab_width"),
                        kMiddleColor = HashName("middle_color"), kBottomColor = HashName("bottom_color"),
                        kMipmaps = HashName("mipmaps"), kTrue = HashName("true");
    // Parameters are applied in order, so a later duplicate overrides an earlier one. Id 0 and
    // unknown ids are skipped.
    for (uint32_t i = 0; parameters && i < count; ++i) {
        const ResourceParameter& p = parameters[i];
        if (p.id == 0) continue;
        if (p.id == kScale) {
            scale = Factor(p.text, scale);
        } else if (p.id == kScaleY) {
            scaleY = Factor(p.text, scaleY);
        } else if (p.id == kKerningScale) {
            kerningScale = Factor(p.text, kerningScale);
        } else if (p.id == kShadowOffset) {
            int x = 0, y = 0;
            if (std::sscanf(p.text.CStr(), "%d,%d", &x, &y) == 2) {
                shadowOffset[0] = std::max(-kMaxShadowOffset, std::min(kMaxShadowOffset, x));
                shadowOffset[1] = std::max(-kMaxShadowOffset, std::min(kMaxShadowOffset, y));
            }
        } else if (p.id == kShadow) {
            ParseColour(p.text.CStr(), shadowColour);
        } else if (p.id == kColor) {
            // "color" sets both top and bottom, so a plain colour gives no gradient. A
            // bottom_color listed before it is overwritten, while one listed after it wins.
            if (ParseColour(p.text.CStr(), topColour)) std::memcpy(bottomColour, topColour, 4);
        } else if (p.id == kBold) {
            // Bold can only be switched on here; any value but true leaves it as it was.
            // Premultiply works the same way, and it also needs the render layer in premultiplied
            // mode.
            if (p.valueId == kTrue) bold = true;
        } else if (p.id == kPremultiply) {
            if (p.valueId == kTrue && RAL::PremultipliedMode()) premultiply = true;
        } else if (p.id == kFontSize) {
            // Clamped to 1..kMaxSize, so 0 gives 1 and 5000 gives 1000.
            size = std::max(1, std::min(kMaxSize, p.text.ToInt()));
        } else if (p.id == kFixedAdvance) {
            fixedAdvance = Factor(p.text, fixedAdvance);
        } else if (p.id == kTabWidth) {
            tabWidth = Factor(p.text, tabWidth);
        } else if (p.id == kMiddleColor) {
            ParseColour(p.text.CStr(), middleColour);
        } else if (p.id == kBottomColor) {
            ParseColour(p.text.CStr(), bottomColour);
        } else if (p.id == kMipmaps) {
            // Unlike bold, mipmaps is switched off by any value other than true.
            mipmaps = p.valueId == kTrue;
        }
    }
}

bool Font::LoadResource(const FileData& file) {
    if (!file.IsLoaded()) return false;
    return LoadFromFile(file.Bytes(), file.Size());
}

// The ASCII texture is missing when the font was loaded without a started render layer, so such a
// font is not intact.
bool Font::IsIntact() const { return loaded && cache.AsciiTexture() != nullptr; }

// If the render layer holds this font as its pending batch, it is detached before the batch is
// reset.
void Font::ReleaseGL() {
    if (RAL::CurrentBatch() == this) RAL::SetBatch(nullptr);
    outlineLayer.Reset();
    batch.Reset();
    cache.Release();
    rasterizer.Close();
    loaded = false;
    handle = nullptr;
}

bool Font::LoadFromFile(const uint8_t* data, size_t length) {
    ReleaseGL();
    // Everything is released first, so a failed load leaves no part of an earlier load. The size
    // must already lie in 1..kMaxSize.
    if (!data || length == 0 || length > kMaxFileSize || size < 1 || size > kMaxSize) return false;
    batch.Prepare();
    // Glyphs render at 1.5 times the nominal size, truncated: size 18 gives 27, and size 25 gives
    // 37.
    const int wantedRenderSize = static_cast<int>(size * 1.5f);
    if (!rasterizer.Open(data, length, wantedRenderSize)) {
        ReleaseGL();
        return false;
    }
    renderSize = wantedRenderSize;

    // The painter takes the colours, shadow and outline shift as they are now. Changing them later
    // has no effect until the next load.
    painter.Setup(topColour, middleColour, bottomColour, shadowColour, shadowOffset, premultiply, outlineShift);

    if (!cache.Build(size, bold, mipmaps)) {
        ReleaseGL();
        return false;
    }
    // Every load resets lineHeight to the nominal size, which overwrites any value set before.
    lineHeight = static_cast<float>(size);
    loaded = true;
    handle = this;
    cache.AddLanguageTexts();
    return true;
}

// Pending quads are drawn before the non-ASCII glyphs are dropped and the current language's
// characters are rendered again. The outline layer gets the same treatment.
void Font::ReleaseLanguageParts() {
    if (!loaded) return;
    if (RAL::CurrentBatch() == this) RAL::SetBatch(nullptr);
    batch.Draw();
    cache.ForgetExtra();
    cache.AddLanguageTexts();
    if (outlineLayer) outlineLayer->ReleaseLanguageParts();
}

int32_t Font::KerningOf(uint32_t leftChar, uint32_t rightChar) const {
    return rasterizer.KerningOf(leftChar, rightChar);
}

TextStyle Font::Style() const {
    TextStyle style;
    style.lineHeight = lineHeight;
    style.scale = scale;
    style.scaleY = scaleY;
    style.kerningScale = kerningScale;
    style.fixedAdvance = fixedAdvance;
    style.tabWidth = tabWidth;
    style.lineAlign = lineAlign;
    style.flipVertical = flipVertical;
    return style;
}

float Font::MeasureWidth(const char* text, uint32_t length, bool stopAtSpace, bool dropLastAdvance) {
    if (!loaded || !text) return 0.0f;
    return layout.Measure(Style(), text, length, stopAtSpace, dropLastAdvance);
}

float Font::DrawText(const char* text, float maxWidth, bool measureOnly, float* widestLine, float maxHeight) {
    // Cleared at entry, so the early return below still leaves a defined width.
    if (widestLine) *widestLine = 0.0f;
    if (!loaded || !text) return 0.0f;
    const size_t length = std::strlen(text);
    // Nothing is drawn while measuring or without a started render layer, but the layout still
    // runs so the sizes are returned.
    const bool draw = !measureOnly && RAL::IsStarted();
    if (RAL::CurrentBatch() == this) RAL::SetBatch(nullptr);
    batch.BeginText();
    // Characters seen for the first time are rendered before the layout, and
    // the extra texture is rebuilt once for all of them.
    cache.AddMissing(text, length);
    if (draw && cache.ExtraOutOfDate()) {
        batch.Draw();
        cache.RebuildExtraTexture();
    }
    // Aligned lines: a measuring pass first finds where each line ends.
    TextLayout::Lines lines = measureOnly && collectingLines ? TextLayout::Lines::Collect : TextLayout::Lines::Plain;
    // Alignment needs each line's end before its first glyph is placed, so the text is laid out
    // twice. The recursive measuring call collects the line ends, the batch restarts, and this
    // pass uses them. For example, lineAlign 0.5 with maxWidth 200 centres each line in 200
    // pixels.
    if (draw && maxWidth > 0.0f && lineAlign > 0.0f) {
        collectingLines = true;
        DrawText(text, maxWidth, true, nullptr, maxHeight);
        collectingLines = false;
        batch.BeginText();
        lines = TextLayout::Lines::Aligned;
    }
    const TextExtent extent = layout.Lay(Style(), text, length, penStart[0], penStart[1], maxWidth, maxHeight, lines,
                                         draw ? &batch : nullptr, colour);
    batch.EndText();
    if (batch.Pending()) {
        // A kept batch is drawn by the render layer before anything changes
        // how it would draw; without that hook it is drawn now.
        if (keepBatch && !RAL::CurrentBatch())
            RAL::SetBatch(this);
        else
            batch.Draw();
    }
    if (widestLine) *widestLine = extent.widest;
    return extent.height;
}

void Font::FlushBatch() {
    // A batch that is still inside a text is not drawn here.
    if (!batch.InText()) batch.Draw();
}

void Font::SetDrawColour(const float rgba[4]) {
    // Components are clamped to 0..1, and premultiplied glyphs get RGB times alpha. For example,
    // (1, 0.5, 0, 0.5) gives colour (128, 64, 0, 128).
    const float a = std::min(1.0f, std::max(0.0f, rgba[3]));
    const bool pre = PremultipliedGlyphs();
    for (int k = 0; k < 3; ++k) {
        const float c = std::min(1.0f, std::max(0.0f, rgba[k]));
        colour[k] = static_cast<uint8_t>(std::lround((pre ? c * a : c) * 255.0f));
    }
    colour[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
}

Font* Font::OutlineLayer(float width) {
    // Null for an outline layer itself (outlineShift > 0), for a font that is not loaded, and for
    // a non-finite or non-positive width.
    if (!loaded || outlineShift > 0 || !std::isfinite(width) || width <= 0.0f) return nullptr;
    // The nominal width becomes render pixels by dividing by kMetricScale and rounding, then
    // clamping to 1..kMaxOutlineShift.
    const int shift = std::max(1, std::min(kMaxOutlineShift, static_cast<int>(std::lround(width / kMetricScale))));
    // A layer with the same shift is reused. A width with a different shift replaces the layer
    // with a newly loaded one.
    if (outlineLayer && outlineLayer->outlineShift == shift) return outlineLayer.Get();
    outlineLayer = MakeRefCounted<Font>();
    Font& f = *outlineLayer;
    f.size = size;
    f.bold = bold;
    f.premultiply = premultiply;
    f.mipmaps = mipmaps;
    std::memcpy(f.topColour, topColour, 4);
    std::memcpy(f.middleColour, middleColour, 4);
    std::memcpy(f.bottomColour, bottomColour, 4);
    std::memcpy(f.shadowColour, shadowColour, 4);
    f.shadowOffset[0] = shadowOffset[0];
    f.shadowOffset[1] = shadowOffset[1];
    f.outlineShift = shift;
    // Loads from the face bytes this font's rasterizer kept, so no file is read. On failure the
    // layer is dropped and null is returned.
    if (!f.LoadFromFile(rasterizer.FileBytes().data(), rasterizer.FileBytes().size())) {
        outlineLayer.Reset();
    }
    return outlineLayer.Get();
}

void Font::DrawOutline(const char* text, float width, const float rgba[4], float maxWidth, float maxHeight) {
    Font* layer = OutlineLayer(width);
    if (!layer || !text) return;
    // The layer lays the text out as this font does now.
    std::memcpy(layer->penStart, penStart, sizeof penStart);
    layer->lineHeight = lineHeight;
    layer->scale = scale;
    layer->scaleY = scaleY;
    layer->kerningScale = kerningScale;
    layer->fixedAdvance = fixedAdvance;
    layer->tabWidth = tabWidth;
    layer->lineAlign = lineAlign;
    layer->flipVertical = flipVertical;
    layer->SetDrawColour(rgba);
    layer->DrawText(text, maxWidth, false, nullptr, maxHeight);
}

void Font::ApplyBlend(bool additive) const {
    // Pending batched drawing is flushed first so it draws under the blend state it was queued
    // with.
    RAL::FlushBatch();
    RAL::Enable(CapBlend);
    // Premultiplied glyphs already hold colour times alpha, so the source factor is one. Additive
    // drawing uses one as the destination factor; otherwise it is one minus source alpha.
    const RAL_BlendFactor source = PremultipliedGlyphs() ? BlendOne : BlendSrcAlpha;
    RAL::SetBlend(source, additive ? BlendOne : BlendOneMinusSrcAlpha);
}

}  // namespace Orvel
