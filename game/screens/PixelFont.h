#pragma once
// A small built-in font of 5 x 7 pixel capitals, digits and a few signs, for
// the few texts the arena shows (the clock, "HURRY") without a font file.
// Each glyph is drawn as a quad of one texture, scaled as asked.
#include <cstdint>

#include "engine/core/RefCounting.h"
#include "engine/render/Texture.h"

namespace GAME {

class PixelFont {
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    // Glyph cell in the texture, with a free pixel around each glyph.
    static constexpr int kCellWidth = kGlyphWidth + 2;
    static constexpr int kCellHeight = kGlyphHeight + 2;

    // Null until a GL context exists.
    Orvel::Texture2D* Picture();
    // Whether the font has a glyph for the character (lower case counts as upper).
    static bool HasGlyph(char c);
    // Width in pixels of the text at the scale (each glyph 5 pixels plus 1 between).
    static float TextWidth(const char* text, float scale);
    // Draws the text with its top-left corner at (x, y), each font pixel
    // `scale` screen units wide; colour is straight R, G, B, A in 0..1.
    // Characters without a glyph leave a space. Call between BeginSprites
    // and EndSprites.
    void Draw(const char* text, float x, float y, float scale, const float* colour);

private:
    Orvel::SmartPointer<Orvel::Texture2D> picture;
};

}  // namespace GAME
