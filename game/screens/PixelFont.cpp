/*
 * A small pixel font, drawn from a built-in bit table. On first use, Picture paints every listed
 * character into one white texture strip, one cell each, with nearest filtering. Draw maps each
 * character of the text to its cell and adds two triangles per glyph to the immediate-mode batch.
 * Lower-case letters use the upper-case glyphs. Until the render layer is started, Picture returns
 * null and Draw draws nothing.
 */
#include "PixelFont.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "ImmediateGL.h"
#include "SpriteDraw.h"
#include "engine/render/RAL.h"

namespace GAME {

namespace {

// The characters in texture order and their rows, top first, bit 4 the left column.
const char kCharacters[] = "0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ!.-/";
const uint8_t kGlyphs[][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},      {14, 17, 1, 2, 4, 8, 31},
    {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},       {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12},   {0, 12, 12, 0, 12, 12, 0},    {14, 17, 17, 31, 17, 17, 17},
    {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14}, {28, 18, 17, 17, 17, 18, 28},
    {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16}, {14, 17, 16, 23, 17, 17, 15},
    {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},      {7, 2, 2, 2, 2, 18, 12},
    {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31}, {17, 27, 21, 21, 17, 17, 17},
    {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14}, {30, 17, 17, 30, 16, 16, 16},
    {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17}, {15, 16, 16, 14, 1, 1, 30},
    {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14}, {17, 17, 17, 17, 17, 10, 4},
    {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},  {17, 17, 10, 4, 4, 4, 4},
    {31, 1, 2, 4, 8, 16, 31},     {4, 4, 4, 4, 4, 0, 4},        {0, 0, 0, 0, 0, 12, 12},
    {0, 0, 0, 31, 0, 0, 0},       {1, 1, 2, 4, 8, 16, 16},
};
constexpr int kGlyphCount = sizeof(kCharacters) - 1;
static_assert(sizeof(kGlyphs) / sizeof(kGlyphs[0]) == kGlyphCount, "one glyph per character");

// Gives the character's place in kCharacters, or -1. For example, 'a' becomes 'A', which is index
// 11. The null character is ruled out first, because strchr would otherwise find the string's
// terminator.
int GlyphIndex(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* p = upper ? std::strchr(kCharacters, upper) : nullptr;
    return p ? static_cast<int>(p - kCharacters) : -1;
}

}  // namespace

bool PixelFont::HasGlyph(char c) { return GlyphIndex(c) >= 0; }

// Counts bytes, not glyphs. A character without a glyph still takes its place, the same as in
// Draw. Each glyph adds one gap column, and the last gap is taken off.
float PixelFont::TextWidth(const char* text, float scale) {
    const size_t n = text ? std::strlen(text) : 0;
    return n == 0 ? 0.0f : (static_cast<float>(n) * (kGlyphWidth + 1) - 1) * scale;
}

Orvel::Texture2D* PixelFont::Picture() {
    // A failed upload leaves picture empty, so the next call builds it again.
    if (picture || !Orvel::RAL::IsStarted()) return picture.Get();
    const uint32_t w = kGlyphCount * kCellWidth, h = kCellHeight;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    for (int g = 0; g < kGlyphCount; ++g)
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col) {
                // Column 0 is the row's highest bit (kGlyphWidth - 1), so the bits read left to
                // right.
                if (!((kGlyphs[g][row] >> (kGlyphWidth - 1 - col)) & 1)) continue;
                // The +1 on row and column leaves each cell's first row and first column
                // transparent. Draw's texture coordinates skip the same offset.
                uint8_t* p = &pixels[((row + 1) * w + g * kCellWidth + col + 1) * 4];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
    Orvel::Texture2D* t = new Orvel::Texture2D;
    t->filter = Orvel::RAL::FilterNearest;  // crisp pixels at any scale
    if (t->Upload(pixels.data(), w, h)) picture = t;
    t->Release();
    return picture.Get();
}

void PixelFont::Draw(const char* text, float x, float y, float scale, const float* colour) {
    Orvel::Texture2D* t = Picture();
    if (!text || !t || !t->Bind()) return;
    Orvel::RAL::SetTextureRect(Orvel::RAL::TextureRect());
    float c[4];
    VertexColour(colour, c);
    const float texWidth = static_cast<float>(kGlyphCount * kCellWidth);
    ImmediateGL& gl = ImmediateGL::Instance();
    // The pen moves on even for skipped characters, which keeps the width in line with TextWidth.
    for (const char* p = text; *p; ++p, x += (kGlyphWidth + 1) * scale) {
        const int g = GlyphIndex(*p);
        if (g < 0) continue;
        const float u0 = (g * kCellWidth + 1) / texWidth, u1 = (g * kCellWidth + 1 + kGlyphWidth) / texWidth;
        const float v0 = 1.0f / kCellHeight, v1 = (1.0f + kGlyphHeight) / kCellHeight;
        const float x1 = x + kGlyphWidth * scale, y1 = y + kGlyphHeight * scale;
        // Two triangles per glyph. y1 takes v1, the cell's lower texture edge, so the strip's
        // first row is drawn at y.
        const float corners[6][4] = {{x, y1, u0, v1}, {x1, y1, u1, v1}, {x, y, u0, v0},
                                     {x, y, u0, v0},  {x1, y1, u1, v1}, {x1, y, u1, v0}};
        for (const auto& v : corners) gl.AddVertex(v[0], v[1], v[2], v[3], c);
    }
}

}  // namespace GAME
