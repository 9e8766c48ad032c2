/*
 * Turns an RGBA picture and its settings into the level-0 pixels and GL parameters to upload.
 * PrepareTextureImage copies the picture, enlarges it by preScale and repeats it by tiles, then
 * records that size as the logical size. It runs the callback and premultiplication, then fits the
 * result to the renderer: power-of-two or square padding or resampling, the maximum texture size
 * and the downscale option. Each resize swaps a new buffer into out.pixels and updates out.width
 * and out.height. HalveImage builds the next mipmap level by averaging 2 x 2 blocks.
 */
#include "TexturePrepare.h"

#include "ImageOps.h"
#include "ImageScaler.h"
#include "RAL.h"

namespace Orvel {

namespace {

// Box-average resampling of t; on failure t is left as it was.
bool Resample(PreparedTexture& t, uint32_t width, uint32_t height) {
    std::vector<uint8_t> resized;
    ImageScaler_BoxAvg scaler;
    if (!scaler.Scale(resized, width, height, t.pixels.data(), t.width, t.height)) return false;
    t.pixels.swap(resized);
    t.width = width;
    t.height = height;
    return true;
}

}  // namespace

bool PrepareTextureImage(const TextureSettings& settings, uint32_t caps, int maxTextureSize, const uint8_t* pixels,
                         uint32_t width, uint32_t height, PreparedTexture& out, TextureManipulateFunction manipulate,
                         void* context) {
    // Resetting first means a false result never leaves pixels from an earlier call in out.
    out = PreparedTexture();
    if (!pixels || !PictureSizeAcceptable(width, height)) return false;
    // A limit of zero or below falls back to 2048.
    const uint32_t maxSize = maxTextureSize > 0 ? static_cast<uint32_t>(maxTextureSize) : 2048;
    out.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    out.width = width;
    out.height = height;

    if (settings.preScale > 1) {
        // The sizes are computed in 64 bits so a large factor cannot wrap before the limit check.
        // For example, 300 x 200 with preScale 3 becomes 900 x 600.
        const uint64_t w = uint64_t(width) * settings.preScale, h = uint64_t(height) * settings.preScale;
        if (!PictureSizeAcceptable(w, h)) return false;
        std::vector<uint8_t> enlarged;
        ImageScaler_Simple scaler;
        if (!scaler.Scale(enlarged, static_cast<uint32_t>(w), static_cast<uint32_t>(h), out.pixels.data(), width,
                          height))
            return false;
        out.pixels.swap(enlarged);
        out.width = static_cast<uint32_t>(w);
        out.height = static_cast<uint32_t>(h);
    }
    if (settings.tiles[0] > 1 || settings.tiles[1] > 1) {
        // A tile count of 0 or 1 keeps that axis as it is: tiles {3, 0} on 900 x 600 give 2700 x
        // 600.
        const uint64_t w = uint64_t(out.width) * (settings.tiles[0] > 1 ? settings.tiles[0] : 1);
        const uint64_t h = uint64_t(out.height) * (settings.tiles[1] > 1 ? settings.tiles[1] : 1);
        if (!PictureSizeAcceptable(w, h)) return false;
        std::vector<uint8_t> tiled;
        ImageScaler_Repeat scaler;
        if (!scaler.Scale(tiled, static_cast<uint32_t>(w), static_cast<uint32_t>(h), out.pixels.data(), out.width,
                          out.height))
            return false;
        out.pixels.swap(tiled);
        out.width = static_cast<uint32_t>(w);
        out.height = static_cast<uint32_t>(h);
    }
    // The logical size is taken before padding and resampling, so the texture reports the
    // picture's size and not the uploaded one.
    out.logicalWidth = out.width;
    out.logicalHeight = out.height;
    out.filter = settings.filter;
    out.wrap = settings.wrap;
    out.mipmaps = settings.mipmaps;

    if (manipulate) manipulate(context, out.width, out.height, out.pixels.data());
    if (settings.premultiply) PremultiplyAlpha(out.pixels.data(), static_cast<size_t>(out.width) * out.height);

    // When mipmaps are wanted but the card cannot generate them, level 0 must also be square.
    bool square = out.mipmaps && !(caps & RAL::GenerateMipmap);
    // A picture too large for the card loses its mipmaps and uses bilinear filtering; later it is
    // only resampled down to the limit.
    if (out.mipmaps && (out.width > maxSize || out.height > maxSize)) {
        out.mipmaps = false;
        out.filter = RAL::FilterBilinear;
        square = false;
    }
    // A mipmap filter without mipmaps would leave the texture incomplete
    // (drawn as if untextured).
    if (!out.mipmaps && out.filter >= RAL::FilterBilinearMipmap) out.filter = RAL::FilterBilinear;
    // Power-of-two sizes are required when the card lacks NPOT textures, when mipmaps lack
    // MipmapDefault, or when repeat wrapping lacks NpotRepeat.
    const bool powerOfTwo = !(caps & RAL::NpotTextures) || (out.mipmaps && !(caps & RAL::MipmapDefault)) ||
                            (out.wrap == RAL::WrapRepeat && !(caps & RAL::NpotRepeat));

    if ((powerOfTwo && (!IsPowerOfTwo(out.width) || !IsPowerOfTwo(out.height))) ||
        (square && out.width != out.height)) {
        // For example, 300 x 200 gives 512 x 256, and a square target makes both 512.
        uint32_t nw = PowerOfTwoAtOrAbove(out.width), nh = PowerOfTwoAtOrAbove(out.height);
        if (square) nw = nh = nw > nh ? nw : nh;
        // With Capability10 the picture goes through ImageScaler_Crop, and the size change is kept
        // in coordScale: 300 wide into 512 gives 512 / 299.5, about 1.71. Without it the picture
        // is box-resampled to the new size.
        if (caps & RAL::Capability10) {
            std::vector<uint8_t> padded;
            ImageScaler_Crop scaler;
            if (!scaler.Scale(padded, nw, nh, out.pixels.data(), out.width, out.height)) return false;
            const float n = static_cast<float>(out.width), m = static_cast<float>(out.height);
            out.coordScale[0] = static_cast<float>(nw) / (n - 0.5f);
            out.coordScale[1] = static_cast<float>(nh) / (m - 0.5f);
            out.coordScale[2] = 1.0f;
            out.useCoordScale = true;
            out.pixels.swap(padded);
            out.width = nw;
            out.height = nh;
        } else if (!Resample(out, nw, nh)) {
            return false;
        }
    }
    // This runs after padding, and each axis is limited alone: 4096 x 1024 with a limit of 2048
    // becomes 2048 x 1024.
    if (out.width > maxSize || out.height > maxSize) {
        if (!Resample(out, out.width > maxSize ? maxSize : out.width, out.height > maxSize ? maxSize : out.height))
            return false;
    }
    // Pictures below 128 on either side are exempt. The fallback of 1 keeps sizes above 0; 128 x
    // 130 with downscale 3 gives 42 x 43.
    if (settings.downscale >= 2 && out.width >= 128 && out.height >= 128) {
        const uint32_t d = static_cast<uint32_t>(settings.downscale);
        const uint32_t w = out.width / d, h = out.height / d;
        if (!Resample(out, w ? w : 1, h ? h : 1)) return false;
    }
    // Set only when mipmaps survived the size check and the card has GenerateMipmap.
    out.generateMipmap = out.mipmaps && (caps & RAL::GenerateMipmap);
    return true;
}

void HalveImage(const std::vector<uint8_t>& src, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                uint32_t& outWidth, uint32_t& outHeight) {
    // An axis of 1 stays 1, and its two source indices both point at the single row or column. An
    // odd size drops its last column: 5 x 1 halves to 2 x 1 from columns 0 to 3.
    outWidth = width > 1 ? width / 2 : 1;
    outHeight = height > 1 ? height / 2 : 1;
    out.assign(static_cast<size_t>(outWidth) * outHeight * 4, 0);
    for (uint32_t y = 0; y < outHeight; ++y) {
        const uint32_t y0 = height > 1 ? 2 * y : 0, y1 = height > 1 ? 2 * y + 1 : 0;
        for (uint32_t x = 0; x < outWidth; ++x) {
            const uint32_t x0 = width > 1 ? 2 * x : 0, x1 = width > 1 ? 2 * x + 1 : 0;
            for (int c = 0; c < 4; ++c) {
                const uint32_t sum = src[(size_t(y0) * width + x0) * 4 + c] + src[(size_t(y0) * width + x1) * 4 + c] +
                                     src[(size_t(y1) * width + x0) * 4 + c] + src[(size_t(y1) * width + x1) * 4 + c];
                // Adding 2 before dividing by 4 rounds to nearest, so a sum of 6 gives 2 and not
                // 1.
                out[(size_t(y) * outWidth + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
}

}  // namespace Orvel
