// PNG pictures go through the engine's codec, so the program has one PNG
// decoder and one encoder; and the game's own decoders (PCX, JPEG) are handed
// to the engine's texture loading here.
#include "Image.h"
#include "engine/render/PngCodec.h"
#include "engine/render/Texture.h"

namespace GAME {

namespace {

// The engine numbers picture kinds as the file layer does, like ImageKind.
bool DecodeForTextures(const uint8_t* data, size_t size, int fileKind, std::vector<uint8_t>& rgba, uint32_t& width,
                       uint32_t& height) {
    RgbaImage image;
    if (fileKind == ImageKindPng || !DecodeImage(data, size, fileKind, image)) return false;
    rgba.swap(image.pixels);
    width = image.width;
    height = image.height;
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, RgbaImage& out) {
    out = RgbaImage();
    uint32_t w = 0, h = 0;
    if (!Orvel::DecodePngRgba(data, size, kMaxImageSide, out.pixels, w, h)) return false;
    if (static_cast<uint64_t>(w) * h > kMaxImagePixels) {
        out = RgbaImage();
        return false;
    }
    out.width = w;
    out.height = h;
    return true;
}

bool EncodePng(const uint8_t* rgba, uint32_t width, uint32_t height, int level, std::vector<uint8_t>& out) {
    out.clear();
    if (width > kMaxImageSide || height > kMaxImageSide) return false;
    return Orvel::EncodePngRgba(rgba, width, height, level, out);
}

void RegisterImageDecoders() { Orvel::SetImageDecoder(DecodeForTextures); }

}  // namespace GAME
