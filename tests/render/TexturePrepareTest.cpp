// What a picture goes through before upload, for renderers with and without
// the texture capabilities (no GL needed).
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/RAL.h"
#include "engine/render/TexturePrepare.h"

namespace {

using namespace Orvel;

// kAll is the renderer with every capability bit these cases use. Single cases clear
// GenerateMipmap, MipmapDefault or NpotRepeat from it. kNoNpot lacks NpotTextures.
const uint32_t kAll = 0x7F;
const uint32_t kNoNpot = RAL::Capability10 | RAL::PremultipliedAlpha;

// A gradient (red = x * 10, green = y * 10, blue and alpha 128), so a pixel's place can be read
// back from its colour after padding. For example, (2, 4) gives red 20 and green 40.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(x * 10);
            q[1] = uint8_t(y * 10);
            q[2] = 128;
            q[3] = 128;
        }
    return p;
}

struct PrepareCase {
    const char* name;
    uint32_t caps;
    int maxSize;
    uint32_t width, height;
    TextureSettings settings;
    // Expected
    uint32_t outWidth, outHeight, logicalWidth, logicalHeight;
    bool coordScale, mipmaps, generate;
    int filter;
};

// preScale 0 and tiles 0 leave the size alone. Example "enlarged, then tiled": preScale 2 and
// tiles 2 x 1 turn 3 x 5 into 3 * 2 * 2 = 12 by 5 * 2 * 1 = 10.
TextureSettings With(int filter, bool mipmaps, int wrap = 0, int preScale = 0, int downscale = 1, int tx = 0,
                     int ty = 0) {
    TextureSettings s;
    s.filter = filter;
    s.mipmaps = mipmaps;
    s.wrap = wrap;
    s.preScale = preScale;
    s.downscale = downscale;
    s.tiles[0] = tx;
    s.tiles[1] = ty;
    return s;
}

TEST(TexturePrepare, SizesFiltersAndPaddingPerCapabilities) {
    // Padding rounds each side up to a power of two: 3 x 5 becomes 4 x 8, while the logical size
    // stays 3 x 5. Mipmaps without automatic generation need a square, so 8 x 8 is used. At
    // maximum size 64, 100 x 50 becomes 64 x 50, loses its mipmaps and falls from filter 2 to 1.
    // Downscale 1000 on 128 x 128 stops at 1 x 1.
    const PrepareCase cases[] = {
        {"npot card keeps the size", kAll, 2048, 3, 5, With(1, false), 3, 5, 3, 5, false, false, false, 1},
        {"no npot: padded with a coordinate scale", kNoNpot, 2048, 3, 5, With(1, false), 4, 8, 3, 5, true, false, false,
         1},
        {"no npot, no padding support: resampled", RAL::PremultipliedAlpha, 2048, 3, 5, With(1, false), 4, 8, 3, 5,
         false, false, false, 1},
        {"power-of-two sizes need nothing", kNoNpot, 2048, 4, 16, With(0, false), 4, 16, 4, 16, false, false, false, 0},
        {"enlarged twice", kAll, 2048, 3, 5, With(1, false, 0, 2), 6, 10, 6, 10, false, false, false, 1},
        {"tiled 2 x 3", kAll, 2048, 3, 5, With(1, false, 0, 0, 1, 2, 3), 6, 15, 6, 15, false, false, false, 1},
        {"enlarged, then tiled", kAll, 2048, 3, 5, With(1, false, 0, 2, 1, 2, 1), 12, 10, 12, 10, false, false, false,
         1},
        {"mipmaps made by GL", kAll, 2048, 3, 5, With(2, true), 3, 5, 3, 5, false, true, true, 2},
        {"mipmaps without automatic generation: square", kAll & ~RAL::GenerateMipmap, 2048, 3, 5, With(3, true), 8, 8,
         3, 5, true, true, false, 3},
        {"mipmaps without the default mipmap support: power of two", kAll & ~RAL::MipmapDefault, 2048, 3, 5,
         With(2, true), 4, 8, 3, 5, true, true, true, 2},
        {"mipmaps dropped beyond the maximum size", kAll, 64, 100, 50, With(2, true), 64, 50, 100, 50, false, false,
         false, 1},
        {"a mipmap filter without mipmaps falls back to bilinear", kAll, 2048, 8, 8, With(3, false), 8, 8, 8, 8, false,
         false, false, 1},
        {"repeat without npot repeat: power of two", kAll & ~RAL::NpotRepeat, 2048, 3, 5, With(1, false, 1), 4, 8, 3, 5,
         true, false, false, 1},
        {"repeat with npot repeat", kAll, 2048, 3, 5, With(1, false, 1), 3, 5, 3, 5, false, false, false, 1},
        {"over the maximum size: resampled down", kAll, 64, 100, 50, With(1, false), 64, 50, 100, 50, false, false,
         false, 1},
        {"downscale by 2", kAll, 2048, 256, 130, With(1, false, 0, 0, 2), 128, 65, 256, 130, false, false, false, 1},
        {"downscale skips small pictures", kAll, 2048, 256, 100, With(1, false, 0, 0, 2), 256, 100, 256, 100, false,
         false, false, 1},
        {"downscale never reaches zero", kAll, 2048, 128, 128, With(1, false, 0, 0, 1000), 1, 1, 128, 128, false, false,
         false, 1},
    };
    for (const PrepareCase& c : cases) {
        const std::vector<uint8_t> pic = Picture(c.width, c.height);
        PreparedTexture out;
        // ASSERT ends the loop at the first case that cannot be prepared. The streamed name tells
        // which row failed.
        ASSERT_TRUE(PrepareTextureImage(c.settings, c.caps, c.maxSize, pic.data(), c.width, c.height, out)) << c.name;
        EXPECT_EQ(out.width, c.outWidth) << c.name;
        EXPECT_EQ(out.height, c.outHeight) << c.name;
        // Output is always 4 bytes per pixel at the prepared size, not the logical size.
        EXPECT_EQ(out.pixels.size(), size_t(out.width) * out.height * 4) << c.name;
        EXPECT_EQ(out.logicalWidth, c.logicalWidth) << c.name;
        EXPECT_EQ(out.logicalHeight, c.logicalHeight) << c.name;
        EXPECT_EQ(out.useCoordScale, c.coordScale) << c.name;
        EXPECT_EQ(out.mipmaps, c.mipmaps) << c.name;
        EXPECT_EQ(out.generateMipmap, c.generate) << c.name;
        EXPECT_EQ(out.filter, c.filter) << c.name;
    }
}

TEST(TexturePrepare, PaddingKeepsThePictureTopLeftAndScalesToItsLastPixelCentre) {
    const std::vector<uint8_t> pic = Picture(3, 5);
    PreparedTexture out;
    ASSERT_TRUE(PrepareTextureImage(With(1, false), kNoNpot, 2048, pic.data(), 3, 5, out));
    // The padded size is divided by the centre of the last picture pixel: 4 / (3 - 0.5) = 1.6 and
    // 8 / (5 - 0.5) ≈ 1.78. The third component stays 1.
    EXPECT_FLOAT_EQ(out.coordScale[0], 4.0f / 2.5f);
    EXPECT_FLOAT_EQ(out.coordScale[1], 8.0f / 4.5f);
    EXPECT_FLOAT_EQ(out.coordScale[2], 1.0f);
    // The padded row is 4 pixels wide, so (2, 4) sits at byte (4 * 4 + 2) * 4 = 72. Red 20 and
    // green 40 show the picture was not moved.
    EXPECT_EQ(out.pixels[(size_t(4) * 4 + 2) * 4 + 0], 20);  // pixel (2, 4)
    EXPECT_EQ(out.pixels[(size_t(4) * 4 + 2) * 4 + 1], 40);
    // Column 3 lies beyond the 3-pixel width, so this pixel is padding with alpha 0.
    EXPECT_EQ(out.pixels[(size_t(4) * 4 + 3) * 4 + 3], 0);  // padding
}

TEST(TexturePrepare, PremultipliesAfterTheManipulatorsWhenAsked) {
    std::vector<uint8_t> pic = {255, 128, 0, 128, 10, 20, 30, 0};
    TextureSettings s = With(1, false);
    s.premultiply = true;
    struct Seen {
        int calls = 0;
        uint8_t firstRed = 0;
    } seen;
    PreparedTexture out;
    ASSERT_TRUE(PrepareTextureImage(
        s, kAll, 2048, pic.data(), 2, 1, out,
        [](void* c, uint32_t, uint32_t, uint8_t* px) {
            Seen* s = static_cast<Seen*>(c);
            ++s->calls;
            s->firstRed = px[0];
        },
        &seen));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.firstRed, 255);  // before premultiplication
    // 255 * 128 / 255 = 128 and 128 * 128 / 255 ≈ 64, with alpha kept. The second pixel has alpha
    // 0, so it becomes all zeros.
    const std::vector<uint8_t> expected = {128, 64, 0, 128, 0, 0, 0, 0};
    EXPECT_EQ(out.pixels, expected);
    s.premultiply = false;
    ASSERT_TRUE(PrepareTextureImage(s, kAll, 2048, pic.data(), 2, 1, out));
    // Without premultiplication, the output equals the input byte for byte.
    EXPECT_EQ(out.pixels, pic);
}

TEST(TexturePrepare, RefusesEmptyOrHugeResults) {
    const std::vector<uint8_t> pic = Picture(4, 4);
    PreparedTexture out;
    EXPECT_FALSE(PrepareTextureImage(With(1, false), kAll, 2048, nullptr, 4, 4, out));
    EXPECT_FALSE(PrepareTextureImage(With(1, false), kAll, 2048, pic.data(), 0, 4, out));
    // Tiling that would make a picture beyond the limits.
    EXPECT_FALSE(PrepareTextureImage(With(1, false, 0, 0, 1, 10000, 10000), kAll, 2048, pic.data(), 4, 4, out));
}

TEST(TexturePrepare, HalvingAveragesBlocksDownToOnePixel) {
    std::vector<uint8_t> level = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 100, 100, 100, 100};
    std::vector<uint8_t> out;
    uint32_t w = 0, h = 0;
    // The single 2 x 2 block averages to (0 + 100 + 200 + 100) / 4 = 100 on each channel.
    HalveImage(level, 2, 2, out, w, h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(out, (std::vector<uint8_t>{100, 100, 100, 100}));
    std::vector<uint8_t> wide(8 * 1 * 4, 50);
    // An 8 x 1 picture halves to 4 x 1: a height of 1 stays 1 and does not drop to 0.
    HalveImage(wide, 8, 1, out, w, h);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(out[0], 50);
}

}  // namespace
