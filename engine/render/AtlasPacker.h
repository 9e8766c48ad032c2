#pragma once
// Packs pictures into atlas images: a whole set at once with a coarse
// occupancy grid (PackAtlas), or one rectangle at a time in rows as a cache
// that grows picture by picture needs it (AtlasShelfPage). Pure computation:
// no GL, so it can be tested and measured on its own.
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

// Places rectangles one at a time, in the order they come, for a cache that
// adds pictures as they are first needed (the glyphs of a font): left to
// right with `spacing` pixels between them; a rectangle that does not fit
// into the rest of the row starts a new row, `spacing` below the tallest
// rectangle of the current one. The page keeps its width; its height starts
// where Reset put it and doubles, while it is below maxHeight, when a
// rectangle needs the room. A placed rectangle keeps its place until Reset.
class AtlasShelfPage {
public:
    AtlasShelfPage() = default;
    AtlasShelfPage(uint32_t width, uint32_t height, uint32_t maxHeight, uint32_t spacing) {
        Reset(width, height, maxHeight, spacing);
    }

    // Empties the page (a height of 0 starts at 1).
    void Reset(uint32_t width, uint32_t height, uint32_t maxHeight, uint32_t spacing);
    // Places a w x h rectangle and gives its top left corner. An empty
    // rectangle takes no room and gets (0, 0). False, with the page as it was,
    // when the rectangle is wider than the page or the page cannot grow tall
    // enough for it.
    bool Add(uint32_t w, uint32_t h, uint32_t& x, uint32_t& y);

    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }

private:
    uint32_t width = 0;
    uint32_t height = 1;
    uint32_t maxHeight = 1;
    uint32_t spacing = 0;
    // Where the next rectangle of the current row goes, and the row's height so far.
    uint64_t penX = 0;
    uint64_t rowTop = 0;
    uint64_t rowHeight = 0;
};

}  // namespace Orvel
