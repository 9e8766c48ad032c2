#pragma once
// What a picture goes through before it becomes a GL texture: enlargement,
// tiling, premultiplication, power-of-two padding or resampling, limits of the
// card and the downscale option. Pure computation on the picture and the
// renderer's capability bits; the GL upload is left to Texture.
#include <cstdint>
#include <vector>

namespace Orvel {

struct TextureSettings {
    int filter = 1;  // RAL::TextureFilter
    int wrap = 0;    // RAL::TextureWrap
    bool mipmaps = false;
    bool premultiply = false;
    int preScale = 0;   // integer enlargement before upload; 0 off
    int downscale = 1;  // divisor for pictures of at least 128 x 128
    int tiles[2] = {0, 0};
};

struct PreparedTexture {
    std::vector<uint8_t> pixels;  // level 0 as uploaded
    uint32_t width = 0, height = 0;
    // The picture's size after enlargement and tiling (what the texture reports).
    uint32_t logicalWidth = 0, logicalHeight = 0;
    int filter = 1;
    int wrap = 0;
    bool mipmaps = false;
    // GL builds the mipmaps (GL_GENERATE_MIPMAP); otherwise, with mipmaps
    // wanted, the levels are made here before upload.
    bool generateMipmap = false;
    float coordScale[3] = {1.0f, 1.0f, 1.0f};
    bool useCoordScale = false;
};

// Called between tiling and premultiplication with the picture as it is then.
using TextureManipulateFunction = void (*)(void* context, uint32_t width, uint32_t height, uint8_t* pixels);

// False for a null or empty picture or one beyond the picture limits.
bool PrepareTextureImage(const TextureSettings& settings, uint32_t capabilities, int maxTextureSize,
                         const uint8_t* pixels, uint32_t width, uint32_t height, PreparedTexture& out,
                         TextureManipulateFunction manipulate = nullptr, void* context = nullptr);

// The next mipmap level: half the size (at least 1), each pixel the average
// of the 2 x 2 block it covers.
void HalveImage(const std::vector<uint8_t>& src, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                uint32_t& outWidth, uint32_t& outHeight);

}  // namespace Orvel
