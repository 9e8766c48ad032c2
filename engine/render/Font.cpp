#include "Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AtlasPacker.h"
#include "TextureWrapper.h"
#include "engine/core/FileData.h"
#include "engine/core/Locale.h"
#include "engine/core/NameId.h"
#include "engine/core/Utf8.h"

namespace Orvel {

namespace {

constexpr uint32_t kGlyphSpacing = 4;  // between ASCII glyph boxes, and room after each extra glyph image
constexpr float kNoLimit = 10000000.0f;
constexpr uint32_t kMeasureLimit = 10000;
// Lines of one text that are aligned; the rest sit at the left.
constexpr size_t kMaxAlignedLines = 1024;
constexpr int kMaxShadowOffset = 32;
constexpr float kMaxFactor = 1000.0f;

// The bucket of a character outside ASCII: the last byte of its UTF-8 form.
inline uint32_t BucketOf(uint32_t code) { return 0x80u | (code & 0x3Fu); }

uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// Side of a square texture for n glyphs of the nominal size.
uint64_t TextureSideFor(uint32_t n, int size) {
    const uint64_t cells = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)) + 1.0);
    const uint64_t want = cells * static_cast<uint64_t>(size);
    return want > 0x40000000u ? want : NextPowerOfTwo(static_cast<uint32_t>(want));
}

bool ParseColour(const char* text, uint8_t out[4]) {
    unsigned r = 0, g = 0, b = 0, a = 0;
    if (!text || std::sscanf(text, "#%02x%02x%02x%02x", &r, &g, &b, &a) != 4) return false;
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    out[3] = static_cast<uint8_t>(a);
    return true;
}

float Factor(const StringDynA& text, float fallback) {
    const float v = text.ToFloat();
    if (!std::isfinite(v)) return fallback;
    return std::max(-kMaxFactor, std::min(kMaxFactor, v));
}

}  // namespace

Font::Font() { std::memset(extraGlyphs, 0, sizeof extraGlyphs); }

Font::~Font() { Font::ReleaseGL(); }

void Font::SetOptions(const ResourceParameter* parameters, uint32_t count) {
    static const NameId kScale = HashName("scale"), kScaleY = HashName("scale_y"),
                        kKerningScale = HashName("kerning_scale"), kShadowOffset = HashName("shadow_offset"),
                        kShadow = HashName("shadow"), kColor = HashName("color"), kBold = HashName("bold"),
                        kPremultiply = HashName("premultiply"), kFontSize = HashName("font_size"),
                        kFixedAdvance = HashName("fixed_advance"), kTabWidth = HashName("tab_width"),
                        kMiddleColor = HashName("middle_color"), kBottomColor = HashName("bottom_color"),
                        kMipmaps = HashName("mipmaps"), kTrue = HashName("true");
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
            if (ParseColour(p.text.CStr(), topColour)) std::memcpy(bottomColour, topColour, 4);
        } else if (p.id == kBold) {
            if (p.valueId == kTrue) bold = true;
        } else if (p.id == kPremultiply) {
            if (p.valueId == kTrue && RAL::PremultipliedMode()) premultiply = true;
        } else if (p.id == kFontSize) {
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
            mipmaps = p.valueId == kTrue;
        }
    }
}

bool Font::LoadResource(const FileData& file) {
    if (!file.IsLoaded()) return false;
    return LoadFromFile(file.Bytes(), file.Size());
}

bool Font::IsIntact() const { return loaded && asciiTexture != nullptr; }

void Font::ReleaseGL() {
    if (RAL::CurrentBatch() == this) RAL::SetBatch(nullptr);
    if (outlineLayer) outlineLayer->Release();
    outlineLayer = nullptr;
    vertices.Reset();
    batchTexture = nullptr;
    batchGlyphs = 0;
    FreeExtraGlyphs();
    for (Glyph_TextGL& g : asciiGlyphs) g = Glyph_TextGL();
    if (asciiTexture) asciiTexture->Release();
    if (extraTexture) extraTexture->Release();
    asciiTexture = extraTexture = nullptr;
    asciiSize[0] = asciiSize[1] = extraSize[0] = extraSize[1] = 0;
    rasterizer.Close();
    loaded = false;
    handle = nullptr;
}

void Font::FreeExtraGlyphs() {
    for (Bucket*& b : extraGlyphs) {
        delete b;
        b = nullptr;
    }
    extraImages.clear();
    extraRecords = 0;
    extraDirty = false;
}

bool Font::LoadFromFile(const uint8_t* data, size_t length) {
    ReleaseGL();
    if (!data || length == 0 || length > kMaxFileSize || size < 1 || size > kMaxSize) return false;
    vertices.Reserve(kBatchVertices);
    vertices.SetPrimitive(PrimTriangles);
    const int wantedRenderSize = static_cast<int>(size * 1.5f);
    if (!rasterizer.Open(data, length, wantedRenderSize)) {
        ReleaseGL();
        return false;
    }
    renderSize = wantedRenderSize;

    GlyphPaint paint;
    std::memcpy(paint.topColour, topColour, 4);
    std::memcpy(paint.middleColour, middleColour, 4);
    std::memcpy(paint.bottomColour, bottomColour, 4);
    std::memcpy(paint.shadowColour, shadowColour, 4);
    paint.shadowOffset[0] = shadowOffset[0];
    paint.shadowOffset[1] = shadowOffset[1];
    paint.premultiply = premultiply;
    paint.outlineShift = outlineShift;
    painter.Setup(paint);

    if (!BuildAsciiTexture()) {
        ReleaseGL();
        return false;
    }
    lineHeight = static_cast<float>(size);
    loaded = true;
    handle = this;
    PrerenderLanguageTexts();
    return true;
}

void Font::SetMetrics(Glyph_TextGL& g, const GlyphCoverage& c) const {
    uint32_t w = 0, h = 0;
    painter.Box(c, w, h);
    g.glyphIndex = c.glyphIndex;
    g.left = static_cast<float>(c.bitmapLeft - painter.InkLeft()) * kMetricScale;
    g.top = static_cast<float>(size - (c.bitmapTop + painter.InkTop()) - 1) * kMetricScale;
    g.width = static_cast<float>(w) * kMetricScale;
    g.height = static_cast<float>(h) * kMetricScale;
    g.advance = c.advance * kMetricScale;
}

bool Font::UploadTexture(RAL::TextureWrapper*& wrapper, const uint8_t* image, uint32_t width, uint32_t height) {
    if (!RAL::IsStarted()) return false;
    if (!wrapper) {
        wrapper = new RAL::TextureWrapper;
        if (!wrapper->IsValid()) {
            wrapper->Release();
            wrapper = nullptr;
            return false;
        }
    }
    wrapper->Bind();
    RAL::TextureWrapper::SetWrap(RAL::WrapClampToEdge);
    const bool generate = mipmaps && RAL::HasCapability(RAL::Capability20) && RAL::HasCapability(RAL::GenerateMipmap);
    RAL::TextureWrapper::SetFilter(generate ? RAL::FilterBilinearMipmap : RAL::FilterBilinear);
    if (RAL::HasCapability(RAL::GenerateMipmap)) RAL::TextureWrapper::SetGenerateMipmap(generate);
    return painter.Rgba() ? RAL::TextureWrapper::Upload(0, width, height, image)
                      : RAL::TextureWrapper::UploadAlpha(0, width, height, image);
}

bool Font::BuildAsciiTexture() {
    const uint64_t side = TextureSideFor(96, size);
    if (side > kMaxTextureSide) return false;
    std::vector<GlyphCoverage> glyphs(96);
    std::vector<uint32_t> widths(96, 0), heights(96, 0);
    for (uint32_t i = 0; i < 96; ++i) {
        Glyph_TextGL& g = asciiGlyphs[i];
        g = Glyph_TextGL();
        g.charCode = 32 + i;
        if (!rasterizer.Render(32 + i, bold, glyphs[i])) continue;
        painter.Box(glyphs[i], widths[i], heights[i]);
        // A glyph wider than the texture cannot be placed: it keeps its advance only.
        if (widths[i] > side) widths[i] = heights[i] = 0;
        SetMetrics(g, glyphs[i]);
        if (widths[i] == 0) g.width = g.height = 0.0f;
    }
    AtlasShelfPage page(static_cast<uint32_t>(side), static_cast<uint32_t>(side), kMaxTextureSide, kGlyphSpacing);
    std::vector<uint32_t> positions(96 * 2, 0);
    for (uint32_t i = 0; i < 96; ++i)
        if (!page.Add(widths[i], heights[i], positions[i * 2], positions[i * 2 + 1])) return false;
    const uint32_t height = page.Height();
    asciiSize[0] = static_cast<uint32_t>(side);
    asciiSize[1] = height;
    const size_t bpp = painter.BytesPerPixel();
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
    painter.Premultiply(image.data(), static_cast<size_t>(side) * height);
    if (RAL::IsStarted()) {
        if (!UploadTexture(asciiTexture, image.data(), static_cast<uint32_t>(side), height)) return false;
        for (Glyph_TextGL& g : asciiGlyphs)
            if (g.width > 0.0f) g.texture = asciiTexture;
    }
    return true;
}

// ---- glyphs outside ASCII ----

const Glyph_TextGL* Font::FindExtraGlyph(uint32_t code) const {
    if (code < 128) return nullptr;
    const Bucket* b = extraGlyphs[BucketOf(code)];
    if (!b) return nullptr;
    for (const Glyph_TextGL* g : *b)
        if (g->charCode == code) return g;
    return nullptr;
}

uint32_t Font::ExtraGlyphCount() const { return extraRecords; }

const Glyph_TextGL* Font::ExtraGlyph(uint32_t code) {
    const Glyph_TextGL* g = FindExtraGlyph(code);
    return g ? g : AddExtraGlyph(code);
}

Glyph_TextGL* Font::AddExtraGlyph(uint32_t code) {
    if (!rasterizer.IsOpen() || code < 128 || code > 0x10FFFF || extraRecords >= kMaxExtraRecords) return nullptr;
    GlyphCoverage c;
    const bool found = rasterizer.Render(code, bold, c);
    Glyph_TextGL* g = new Glyph_TextGL;
    g->charCode = code;
    if (found) {
        SetMetrics(*g, c);
        uint32_t w = 0, h = 0;
        painter.Box(c, w, h);
        // Past the largest extra texture there is no room for another image.
        const bool room = TextureSideFor(static_cast<uint32_t>(extraImages.size() + 1), size) <= kMaxTextureSide;
        if (w && h && room) {
            const size_t bpp = painter.BytesPerPixel();
            g->boxWidth = w + kGlyphSpacing;
            g->boxHeight = h + kGlyphSpacing;
            g->pixels.assign(static_cast<size_t>(g->boxWidth) * g->boxHeight * bpp, 0);
            painter.Paint(c, g->pixels.data(), g->boxWidth, 0, 0);
            painter.Premultiply(g->pixels.data(), static_cast<size_t>(g->boxWidth) * g->boxHeight);
            extraImages.push_back(g);
            extraDirty = true;
        } else {
            g->width = g->height = 0.0f;
        }
    }
    Bucket*& bucket = extraGlyphs[BucketOf(code)];
    if (!bucket) bucket = new Bucket;
    bucket->Add(g);
    ++extraRecords;
    return g;
}

bool Font::AddMissingGlyphs(const char* text, size_t length) {
    if (!text || !rasterizer.IsOpen()) return false;
    bool added = false;
    size_t at = 0;
    while (at < length) {
        const uint32_t code = Utf8Next(text, length, at);
        if (code == kUtf8NoChar || code < 128 || FindExtraGlyph(code)) continue;
        if (AddExtraGlyph(code)) added = true;
    }
    if (added) TrimExtraGlyphs();
    return added;
}

void Font::PrerenderLanguageTexts() {
    StringDynA texts;
    LocaleManager::Instance().AllTexts(texts);
    AddMissingGlyphs(texts.CStr(), texts.Length());
    if (extraDirty) RebuildExtraTexture();
}

void Font::ReleaseLanguageParts() {
    if (!loaded) return;
    if (RAL::CurrentBatch() == this) RAL::SetBatch(nullptr);
    DrawPending();
    FreeExtraGlyphs();
    PrerenderLanguageTexts();
    if (outlineLayer) outlineLayer->ReleaseLanguageParts();
}

bool Font::PlaceExtraGlyphs(uint32_t& width, uint32_t& height, std::vector<uint32_t>* positions) const {
    width = height = 0;
    if (extraImages.empty()) return true;
    const uint64_t side = TextureSideFor(static_cast<uint32_t>(extraImages.size()), size);
    if (side > kMaxTextureSide) return false;
    width = static_cast<uint32_t>(side);
    // The images hold their own room on the right and below.
    AtlasShelfPage page(width, width, kMaxExtraHeight, 0);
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

void Font::TrimExtraGlyphs() {
    // A glyph without room keeps its place in the text but shows nothing:
    // first those wider than the texture, then the newest until the rest fits.
    auto strip = [](Glyph_TextGL* g) {
        std::vector<uint8_t>().swap(g->pixels);
        g->boxWidth = g->boxHeight = 0;
        g->width = g->height = 0.0f;
        g->texture = nullptr;
    };
    uint32_t w = 0, h = 0;
    while (!extraImages.empty()) {
        const uint64_t side = TextureSideFor(static_cast<uint32_t>(extraImages.size()), size);
        if (side <= kMaxTextureSide) {
            const auto wide = std::find_if(extraImages.begin(), extraImages.end(),
                                           [side](const Glyph_TextGL* g) { return g->boxWidth > side; });
            if (wide != extraImages.end()) {
                strip(*wide);
                extraImages.erase(wide);
                continue;
            }
            if (PlaceExtraGlyphs(w, h, nullptr)) break;
        }
        strip(extraImages.back());
        extraImages.pop_back();
    }
}

void Font::RebuildExtraTexture() {
    if (!RAL::IsStarted()) return;  // stays out of date until drawn with a render layer
    extraDirty = false;
    TrimExtraGlyphs();
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> positions;
    if (extraImages.empty() || !PlaceExtraGlyphs(width, height, &positions)) {
        for (Glyph_TextGL* g : extraImages) g->texture = nullptr;
        return;
    }
    const size_t bpp = painter.BytesPerPixel();
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * bpp, 0);
    for (size_t i = 0; i < extraImages.size(); ++i) {
        const Glyph_TextGL& g = *extraImages[i];
        const uint32_t x = positions[i * 2], y = positions[i * 2 + 1];
        const size_t rowBytes = static_cast<size_t>(g.boxWidth) * bpp;
        for (uint32_t row = 0; row < g.boxHeight; ++row)
            std::memcpy(&image[(static_cast<size_t>(y + row) * width + x) * bpp], &g.pixels[row * rowBytes], rowBytes);
    }
    const bool ok = UploadTexture(extraTexture, image.data(), width, height);
    extraSize[0] = ok ? width : 0;
    extraSize[1] = ok ? height : 0;
    for (size_t i = 0; i < extraImages.size(); ++i) {
        Glyph_TextGL& g = *extraImages[i];
        const uint32_t x = positions[i * 2], y = positions[i * 2 + 1];
        const uint32_t w = g.boxWidth - kGlyphSpacing, h = g.boxHeight - kGlyphSpacing;
        g.texture = ok ? extraTexture : nullptr;
        g.texLeft = static_cast<float>(x) / static_cast<float>(width);
        g.texTop = static_cast<float>(y) / static_cast<float>(height);
        g.texRight = static_cast<float>(x + w) / static_cast<float>(width);
        g.texBottom = static_cast<float>(y + h) / static_cast<float>(height);
    }
}

// ---- layout ----

int32_t Font::KerningOf(uint32_t leftChar, uint32_t rightChar) const { return rasterizer.KerningOf(leftChar, rightChar); }

float Font::MeasureWidth(const char* text, uint32_t length, bool stopAtSpace, bool dropLastAdvance) {
    if (!loaded || !text) return 0.0f;
    const size_t limit = length ? length : kMeasureLimit;
    const size_t avail = ::strnlen(text, limit);
    const bool fixed = fixedAdvance >= 0.0f;
    // Kerning is counted in render units (26.6) and advances in nominal pixels;
    // the kerning is not scaled with the font, the advances are.
    double kerning = 0.0, advances = 0.0, tabbed = 0.0;
    float last = 0.0f;
    uint32_t previous = 0, previousChar = 0;
    size_t at = 0;
    while (at < avail) {
        const uint32_t code = Utf8Next(text, avail, at);
        if (code == kUtf8NoChar) continue;
        if (code == ' ' && stopAtSpace) break;
        if (code < 32) {
            if (code == '\t' && tabWidth > 0.0f && scale != 0.0f) {
                const double w = tabbed + advances + kerning * kerningScale * kMetricScale / 64.0 / scale;
                tabbed = (std::floor(w / tabWidth) + 1.0) * tabWidth;
                kerning = advances = 0.0;
                last = 0.0f;
            }
            break;
        }
        const Glyph_TextGL* g = code < 128 ? &asciiGlyphs[code - 32] : ExtraGlyph(code);
        if (!g || !g->glyphIndex) continue;
        if (fixed) {
            advances += fixedAdvance;
            last = fixedAdvance;
        } else {
            if (previous) kerning += rasterizer.PairKerning(previousChar, previous, code, g->glyphIndex);
            advances += static_cast<double>(g->advance) * kerningScale;
            last = g->advance * kerningScale;
        }
        previous = g->glyphIndex;
        previousChar = code;
    }
    if (dropLastAdvance) advances -= last;
    const double width = (tabbed + advances) * scale + kerning * kerningScale * kMetricScale / 64.0;
    return static_cast<float>(width);
}

float Font::DrawText(const char* text, float maxWidth, bool measureOnly, float* widestLine, float maxHeight) {
    if (widestLine) *widestLine = 0.0f;
    if (!loaded || !text) return 0.0f;
    const bool wrap = maxWidth > 0.0f;
    if (!wrap) maxWidth = kNoLimit;
    if (maxHeight <= 0.0f) maxHeight = kNoLimit;
    const size_t length = std::strlen(text);
    const bool draw = !measureOnly && RAL::IsStarted();
    if (RAL::CurrentBatch() == this) RAL::SetBatch(nullptr);
    drawing = true;
    arraysBound = false;
    // Characters seen for the first time are rendered before the layout, and
    // the extra texture is rebuilt once for all of them.
    AddMissingGlyphs(text, length);
    if (draw && extraDirty) {
        DrawPending();
        RebuildExtraTexture();
    }

    const float startX = penStart[0], startY = penStart[1];
    const float lineStep = lineHeight * scale * scaleY;
    const bool fixed = fixedAdvance >= 0.0f;
    // Aligned lines: a measuring pass first finds where each line ends.
    const bool align = draw && wrap && lineAlign > 0.0f;
    const bool collect = measureOnly && collectingLines;
    if (align) {
        lineWidths.clear();
        collectingLines = true;
        DrawText(text, maxWidth, true, nullptr, maxHeight);
        collectingLines = false;
        drawing = true;
    }
    size_t line = 0;
    auto lineStart = [&](size_t n) {
        if (!align || n >= lineWidths.size()) return startX;
        return startX + std::max(0.0f, maxWidth - lineWidths[n]) * std::min(1.0f, lineAlign);
    };
    auto endLine = [&](float width) {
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
            previous = 0;
            continue;
        }
        if (code < 32) {
            if (code == '\t' && tabWidth > 0.0f) {
                const float step = tabWidth * scale;
                const float from = lineStart(line);
                if (step > 0.0f) x = from + (std::floor((x - from) / step) + 1.0f) * step;
                previous = 0;
                widest = std::max(widest, x - from);
            }
            continue;
        }
        const Glyph_TextGL* g = code < 128 ? &asciiGlyphs[code - 32] : FindExtraGlyph(code);
        if (!g || !g->glyphIndex) continue;
        if (!fixed && previous)
            x += static_cast<float>(rasterizer.PairKerning(previousChar, previous, code, g->glyphIndex)) * kerningScale *
                 kMetricScale / 64.0f;
        previous = g->glyphIndex;
        previousChar = code;
        if (draw && code != ' ' && g->texture && g->width > 0.0f) {
            if (g->texture != batchTexture || batchGlyphs >= static_cast<uint32_t>(kBatchGlyphs)) {
                DrawPending();
                batchTexture = g->texture;
            }
            float x0 = x + g->left * scale;
            float y0 = y + g->top * scale * scaleY;
            float x1 = x0 + g->width * scale;
            float y1 = y0 + g->height * scale * scaleY;
            if (flipVertical) std::swap(y0, y1);
            if (vertices.AddQuad(x0, y0, x1, y1, g->texLeft, g->texTop, g->texRight, g->texBottom, colour))
                ++batchGlyphs;
        }
        x += fixed ? fixedAdvance * scale : g->advance * scale * kerningScale;
        widest = std::max(widest, x - lineStart(line));
        if (code == ' ' && wrap) {
            const float word = MeasureWidth(text + at, static_cast<uint32_t>(std::min<size_t>(length - at, kMeasureLimit)),
                                            true, false);
            if (x - lineStart(line) + word >= maxWidth) {
                if (y + lineStep >= maxHeight) break;
                // The space that ended the line is not part of its width.
                endLine(x - lineStart(line) - (fixed ? fixedAdvance * scale : g->advance * scale * kerningScale));
                x = lineStart(++line);
                y += lineStep;
                previous = 0;
            }
        }
    }
    endLine(x - lineStart(line));
    drawing = false;
    if (batchGlyphs) {
        // A kept batch is drawn by the render layer before anything changes
        // how it would draw; without that hook it is drawn now.
        if (keepBatch && !RAL::CurrentBatch())
            RAL::SetBatch(this);
        else
            DrawPending();
    }
    if (widestLine) *widestLine = widest;
    return y - startY + lineStep;
}

void Font::FlushBatch() {
    if (!drawing) DrawPending();
}

void Font::DrawPending() {
    if (!batchGlyphs || !batchTexture || !RAL::IsStarted()) {
        vertices.Reset();
        batchGlyphs = 0;
        return;
    }
    const bool registered = RAL::CurrentBatch() == this;
    if (registered) RAL::SetBatch(nullptr);
    batchTexture->Bind();
    RAL::ResetTextureScale();
    RAL::Enable(CapTexture2D);
    // The arrays stay bound through one DrawText unless another batch (that
    // may set its own) is waiting.
    if (!drawing || !arraysBound || RAL::CurrentBatch()) {
        vertices.Bind();
        arraysBound = drawing;
    }
    vertices.Draw();
    vertices.Reset();
    batchGlyphs = 0;
}

void Font::SetDrawColour(const float rgba[4]) {
    const float a = std::min(1.0f, std::max(0.0f, rgba[3]));
    const bool pre = PremultipliedGlyphs();
    for (int k = 0; k < 3; ++k) {
        const float c = std::min(1.0f, std::max(0.0f, rgba[k]));
        colour[k] = static_cast<uint8_t>(std::lround((pre ? c * a : c) * 255.0f));
    }
    colour[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
}

Font* Font::OutlineLayer(float width) {
    if (!loaded || outlineShift > 0 || !std::isfinite(width) || width <= 0.0f) return nullptr;
    const int shift = std::max(1, std::min(kMaxOutlineShift, static_cast<int>(std::lround(width / kMetricScale))));
    if (outlineLayer && outlineLayer->outlineShift == shift) return outlineLayer;
    if (outlineLayer) outlineLayer->Release();
    outlineLayer = new Font;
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
    if (!f.LoadFromFile(rasterizer.FileBytes().data(), rasterizer.FileBytes().size())) {
        outlineLayer->Release();
        outlineLayer = nullptr;
    }
    return outlineLayer;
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
    RAL::FlushBatch();
    RAL::Enable(CapBlend);
    const RAL_BlendFactor source = PremultipliedGlyphs() ? BlendOne : BlendSrcAlpha;
    RAL::SetBlend(source, additive ? BlendOne : BlendOneMinusSrcAlpha);
}

}  // namespace Orvel
