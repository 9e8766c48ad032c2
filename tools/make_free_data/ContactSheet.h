#pragma once
// A labelled grid of pictures in one PNG, to look at a whole sprite set.
#include <string>
#include <vector>

#include "game/legacy/Image.h"

namespace FreeData {

struct SheetEntry {
    std::string label;
    GAME::RgbaImage image;
};

// Lays the entries out in rows of cells large enough for the biggest one,
// over a checked background so transparency shows; false when writing fails.
bool WriteContactSheet(const std::string& path, const std::vector<SheetEntry>& entries, int columns = 16);

// Draws text in a 5 x 7 pixel font (upper case, digits, . _ -) into an RGBA picture.
void DrawLabel(GAME::RgbaImage& image, int x, int y, const std::string& text, uint8_t r, uint8_t g, uint8_t b);

}  // namespace FreeData
