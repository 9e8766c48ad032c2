#pragma once
// Packs pictures into one atlas image with a coarse occupancy grid. Pure
// computation: no GL, so it can be tested and measured on its own.
#include <cstdint>
#include <vector>

namespace Orvel {

// No atlas side ever exceeds this; a picture set that does not fit fails.
constexpr uint32_t kMaxAtlasSide = 2048;

enum AtlasResizeMode : int {
    AtlasResizeNone = 0,
    AtlasResizeLowerSquare = 1,  // each side down to a power of two, then the larger of both
    AtlasResizeUpper = 2,        // each side up to a power of two
    AtlasResizeNearest = 3,      // each side to the nearer power of two, ties up
};

enum AtlasGrowMode : int {
    AtlasGrowSmallerSide = 0,
    AtlasGrowWidthFirst = 1,  // the width, unless it already exceeds the height by 8 cells
};

struct AtlasPackOptions {
    uint32_t cellSize = 8;  // pixels per occupancy cell
    uint32_t border = 1;    // free pixels kept around each picture
    int resizeMode = AtlasResizeNone;
    int growMode = AtlasGrowSmallerSide;
    bool growPowerOfTwo = true;  // grow by doubling; otherwise by 8 cells
    bool extrude = true;         // fill the border with copies of the edge pixels
};

struct AtlasPackItem {
    // Input: the picture (RGBA, rows top first) and its insertion order.
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* pixels = nullptr;
    uint32_t index = 0;
    // Output: pixel position and rectangle in texture coordinates.
    uint32_t x = 0;
    uint32_t y = 0;
    float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;
};

struct AtlasPackResult {
    std::vector<uint8_t> image;  // width * height RGBA pixels
    uint32_t width = 0;
    uint32_t height = 0;
};

// Places every item (the array is re-ordered by descending perimeter while
// packing and sorted back by `index` at the end), draws the atlas image and
// computes the texture coordinates. False, with `out` empty and the items'
// outputs undefined, when there is no item, an item has no pixels, or the
// pictures do not fit into kMaxAtlasSide x kMaxAtlasSide.
bool PackAtlas(AtlasPackItem** items, uint32_t count, const AtlasPackOptions& options, AtlasPackResult& out);

}  // namespace Orvel
