/*
 * Decodes picture files and uploads pixels into GL textures through the render abstraction layer.
 * Resource options set the filter, wrap, mipmap, premultiply, tile and downscale fields. Upload
 * gathers these with Settings and passes them, with the card's capabilities and maximum size, to
 * PrepareTextureImage; the Manipulate callback runs the kind's manipulators. The prepared level 0
 * is then uploaded, and further mip levels are built on the CPU when the driver cannot make them.
 * Texture2D::Bind applies the coordinate scale stored by the last successful upload.
 */
#include "Texture.h"

#include <cstdio>

#include "PngCodec.h"
#include "RAL.h"
#include "TextureManipulators.h"
#include "TextureWrapper.h"
#include "engine/core/FileData.h"
#include "engine/core/FileSystem.h"

namespace Orvel {

namespace {

// Decoder for kinds other than PNG; while it is null those kinds fail to decode.
ImageDecodeFunction g_decoder = nullptr;

// PCX and JPEG have no alpha channel, which LoadFromMemory relies on.
constexpr int kFileKindPng = 1;
constexpr int kFileKindPcx = 3;
constexpr int kFileKindJpeg = 4;
// Upper bound of the downscale option and of each tile count: beyond them a
// picture would vanish or become huge.
constexpr int kMaxDownscale = 64;
constexpr int kMaxTiles = 64;

// PrepareTextureImage passes the texture back as context, so the manipulators see its kind.
void Manipulate(void* context, uint32_t width, uint32_t height, uint8_t* pixels) {
    Texture* texture = static_cast<Texture*>(context);
    TextureManipulators::Apply(texture, texture->kind, width, height, pixels);
}

}  // namespace

void SetImageDecoder(ImageDecodeFunction decoder) { g_decoder = decoder; }

bool DecodeImageFile(const uint8_t* data, size_t size, int fileKind, std::vector<uint8_t>& rgba, uint32_t& width,
                     uint32_t& height) {
    // Outputs are cleared first, so every failure leaves an empty picture of size 0.
    rgba.clear();
    width = height = 0;
    if (!data || size == 0) return false;
    if (fileKind == kFileKindPng) return DecodePngRgba(data, size, 16384, rgba, width, height);
    // A registered decoder's result counts only with nonzero sizes and exactly width*height*4
    // bytes, e.g. 24 bytes for 2 x 3. Anything else is discarded below.
    if (g_decoder && g_decoder(data, size, fileKind, rgba, width, height) && width && height &&
        rgba.size() == static_cast<size_t>(width) * height * 4)
        return true;
    rgba.clear();
    width = height = 0;
    return false;
}

Texture::~Texture() { Texture::ReleaseGL(); }

void Texture::ReleaseGL() {
    if (RAL::TextureWrapper* w = Wrapper()) w->Release();
    // With the handle cleared, a later CreateGL makes a new wrapper.
    handle = nullptr;
}

bool Texture::CreateGL() {
    // Repeated calls keep the existing texture. A new wrapper that is not valid is released, and
    // the handle stays null.
    if (handle) return true;
    RAL::TextureWrapper* w = new RAL::TextureWrapper;
    if (!w->IsValid()) {
        w->Release();
        return false;
    }
    handle = w;
    return true;
}

void Texture::SetOptions(const ResourceParameter* parameters, uint32_t count) {
    // The names are hashed once, on first use.
    static const NameId kFilter = HashName("filter"), kRepeat = HashName("repeat"),
                        kPremultiply = HashName("premultiply"), kTiles = HashName("tiles"),
                        kDownscale = HashName("downscale");
    static const NameId kNearest = HashName("nearest"), kBilinear = HashName("bilinear"),
                        kDefault = HashName("default"), kBilinearMipmap = HashName("bilinear_mipmap"),
                        kTrilinearMipmap = HashName("trilinear_mipmap"), kBilinearPrescale = HashName("bilinear_x2"),
                        kRepeatValue = HashName("repeat"), kClamp = HashName("clamp"), kTrue = HashName("true");
    for (uint32_t i = 0; parameters && i < count; ++i) {
        const ResourceParameter& p = parameters[i];
        // Unknown ids and values are ignored, so those fields keep their earlier settings.
        if (p.id == 0) continue;
        if (p.id == kFilter) {
            if (p.valueId == kNearest) {
                filter = RAL::FilterNearest;
                mipmaps = false;
            } else if (p.valueId == kBilinear) {
                filter = RAL::FilterBilinear;
                mipmaps = false;
            } else if (p.valueId == kDefault) {
                // Mipmaps are used only when the layer reports MipmapDefault.
                mipmaps = RAL::HasCapability(RAL::MipmapDefault);
                filter = mipmaps ? RAL::FilterBilinearMipmap : RAL::FilterBilinear;
            } else if (p.valueId == kBilinearMipmap) {
                filter = RAL::FilterBilinearMipmap;
                mipmaps = true;
            } else if (p.valueId == kTrilinearMipmap) {
                filter = RAL::FilterTrilinear;
                mipmaps = true;
            } else if (p.valueId == kBilinearPrescale) {
                filter = RAL::FilterBilinear;
                mipmaps = false;
                // Only this value sets preScale; other filter values leave it as it was.
                preScale = 2;
            }
        } else if (p.id == kRepeat) {
            if (p.valueId == kRepeatValue) wrap = RAL::WrapRepeat;
            if (p.valueId == kClamp) wrap = RAL::WrapClampToEdge;
        } else if (p.id == kPremultiply) {
            // Premultiplying is turned on only in the layer's premultiplied mode and is never
            // turned off here.
            if (p.valueId == kTrue && RAL::PremultipliedMode()) premultiply = true;
        } else if (p.id == kTiles) {
            int x = 0, y = 0;
            // Both numbers must parse, or tiles stay unchanged. Each is clamped to 0..64, e.g.
            // "-1,100" gives 0 and 64.
            if (std::sscanf(p.text.CStr(), "%d,%d", &x, &y) == 2) {
                tiles[0] = x < 0 ? 0 : (x > kMaxTiles ? kMaxTiles : x);
                tiles[1] = y < 0 ? 0 : (y > kMaxTiles ? kMaxTiles : y);
            }
        } else if (p.id == kDownscale) {
            const int d = p.text.ToInt();
            downscale = d < 1 ? 1 : (d > kMaxDownscale ? kMaxDownscale : d);
        }
    }
}

bool Texture::LoadFromFile(const FileData& file) {
    if (!file.IsLoaded()) return false;
    return LoadFromMemory(file.Bytes(), file.Size(), file.kind);
}

bool Texture::LoadFromMemory(const uint8_t* data, size_t size, int fileKind) {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    if (!DecodeImageFile(data, size, fileKind, rgba, w, h)) return false;
    // Pictures without an alpha channel are never premultiplied.
    const bool keep = premultiply;
    if (fileKind == kFileKindJpeg || fileKind == kFileKindPcx) premultiply = false;
    const bool ok = Upload(rgba.data(), w, h);
    premultiply = keep;
    return ok;
}

TextureSettings Texture::Settings() const {
    TextureSettings s;
    s.filter = filter;
    s.wrap = wrap;
    s.mipmaps = mipmaps;
    s.premultiply = premultiply;
    s.preScale = preScale;
    s.downscale = downscale;
    s.tiles[0] = tiles[0];
    s.tiles[1] = tiles[1];
    return s;
}

bool Texture::Upload(const uint8_t* pixels, uint32_t width, uint32_t height) {
    if (!pixels || width == 0 || height == 0 || !RAL::IsStarted() || !CreateGL()) return false;
    // Cleared before preparing, so a failed upload leaves the texture matrix unscaled.
    useCoordScale = false;
    PreparedTexture prepared;
    if (!PrepareTextureImage(Settings(), RAL::Capabilities(), RAL::MaxTextureSize(), pixels, width, height, prepared,
                             Manipulate, this))
        return false;
    // The logical size is what callers see. It can differ from the prepared width and height that
    // are uploaded.
    size[0] = prepared.logicalWidth;
    size[1] = prepared.logicalHeight;
    size[2] = 0;

    RAL::TextureWrapper* w = Wrapper();
    // The filter, mipmap and wrap setters take no texture, so the binding must come first.
    w->Bind();
    RAL::TextureWrapper::SetFilter(prepared.filter);
    if (RAL::HasCapability(RAL::GenerateMipmap)) RAL::TextureWrapper::SetGenerateMipmap(prepared.generateMipmap);
    RAL::TextureWrapper::SetWrap(prepared.wrap);
    if (!RAL::TextureWrapper::Upload(0, prepared.width, prepared.height, prepared.pixels.data())) return false;
    if (prepared.mipmaps && !prepared.generateMipmap) {
        // The driver cannot make the levels; make them here, down to 1 x 1.
        std::vector<uint8_t> level = prepared.pixels, next;
        uint32_t lw = prepared.width, lh = prepared.height;
        // Each level halves the previous one until both sides are 1. A failed upload stops the
        // chain, keeping the levels already made.
        for (int index = 1; lw > 1 || lh > 1; ++index) {
            uint32_t nw = 0, nh = 0;
            HalveImage(level, lw, lh, next, nw, nh);
            if (!RAL::TextureWrapper::Upload(index, nw, nh, next.data())) break;
            level.swap(next);
            lw = nw;
            lh = nh;
        }
    }
    // The scale is copied only after level 0 has uploaded.
    for (int i = 0; i < 3; ++i) coordScale[i] = prepared.coordScale[i];
    useCoordScale = prepared.useCoordScale;
    return true;
}

bool Texture2D::Bind() {
    RAL::TextureWrapper* w = Wrapper();
    if (!w) return false;
    w->Bind();
    // The reset keeps the scale of an earlier padded texture from carrying over to this one.
    if (useCoordScale)
        RAL::SetTextureScale(1.0f / coordScale[0], 1.0f / coordScale[1], coordScale[2]);
    else
        RAL::ResetTextureScale();
    return true;
}

}  // namespace Orvel
