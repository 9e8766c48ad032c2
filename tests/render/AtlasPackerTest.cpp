// Atlas packing without GL: placement, growth, size limits, extrusion,
// resizing and texture coordinates; the page that takes one rectangle at a
// time (a font's glyph cache).
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/AtlasPacker.h"
#include "engine/render/ImageOps.h"

namespace {

using namespace Orvel;

struct Pictures {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<AtlasPackItem> items;
    std::vector<AtlasPackItem*> order;

    // Each picture is filled with a colour derived from its index.
    void Add(uint32_t w, uint32_t h) {
        const uint32_t i = static_cast<uint32_t>(pixels.size());
        std::vector<uint8_t> p(size_t(w) * h * 4);
        for (size_t k = 0; k < p.size(); k += 4) {
            p[k] = uint8_t(10 + i);
            p[k + 1] = uint8_t(w);
            p[k + 2] = uint8_t(h);
            p[k + 3] = 255;
        }
        pixels.push_back(std::move(p));
        AtlasPackItem item;
        item.width = w;
        item.height = h;
        item.index = i;
        items.push_back(item);
    }
    bool Pack(const AtlasPackOptions& o, AtlasPackResult& out) {
        order.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].pixels = pixels[i].data();
            order.push_back(&items[i]);
        }
        return PackAtlas(order.data(), static_cast<uint32_t>(order.size()), o, out);
    }
};

AtlasPackOptions Options(uint32_t cell, uint32_t border, int resize, bool growPow2, bool extrude = false,
                         int growMode = AtlasGrowSmallerSide) {
    AtlasPackOptions o;
    o.cellSize = cell;
    o.border = border;
    o.resizeMode = resize;
    o.growPowerOfTwo = growPow2;
    o.extrude = extrude;
    o.growMode = growMode;
    return o;
}

TEST(AtlasPacker, OnePicture110WithCell2Border2) {
    Pictures pics;
    pics.Add(110, 110);
    AtlasPackResult out;
    // With power-of-two growth the start size stays.
    ASSERT_TRUE(pics.Pack(Options(2, 2, AtlasResizeNone, true), out));
    EXPECT_EQ(out.width, 128u);
    EXPECT_EQ(out.height, 128u);
    EXPECT_EQ(pics.items[0].x, 2u);
    EXPECT_EQ(pics.items[0].y, 2u);
    EXPECT_FLOAT_EQ(pics.items[0].u, 2.0f / 128.0f);
    // Without resizing and power-of-two growth the image shrinks to the used area.
    ASSERT_TRUE(pics.Pack(Options(2, 2, AtlasResizeNone, false), out));
    EXPECT_EQ(out.width, 114u);
    EXPECT_EQ(out.height, 114u);
    EXPECT_EQ(pics.items[0].x, 2u);
    EXPECT_FLOAT_EQ(pics.items[0].u, 2.0f / 114.0f);
    EXPECT_FLOAT_EQ(pics.items[0].du, 110.0f / 114.0f);
    EXPECT_EQ(out.image.size(), size_t(114) * 114 * 4);
    // The picture's pixels are where its position says.
    const uint8_t* p = &out.image[(size_t(2) * 114 + 2) * 4];
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(out.image[(size_t(1) * 114 + 1) * 4 + 3], 0);  // border left empty without extrusion
}

TEST(AtlasPacker, ManyPicturesNeverOverlapAndCoordinatesMatchPositions) {
    Pictures pics;
    // A spread of sizes, several with equal perimeters (either order is fine).
    const uint32_t sizes[][2] = {{110, 110}, {40, 36}, {36, 40}, {17, 93}, {93, 17}, {1, 1},   {64, 8},
                                 {8, 64},    {50, 50}, {33, 21}, {21, 33}, {5, 120}, {120, 5}, {77, 77}};
    for (int round = 0; round < 3; ++round)
        for (const auto& s : sizes) pics.Add(s[0], s[1]);
    const AtlasPackOptions optionSets[] = {Options(2, 2, AtlasResizeNone, true), Options(14, 2, AtlasResizeNone, true),
                                           Options(8, 1, AtlasResizeNone, false, true),
                                           Options(2, 2, AtlasResizeNone, true, false, AtlasGrowWidthFirst)};
    for (const AtlasPackOptions& o : optionSets) {
        AtlasPackResult out;
        ASSERT_TRUE(pics.Pack(o, out)) << o.cellSize;
        for (size_t i = 0; i < pics.items.size(); ++i) {
            const AtlasPackItem& a = pics.items[i];
            EXPECT_EQ(a.index, i);  // sorted back into insertion order
            EXPECT_EQ(pics.order[i], &pics.items[i]);
            EXPECT_LE(a.x + a.width + o.border, out.width);
            EXPECT_LE(a.y + a.height + o.border, out.height);
            EXPECT_GE(a.x, o.border);
            EXPECT_GE(a.y, o.border);
            EXPECT_NEAR(a.u * out.width, a.x, 1e-3);
            EXPECT_NEAR(a.v * out.height, a.y, 1e-3);
            EXPECT_NEAR(a.du * out.width, a.width, 1e-3);
            EXPECT_NEAR(a.dv * out.height, a.height, 1e-3);
            // Each picture's pixels are intact at its place.
            const uint8_t* px = &out.image[(size_t(a.y + a.height - 1) * out.width + a.x + a.width - 1) * 4];
            EXPECT_EQ(px[0], uint8_t(10 + i));
            for (size_t j = i + 1; j < pics.items.size(); ++j) {
                const AtlasPackItem& b = pics.items[j];
                // Pictures with their borders never overlap.
                const bool apart =
                    a.x + a.width + o.border <= b.x - o.border || b.x + b.width + o.border <= a.x - o.border ||
                    a.y + a.height + o.border <= b.y - o.border || b.y + b.height + o.border <= a.y - o.border;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
}

TEST(AtlasPacker, GrowsTheSmallerSideByDoubling) {
    Pictures pics;
    for (int i = 0; i < 4; ++i) pics.Add(64, 64);
    AtlasPackResult out;
    ASSERT_TRUE(pics.Pack(Options(8, 0, AtlasResizeNone, true), out));
    EXPECT_EQ(out.width, 128u);
    EXPECT_EQ(out.height, 128u);
    // 64 x 64, then the height (sides equal), then the width.
    EXPECT_EQ(pics.items[0].x, 0u);
    EXPECT_EQ(pics.items[0].y, 0u);
    EXPECT_EQ(pics.items[1].x, 0u);
    EXPECT_EQ(pics.items[1].y, 64u);
    EXPECT_EQ(pics.items[2].x, 64u);
    EXPECT_EQ(pics.items[2].y, 0u);
    EXPECT_EQ(pics.items[3].x, 64u);
    EXPECT_EQ(pics.items[3].y, 64u);
}

TEST(AtlasPacker, GrowthModesAndSteps) {
    struct Case {
        const char* name;
        int growMode;
        bool pow2;
        uint32_t width, height;
    };
    // Five 64 x 64 pictures, cell size 8, no border, from a 64 x 64 start.
    const Case cases[] = {
        // Height on a tie, then the width: 64x128, 128x128, 128x256.
        {"smaller side, doubling", AtlasGrowSmallerSide, true, 128, 256},
        // The width until it exceeds the height by 8 cells: 128x64, 128x128, 256x128.
        {"width first, doubling", AtlasGrowWidthFirst, true, 256, 128},
        // Growth by 8 cells (64 pixels) at a time: 64x128, 128x128, 128x192.
        {"smaller side, by cells", AtlasGrowSmallerSide, false, 128, 192},
        // 128x64, 128x128, 192x128.
        {"width first, by cells", AtlasGrowWidthFirst, false, 192, 128},
    };
    for (const Case& c : cases) {
        Pictures pics;
        for (int i = 0; i < 5; ++i) pics.Add(64, 64);
        AtlasPackResult out;
        ASSERT_TRUE(pics.Pack(Options(8, 0, AtlasResizeNone, c.pow2, false, c.growMode), out)) << c.name;
        EXPECT_EQ(out.width, c.width) << c.name;
        EXPECT_EQ(out.height, c.height) << c.name;
    }
}

TEST(AtlasPacker, PicturesBeyondTheLargestAtlasFail) {
    {
        Pictures pics;
        pics.Add(2049, 10);
        AtlasPackResult out;
        EXPECT_FALSE(pics.Pack(Options(2, 2, AtlasResizeNone, true), out));
        EXPECT_TRUE(out.image.empty());
    }
    {
        // Fits alone, but not with its border.
        Pictures pics;
        pics.Add(2048, 16);
        AtlasPackResult out;
        EXPECT_FALSE(pics.Pack(Options(2, 2, AtlasResizeNone, true), out));
    }
    {
        // Each fits, together they do not: five 1024 x 1024 pictures.
        Pictures pics;
        for (int i = 0; i < 5; ++i) pics.Add(1024, 1024);
        AtlasPackResult out;
        EXPECT_FALSE(pics.Pack(Options(8, 0, AtlasResizeNone, true), out));
        Pictures four;
        for (int i = 0; i < 4; ++i) four.Add(1024, 1024);
        EXPECT_TRUE(four.Pack(Options(8, 0, AtlasResizeNone, true), out));
        EXPECT_EQ(out.width, 2048u);
        EXPECT_EQ(out.height, 2048u);
    }
    {
        AtlasPackResult out;
        EXPECT_FALSE(PackAtlas(nullptr, 0, AtlasPackOptions(), out));
        AtlasPackItem noPixels;
        noPixels.width = noPixels.height = 4;
        AtlasPackItem* one = &noPixels;
        EXPECT_FALSE(PackAtlas(&one, 1, AtlasPackOptions(), out));
    }
}

TEST(AtlasPacker, ExtrusionFillsTheBorderWithEdgePixels) {
    Pictures pics;
    pics.Add(3, 2);
    // Give each pixel its own value.
    for (int k = 0; k < 6; ++k) pics.pixels[0][k * 4] = uint8_t(100 + k);
    AtlasPackResult out;
    ASSERT_TRUE(pics.Pack(Options(1, 2, AtlasResizeNone, false, true), out));
    ASSERT_EQ(out.width, 7u);
    ASSERT_EQ(out.height, 6u);
    const uint8_t expected[6][7] = {
        {100, 100, 100, 101, 102, 102, 102}, {100, 100, 100, 101, 102, 102, 102}, {100, 100, 100, 101, 102, 102, 102},
        {103, 103, 103, 104, 105, 105, 105}, {103, 103, 103, 104, 105, 105, 105}, {103, 103, 103, 104, 105, 105, 105},
    };
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(out.image[(y * 7 + x) * 4], expected[y][x]) << x << "," << y;
}

TEST(AtlasPacker, ResizeModesPickPowersOfTwoOfTheUsedArea) {
    struct Case {
        int mode;
        uint32_t width, height;
    };
    // One 96 x 56 picture with border 2: packed into 128 x 64, used area 100 x 60.
    const Case cases[] = {
        {AtlasResizeLowerSquare, 64, 64},
        {AtlasResizeUpper, 128, 64},
        {AtlasResizeNearest, 128, 64},
    };
    for (const Case& c : cases) {
        Pictures pics;
        pics.Add(96, 56);
        AtlasPackResult out;
        ASSERT_TRUE(pics.Pack(Options(2, 2, c.mode, true), out)) << c.mode;
        EXPECT_EQ(out.width, c.width) << c.mode;
        EXPECT_EQ(out.height, c.height) << c.mode;
        EXPECT_EQ(out.image.size(), size_t(c.width) * c.height * 4);
        // Coordinates refer to the used area before resampling.
        EXPECT_FLOAT_EQ(pics.items[0].u, 2.0f / 100.0f) << c.mode;
        EXPECT_FLOAT_EQ(pics.items[0].dv, 56.0f / 60.0f) << c.mode;
    }
    // Nearest with a tie (96 between 64 and 128) goes up; a square power of two stays.
    Pictures tie;
    tie.Add(92, 28);  // used 96 x 32
    AtlasPackResult out;
    ASSERT_TRUE(tie.Pack(Options(2, 2, AtlasResizeNearest, true), out));
    EXPECT_EQ(out.width, 128u);
    EXPECT_EQ(out.height, 32u);
    Pictures square;
    square.Add(60, 60);
    ASSERT_TRUE(square.Pack(Options(2, 2, AtlasResizeLowerSquare, true), out));
    EXPECT_EQ(out.width, 64u);
    EXPECT_EQ(out.height, 64u);
    EXPECT_FLOAT_EQ(square.items[0].u, 2.0f / 64.0f);
}

// Rectangles placed one at a time into a page 32 wide that starts 16 high,
// grows up to 64 and keeps 2 pixels between rectangles: where each goes, and
// how high the page is after it.
TEST(AtlasShelfPage, PlacesRowsLeftToRightAndGrowsByDoubling) {
    struct Step {
        uint32_t w, h;
        bool placed;
        uint32_t x, y, height;
    };
    const Step steps[] = {
        {10, 6, true, 0, 0, 16},   {10, 9, true, 12, 0, 16},  // beside the first, 2 apart
        {8, 4, true, 24, 0, 16},                              // 24 + 8 ends exactly at the edge
        {0, 7, true, 0, 0, 16},                               // empty: takes no room
        {5, 0, true, 0, 0, 16},    {4, 8, true, 0, 11, 32},   // a new row below the tallest (9) + 2; 19 > 16 doubles
        {33, 1, false, 0, 0, 32},                             // wider than the page
        {20, 60, false, 0, 0, 32},                            // 11 + 60 is beyond 64: the page stays as it was
        {20, 10, true, 6, 11, 32},                            // the refused ones left the row as it was
        {7, 30, true, 0, 23, 64},                             // 23 + 30 needs the doubled 64
        {30, 12, false, 0, 0, 64},                            // a new row at 55: 55 + 12 > 64, and the page cannot grow
    };
    AtlasShelfPage page(32, 16, 64, 2);
    EXPECT_EQ(page.Width(), 32u);
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        uint32_t x = 99, y = 99;
        ASSERT_EQ(page.Add(s.w, s.h, x, y), s.placed);
        EXPECT_EQ(page.Height(), s.height);
        if (!s.placed) continue;
        EXPECT_EQ(x, s.x);
        EXPECT_EQ(y, s.y);
    }
    // A small one still fits into the row that the refused one would have started.
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(page.Add(3, 3, x, y));
    EXPECT_EQ(x, 9u);
    EXPECT_EQ(y, 23u);

    // Reset empties the page and takes the new size; a height of 0 starts at 1.
    page.Reset(8, 0, 4, 0);
    EXPECT_EQ(page.Width(), 8u);
    EXPECT_EQ(page.Height(), 1u);
    ASSERT_TRUE(page.Add(8, 3, x, y));
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(page.Height(), 4u);
    ASSERT_TRUE(page.Add(8, 1, x, y));
    EXPECT_EQ(y, 3u);
    EXPECT_FALSE(page.Add(1, 1, x, y));  // the next row would start at 4, the page's limit
}

// A page whose limit is not its start height times a power of two grows by
// doubling while it is below the limit, so the last step may pass it.
TEST(AtlasShelfPage, DoublesWhileBelowTheLimit) {
    AtlasShelfPage page(16, 24, 40, 0);
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(page.Add(16, 30, x, y));
    EXPECT_EQ(page.Height(), 48u);
    EXPECT_FALSE(page.Add(16, 30, x, y));
    EXPECT_EQ(page.Height(), 48u);
}

}  // namespace
