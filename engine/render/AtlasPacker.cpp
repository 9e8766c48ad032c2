/*
 * Packs pictures into one atlas image and places rectangles one at a time on a growing shelf page.
 * PackAtlas sorts the items by descending perimeter and sizes the atlas from the first item's
 * power-of-two sides. It places each item at the first free block of an OccupancyGrid, widening
 * the searched part of the grid until the block fits. It then blits (and extrudes) every picture,
 * may crop the image to the used extent and resample it, computes texture coordinates against the
 * layout size, and sorts the items back by index. AtlasShelfPage keeps a pen and the current row
 * between Add calls.
 */
#include "AtlasPacker.h"

#include <cstring>

#include "ImageOps.h"
#include "ImageScaler.h"
#include "engine/core/SortPointers.h"

namespace Orvel {

namespace {

// Sort key: a 30 x 10 picture (80) goes before a 20 x 15 one (70).
uint32_t Perimeter(const AtlasPackItem* item) { return 2 * item->width + 2 * item->height; }

// The coarse occupancy grid: a cell holds 0 when free, otherwise the number of
// cells to the end of the occupied run it belongs to, so a scan can jump over
// a placed picture in one step.
class OccupancyGrid {
public:
    // The grid always covers kMaxAtlasSide pixels a side. A growing atlas only widens the part
    // Find searches, so cells already occupied stay valid as it grows.
    explicit OccupancyGrid(uint32_t cellsPerSide) : side(cellsPerSide), cells(size_t(cellsPerSide) * cellsPerSide, 0) {}

    // First free cw x ch block inside the first columns x rows cells, scanning
    // rows top to bottom and each row left to right.
    bool Find(uint32_t columns, uint32_t rows, uint32_t cw, uint32_t ch, uint32_t& foundColumn,
              uint32_t& foundRow) const {
        if (cw > columns || ch > rows) return false;
        const uint32_t lastColumn = columns - cw, lastRow = rows - ch;
        for (uint32_t row = 0; row <= lastRow; ++row) {
            uint32_t column = 0;
            while (column <= lastColumn) {
                uint32_t skipTo = 0;
                // Only the first row holding an occupied cell sets the jump; the rows below are
                // checked again at the new column.
                for (uint32_t r = row; r < row + ch && !skipTo; ++r) {
                    const uint16_t* line = &cells[size_t(r) * side];
                    for (uint32_t c = column; c < column + cw; ++c) {
                        // No start from the current column up to the end of this cell's run can
                        // avoid the run, so the scan resumes just past it: a cell holding 2 at
                        // column 5 sends the next try to column 7. A hit is at least 1, so skipTo
                        // is never 0 for one.
                        if (line[c]) {
                            skipTo = c + line[c];
                            break;
                        }
                    }
                }
                if (!skipTo) {
                    foundColumn = column;
                    foundRow = row;
                    return true;
                }
                column = skipTo;
            }
        }
        return false;
    }

    // Each row of the block gets cw, cw-1, ..., 1 (3, 2, 1 for a block three cells wide), the run
    // length Find jumps by. The values fit 16 bits because cw never exceeds the grid side.
    void Occupy(uint32_t column, uint32_t row, uint32_t cw, uint32_t ch) {
        for (uint32_t r = row; r < row + ch; ++r) {
            uint16_t* line = &cells[size_t(r) * side];
            for (uint32_t k = 0; k < cw; ++k) line[column + k] = static_cast<uint16_t>(cw - k);
        }
    }

private:
    uint32_t side;
    std::vector<uint16_t> cells;
};

// Rounds up: 30 pixels in cells of 8 take 4 cells.
uint32_t CellsFor(uint32_t pixels, uint32_t cellSize) { return (pixels + cellSize - 1) / cellSize; }

// Example for side 48, between 32 and 64: LowerSquare gives 32, Upper gives 64, and Nearest gives
// 64 because the distances tie. A side that is already a power of two is kept by every mode.
uint32_t ResizedSide(uint32_t side, int mode) {
    if (IsPowerOfTwo(side)) return side;
    const uint32_t below = PowerOfTwoAtOrBelow(side), above = PowerOfTwoAtOrAbove(side);
    switch (mode) {
        case AtlasResizeLowerSquare: return below;
        case AtlasResizeUpper: return above;
        case AtlasResizeNearest: return side - below < above - side ? below : above;
        default: return side;
    }
}

// Keeps the top left w x h pixels, copied row by row because the row length changes; w and h must
// not exceed the current size.
void CropImage(AtlasPackResult& out, uint32_t w, uint32_t h) {
    if (w == out.width && h == out.height) return;
    std::vector<uint8_t> cropped(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&cropped[size_t(y) * w * 4], &out.image[size_t(y) * out.width * 4], size_t(w) * 4);
    out.image.swap(cropped);
    out.width = w;
    out.height = h;
}

}  // namespace

bool PackAtlas(AtlasPackItem** items, uint32_t count, const AtlasPackOptions& options, AtlasPackResult& out) {
    // Reset first, so every false return leaves out empty.
    out = AtlasPackResult();
    if (!items || count == 0) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!items[i] || !items[i]->pixels || !PictureSizeAcceptable(items[i]->width, items[i]->height)) return false;
    const uint32_t cellSize = options.cellSize ? options.cellSize : 1;
    const uint32_t border = options.border;
    // A border wider than an atlas side can never fit, so such a set fails before any work.
    if (border > kMaxAtlasSide) return false;

    // Large pictures first: they are the hard ones to place.
    SortPointers(items, count,
                 [](const AtlasPackItem* a, const AtlasPackItem* b) { return Perimeter(a) > Perimeter(b); });

    // items[0] now has the largest perimeter: a 100 x 30 picture starts the atlas at 128 x 32.
    uint32_t width = PowerOfTwoAtOrAbove(items[0]->width);
    uint32_t height = PowerOfTwoAtOrAbove(items[0]->height);
    if (width > kMaxAtlasSide || height > kMaxAtlasSide) return false;

    OccupancyGrid grid(kMaxAtlasSide / cellSize);
    for (uint32_t i = 0; i < count; ++i) {
        AtlasPackItem* item = items[i];
        const uint32_t cw = CellsFor(item->width + 2 * border, cellSize);
        const uint32_t ch = CellsFor(item->height + 2 * border, cellSize);
        uint32_t column = 0, row = 0;
        // Until the block fits, one side grows and the search repeats. With growPowerOfTwo a side
        // of 128 becomes 256; otherwise it gains 8 cells (64 pixels at a cell size of 8).
        // SmallerSide grows the width only while it is below the height; WidthFirst grows it while
        // it is under the height plus 8 cells.
        while (!grid.Find(width / cellSize, height / cellSize, cw, ch, column, row)) {
            const bool growWidth = (options.growMode == AtlasGrowSmallerSide && width < height) ||
                                   (options.growMode == AtlasGrowWidthFirst && width < height + 8 * cellSize);
            uint32_t& side = growWidth ? width : height;
            side = options.growPowerOfTwo ? PowerOfTwoAtOrAbove(side + 1) : side + 8 * cellSize;
            if (side > kMaxAtlasSide) return false;
        }
        grid.Occupy(column, row, cw, ch);
        // The picture sits border pixels inside its block of cells, which also holds the rounding
        // slack on its right and bottom.
        item->x = column * cellSize + border;
        item->y = row * cellSize + border;
    }

    out.width = width;
    out.height = height;
    out.image.assign(size_t(width) * height * 4, 0);
    // Starting at 1 keeps a cropped image at least 1 x 1.
    uint32_t usedWidth = 1, usedHeight = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const AtlasPackItem* item = items[i];
        BlitPicture(out.image.data(), width, item->pixels, item->width, item->height, item->x, item->y);
        if (border > 0 && options.extrude)
            ExtrudePicture(out.image.data(), width, item->x, item->y, item->width, item->height, border);
        // The used extent reaches past each picture by its border only, not to the end of its
        // cells.
        const uint32_t right = item->x + item->width + border, bottom = item->y + item->height + border;
        if (right > usedWidth) usedWidth = right;
        if (bottom > usedHeight) usedHeight = bottom;
    }
    if (usedWidth > width) usedWidth = width;
    if (usedHeight > height) usedHeight = height;

    // Texture coordinates refer to the image before any resampling, which
    // keeps the proportions.
    uint32_t layoutWidth = width, layoutHeight = height;
    // An atlas that is already a square power of two is left as packed. Otherwise it is cropped to
    // the used extent and resampled to the sides the mode picks.
    if (options.resizeMode != AtlasResizeNone && !(width == height && IsPowerOfTwo(width))) {
        CropImage(out, usedWidth, usedHeight);
        layoutWidth = usedWidth;
        layoutHeight = usedHeight;
        uint32_t tw = ResizedSide(usedWidth, options.resizeMode);
        uint32_t th = ResizedSide(usedHeight, options.resizeMode);
        // LowerSquare takes both sides to the larger lowered side: a used 300 x 100 becomes 256 x
        // 64, then 256 x 256.
        if (options.resizeMode == AtlasResizeLowerSquare) tw = th = tw > th ? tw : th;
        if (tw != usedWidth || th != usedHeight) {
            std::vector<uint8_t> resized;
            ImageScaler_BoxAvg scaler;
            // When scaling fails the cropped image stays, and the coordinates, taken against the
            // cropped size, still fit it.
            if (scaler.Scale(resized, tw, th, out.image.data(), usedWidth, usedHeight)) {
                out.image.swap(resized);
                out.width = tw;
                out.height = th;
            }
        }
    } else if (options.resizeMode == AtlasResizeNone && !options.growPowerOfTwo) {
        // Without resizing, only an atlas grown in steps of 8 cells is cropped; a power-of-two
        // atlas keeps its full sides.
        CropImage(out, usedWidth, usedHeight);
        layoutWidth = usedWidth;
        layoutHeight = usedHeight;
    }

    for (uint32_t i = 0; i < count; ++i) {
        AtlasPackItem* item = items[i];
        // Normalised against the layout size: x = 16 in a layout 128 wide gives u = 0.125.
        item->u = static_cast<float>(item->x) / static_cast<float>(layoutWidth);
        item->v = static_cast<float>(item->y) / static_cast<float>(layoutHeight);
        item->du = static_cast<float>(item->width) / static_cast<float>(layoutWidth);
        item->dv = static_cast<float>(item->height) / static_cast<float>(layoutHeight);
    }
    // Puts the array back in index order for the caller.
    SortPointers(items, count, [](const AtlasPackItem* a, const AtlasPackItem* b) { return a->index < b->index; });
    return true;
}

void AtlasShelfPage::Reset(uint32_t pageWidth, uint32_t startHeight, uint32_t heightLimit, uint32_t gap) {
    width = pageWidth;
    // Doubling in Add needs a nonzero height to start from.
    height = startHeight ? startHeight : 1;
    maxHeight = heightLimit;
    spacing = gap;
    penX = rowTop = rowHeight = 0;
}

bool AtlasShelfPage::Add(uint32_t w, uint32_t h, uint32_t& x, uint32_t& y) {
    x = y = 0;
    // The pen and the row stay where they were.
    if (w == 0 || h == 0) return true;
    if (w > width) return false;
    // Sums are done in 64 bits so that a pen or row near UINT32_MAX cannot wrap.
    uint64_t left = penX, top = rowTop, tallest = rowHeight;
    // Example: a page 100 wide with spacing 2, the pen at 90 and w 20 gives 110 > 100. The
    // rectangle then starts a new row 2 pixels below the current row's tallest rectangle.
    if (left + w > width) {
        left = 0;
        top += tallest + spacing;
        tallest = 0;
    }
    uint64_t grown = height;
    // Doubles until the rectangle fits: from 64 with a limit of 256, a bottom of 200 grows the
    // page to 256, while a bottom of 300 fails once 256 reaches the limit. A height below the
    // limit may double past it (96 to 192 with a limit of 100).
    while (top + h > grown) {
        if (grown >= maxHeight) return false;
        grown *= 2;
    }
    // The page never grows past what a texture side can be.
    if (grown > UINT32_MAX) return false;
    // Members change only from here on, so every false return leaves the page as it was.
    height = static_cast<uint32_t>(grown);
    x = static_cast<uint32_t>(left);
    y = static_cast<uint32_t>(top);
    // The pen may pass the width; the next Add then starts a new row.
    penX = left + w + spacing;
    rowTop = top;
    rowHeight = tallest > h ? tallest : h;
    return true;
}

}  // namespace Orvel
