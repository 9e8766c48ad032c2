/*
 * Lays out labelled RGBA images in a grid and writes the grid as a PNG. All cells are one size:
 * the largest image plus 4 pixels, but at least 64 by 40, with a 10-pixel label strip below. Each
 * image is centred in its cell over a checked background and blended by its alpha. Its label is
 * drawn below it in a built-in 5x7 bitmap font through DrawLabel.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cstring>

namespace FreeData {

namespace {

struct Glyph {
    char c;
    // Rows run from top to bottom.
    uint8_t rows[7];  // five bits per row, bit 4 is the left column
};

const Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

const Glyph* Find(char c) {
    // Lowercase letters fold to uppercase. Characters with no glyph return null, and DrawLabel
    // leaves a gap for them.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

void PutPixel(GAME::RgbaImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Pixels outside the image are dropped, so labels and frames may run past an edge.
    if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) return;
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

}  // namespace

void DrawLabel(GAME::RgbaImage& image, int x, int y, const std::string& text, uint8_t r, uint8_t g, uint8_t b) {
    for (char c : text) {
        const Glyph* glyph = Find(c);
        if (glyph)
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (glyph->rows[row] & (0x10 >> col)) PutPixel(image, x + col, y + row, r, g, b);
        // The advance is 6 pixels: 5 glyph columns plus one blank.
        x += 6;
    }
}

bool WriteContactSheet(const std::string& path, const std::vector<SheetEntry>& entries, int columns) {
    // Empty input or fewer than one column returns false without writing a file.
    if (entries.empty() || columns < 1) return false;
    int cellW = 64, cellH = 40;
    for (const SheetEntry& e : entries) {
        cellW = std::max(cellW, static_cast<int>(e.image.width) + 4);
        cellH = std::max(cellH, static_cast<int>(e.image.height) + 4);
    }
    const int labelH = 10;
    // Rounds up: 10 entries in 4 columns need 3 rows.
    const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    GAME::RgbaImage sheet;
    sheet.width = static_cast<uint32_t>(cellW * columns);
    sheet.height = static_cast<uint32_t>((cellH + labelH) * rows);
    // Filling every byte with 255 leaves alpha opaque; the loop below sets only the colour bytes.
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, 255);
    // A muted check pattern, like a floor, so both dark and light sprites read.
    for (uint32_t y = 0; y < sheet.height; ++y)
        for (uint32_t x = 0; x < sheet.width; ++x) {
            uint8_t* p = &sheet.pixels[(static_cast<size_t>(y) * sheet.width + x) * 4];
            // Squares of 8 by 8 pixels alternate between two close grey-blues.
            bool check = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = check ? 96 : 84;
            p[1] = check ? 104 : 92;
            p[2] = check ? 112 : 100;
        }
    for (size_t i = 0; i < entries.size(); ++i) {
        const SheetEntry& e = entries[i];
        int cx = static_cast<int>(i % columns) * cellW, cy = static_cast<int>(i / columns) * (cellH + labelH);
        // Because cellW is at least the image width + 4, the image starts at least 2 pixels inside
        // its cell.
        int ox = cx + (cellW - static_cast<int>(e.image.width)) / 2;
        int oy = cy + (cellH - static_cast<int>(e.image.height)) / 2;
        for (uint32_t y = 0; y < e.image.height; ++y)
            for (uint32_t x = 0; x < e.image.width; ++x) {
                const uint8_t* s = &e.image.pixels[(static_cast<size_t>(y) * e.image.width + x) * 4];
                // Fully transparent pixels are skipped; partial alpha blends with the background.
                if (s[3] == 0) continue;
                uint8_t* d = &sheet.pixels[(static_cast<size_t>(oy + y) * sheet.width + ox + x) * 4];
                float a = s[3] / 255.0f;
                for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(s[k] * a + d[k] * (1 - a));
            }
        // Cell frame and label.
        for (int x = cx; x < cx + cellW; ++x) PutPixel(sheet, x, cy + cellH + labelH - 1, 40, 40, 48);
        for (int y = cy; y < cy + cellH + labelH; ++y) PutPixel(sheet, cx + cellW - 1, y, 40, 40, 48);
        // The label is cut to (cellW - 4) / 6 characters, at least 1, so a 64-wide cell holds 10.
        std::string label = e.label.substr(0, static_cast<size_t>(std::max(1, (cellW - 4) / 6)));
        DrawLabel(sheet, cx + 2, cy + cellH + 1, label, 255, 255, 210);
    }
    // Returns whether WritePng succeeded.
    return GAME::WritePng(path.c_str(), sheet, 6, true);
}

}  // namespace FreeData
