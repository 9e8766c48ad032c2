#pragma once
// Capital letters, digits and a little punctuation as 5 x 7 blocks built into
// the program: what is left to write with when no font file can be read (the
// notice the frame renderer draws then). Other characters are drawn as blanks.
#include <cstdint>

namespace Orvel {

class BlockLetters {
public:
    static constexpr int kWidth = 5;
    static constexpr int kHeight = 7;

    // The rows of a character, top first; bit 4 is the leftmost block. Lower
    // case letters take their capitals; null for a character without blocks.
    static const uint8_t* Rows(char c);
    // The notice's lines ("\n" between them) centred in a view of w x h
    // pixels, light blocks on a dark panel, as large as fits (blocks of at
    // least one pixel). Draws with the render layer; nothing without one.
    static void DrawNotice(const char* text, int viewWidth, int viewHeight);
};

}  // namespace Orvel
