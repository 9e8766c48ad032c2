// The image scalers and premultiplication on small pictures.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/ImageOps.h"
#include "engine/render/ImageScaler.h"

namespace {

using namespace Orvel;

// A picture whose pixel (x, y) is (x, y, x + y, 255), easy to trace.
std::vector<uint8_t> Coordinates(uint32_t w, uint32_t h) {
    // Values are stored as uint8_t and wrap past 255, so the tests keep pictures small enough that
    // x + y stays below 256.
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(x);
            q[1] = uint8_t(y);
            q[2] = uint8_t(x + y);
            q[3] = 255;
        }
    return p;
}

// Row-major RGBA addressing with no bounds check; w must be the width the picture was built with.
const uint8_t* At(const std::vector<uint8_t>& p, uint32_t w, uint32_t x, uint32_t y) {
    return &p[(size_t(y) * w + x) * 4];
}

TEST(Premultiply, ChannelsScaleByAlphaPlusOne) {
    struct Case {
        uint8_t in[4], out[4];
    };
    // The expected values match channel * (alpha + 1) / 256, truncated: 255 at alpha 128 gives
    // 32895 / 256 = 128, and alpha 0 gives 0. Alpha itself is never changed.
    const Case cases[] = {
        {{255, 128, 0, 128}, {128, 64, 0, 128}},      {{200, 100, 50, 0}, {0, 0, 0, 0}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}},   {{255, 255, 255, 1}, {1, 1, 1, 1}},
        {{255, 255, 255, 254}, {254, 254, 254, 254}},
    };
    for (const Case& c : cases) {
        uint8_t px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        PremultiplyAlpha(px, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], c.out[i]) << int(c.in[0]) << "," << int(c.in[3]) << " ch " << i;
    }
}

TEST(ImageScaler, RefusesMissingOrEmptyPictures) {
    const std::vector<uint8_t> src = Coordinates(4, 4);
    std::vector<uint8_t> out(10, 7);
    ImageScaler_Simple simple;
    EXPECT_FALSE(simple.Scale(out, 8, 8, nullptr, 4, 4));
    // A refused call empties the output vector, so stale bytes (here ten 7s) cannot pass for a
    // result.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(simple.Scale(out, 0, 8, src.data(), 4, 4));
    EXPECT_FALSE(simple.Scale(out, 8, 8, src.data(), 4, 0));
    // The 4 x 4 source and its data are valid; only the target size is refused.
    EXPECT_FALSE(simple.Scale(out, 100000, 100000, src.data(), 4, 4));  // beyond the picture limits
    uint8_t* none = nullptr;
    // The raw-pointer overload refuses a null destination.
    EXPECT_FALSE(simple.Scale(none, 8, 8, src.data(), 4, 4));
}

TEST(ImageScaler, SimpleDoublesIntoBlocks) {
    const std::vector<uint8_t> src = Coordinates(3, 2);
    std::vector<uint8_t> out;
    ImageScaler_Simple s;
    // 3 x 2 to 6 x 4: each source pixel fills a 2 x 2 block, giving a ratio of 2 and an inverse of
    // 0.5.
    ASSERT_TRUE(s.Scale(out, 6, 4, src.data(), 3, 2));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(At(out, 6, x, y)[0], x / 2);
            EXPECT_EQ(At(out, 6, x, y)[1], y / 2);
        }
    EXPECT_FLOAT_EQ(s.ratioX, 2.0f);
    EXPECT_FLOAT_EQ(s.inverseY, 0.5f);
}

TEST(ImageScaler, SimpleTakesTheNearestRoundedSourcePixel) {
    const std::vector<uint8_t> src = Coordinates(4, 1);
    std::vector<uint8_t> out;
    ImageScaler_Simple s;
    ASSERT_TRUE(s.Scale(out, 6, 1, src.data(), 4, 1));
    // trunc(x * 4 / 6 + 0.5), clamped to the last column.
    const uint8_t expected[6] = {0, 1, 1, 2, 3, 3};
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(At(out, 6, x, 0)[0], expected[x]) << x;
    ASSERT_TRUE(s.Scale(out, 2, 1, src.data(), 4, 1));
    EXPECT_EQ(At(out, 2, 0, 0)[0], 0);
    EXPECT_EQ(At(out, 2, 1, 0)[0], 2);  // trunc(1 * 4 / 2 + 0.5)
}

TEST(ImageScaler, CubicKeepsFlatAreasAndSourcePixelsAndStaysInRange) {
    std::vector<uint8_t> flat(8 * 8 * 4, 0);
    for (size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = 40;
        flat[i + 1] = 80;
        flat[i + 2] = 160;
        flat[i + 3] = 255;
    }
    std::vector<uint8_t> out;
    ImageScaler_BoxAvg s;
    // 13 x 5 from 8 x 8 scales up in width and down in height in the same call.
    ASSERT_TRUE(s.Scale(out, 13, 5, flat.data(), 8, 8));
    for (size_t i = 0; i < out.size(); i += 4) {
        // Weights sum to one; truncation may lose a fraction.
        EXPECT_NEAR(out[i], 40, 1);
        EXPECT_NEAR(out[i + 1], 80, 1);
        EXPECT_NEAR(out[i + 2], 160, 1);
        EXPECT_NEAR(out[i + 3], 255, 1);
    }
    // At the same size every target pixel sits on a source pixel.
    const std::vector<uint8_t> src = Coordinates(5, 5);
    ASSERT_TRUE(s.Scale(out, 5, 5, src.data(), 5, 5));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], src[i], 1) << i;
    // A hard edge overshoots in the cubic; results are clamped, never wrapped.
    std::vector<uint8_t> edge(8 * 1 * 4, 0);
    // Columns 4 to 7 are red with alpha 255, and columns 0 to 3 are all zero.
    for (int x = 4; x < 8; ++x) edge[x * 4] = edge[x * 4 + 3] = 255;
    // Scaling 8 to 29 places target columns 12 to 16 near the edge between source columns 3 and 4,
    // so those columns go unchecked.
    ASSERT_TRUE(s.Scale(out, 29, 1, edge.data(), 8, 1));
    for (uint32_t x = 0; x < 12; ++x) EXPECT_LT(out[x * 4], 40) << x;
    for (uint32_t x = 17; x < 29; ++x) EXPECT_GT(out[x * 4], 215) << x;
}

TEST(ImageScaler, CubicHalvesAGradientInOrder) {
    std::vector<uint8_t> ramp(64 * 4, 255);
    // Red is 4x, and the other channels keep the initial 255.
    for (int x = 0; x < 64; ++x) ramp[x * 4] = uint8_t(x * 4);
    std::vector<uint8_t> out;
    ImageScaler_BoxAvg s;
    ASSERT_TRUE(s.Scale(out, 32, 1, ramp.data(), 64, 1));
    // Target x should match source column 2x within 1; for example x = 10 expects about 80.
    for (uint32_t x = 0; x < 32; ++x) EXPECT_NEAR(out[x * 4], ramp[x * 2 * 4], 1) << x;
}

TEST(ImageScaler, CropPadsWithZeroAndReportsTheUsedFractions) {
    const std::vector<uint8_t> src = Coordinates(3, 5);
    std::vector<uint8_t> out;
    ImageScaler_Crop s;
    ASSERT_TRUE(s.Scale(out, 4, 8, src.data(), 3, 5));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* p = At(out, 4, x, y);
            if (x < 3 && y < 5) {
                EXPECT_EQ(p[0], x);
                EXPECT_EQ(p[1], y);
                EXPECT_EQ(p[3], 255);
            } else {
                // Only alpha is checked outside the source area; padding has alpha 0.
                EXPECT_EQ(p[3], 0) << x << "," << y;
            }
        }
    // The fractions equal (source size - 0.5) / target size: 2.5 / 4 for width 3 and 4.5 / 8 for
    // height 5.
    EXPECT_FLOAT_EQ(s.inverseX, 2.5f / 4.0f);
    EXPECT_FLOAT_EQ(s.inverseY, 4.5f / 8.0f);
    // A smaller target keeps the top-left part.
    ASSERT_TRUE(s.Scale(out, 2, 2, src.data(), 3, 5));
    // Pixel (1, 1) keeps source pixel (1, 1), whose blue is 1 + 1 = 2.
    EXPECT_EQ(At(out, 2, 1, 1)[2], 2);
}

TEST(ImageScaler, RepeatTilesTheSource) {
    const std::vector<uint8_t> src = Coordinates(3, 2);
    std::vector<uint8_t> out;
    ImageScaler_Repeat s;
    ASSERT_TRUE(s.Scale(out, 7, 5, src.data(), 3, 2));
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            // 7 x 5 from 3 x 2 wraps each coordinate by the source size, so x = 4 reads column 1
            // and y = 3 reads row 1.
            EXPECT_EQ(At(out, 7, x, y)[0], x % 3);
            EXPECT_EQ(At(out, 7, x, y)[1], y % 2);
        }
}

TEST(ImageScaler, ClassicResamplesLikeItsBase) {
    const std::vector<uint8_t> src = Coordinates(9, 7);
    std::vector<uint8_t> a, b;
    ImageScaler_BoxAvg box;
    ImageScaler_Classic classic;
    ASSERT_TRUE(box.Scale(a, 5, 11, src.data(), 9, 7));
    // Classic must equal BoxAvg byte for byte, scaling width down (9 to 5) and height up (7 to 11)
    // at once.
    ASSERT_TRUE(classic.Scale(b, 5, 11, src.data(), 9, 7));
    EXPECT_EQ(a, b);
}

TEST(ImageOps, ExtrusionCopiesEdgePixelsOutwards) {
    // A 2 x 2 picture at (2, 2) in a 6 x 6 image, border 2.
    std::vector<uint8_t> image(6 * 6 * 4, 0);
    // Red values in row-major order: 10 top left, 20 top right, 30 bottom left, 40 bottom right.
    const uint8_t pic[16] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
    BlitPicture(image.data(), 6, pic, 2, 2, 2, 2);
    ExtrudePicture(image.data(), 6, 2, 2, 2, 2, 2);
    // A border of 2 repeats each edge pixel outwards, and each corner takes its corner pixel, so
    // each quadrant becomes a 3 x 3 block of one value.
    const uint8_t expected[6][6] = {
        {10, 10, 10, 20, 20, 20}, {10, 10, 10, 20, 20, 20}, {10, 10, 10, 20, 20, 20},
        {30, 30, 30, 40, 40, 40}, {30, 30, 30, 40, 40, 40}, {30, 30, 30, 40, 40, 40},
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(image[(y * 6 + x) * 4], expected[y][x]) << x << "," << y;
}

TEST(ImageOps, PowersOfTwo) {
    struct Case {
        uint32_t v, above, below;
        bool pow2;
    };
    // 0 gives 1 for both bounds and is not a power of two; 2047 gives 2048 above and 1024 below.
    const Case cases[] = {{0, 1, 1, false},      {1, 1, 1, true},        {3, 4, 2, false},
                          {128, 128, 128, true}, {129, 256, 128, false}, {2047, 2048, 1024, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PowerOfTwoAtOrAbove(c.v), c.above) << c.v;
        EXPECT_EQ(PowerOfTwoAtOrBelow(c.v), c.below) << c.v;
        EXPECT_EQ(IsPowerOfTwo(c.v), c.pow2) << c.v;
    }
}

}  // namespace
