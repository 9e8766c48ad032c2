#pragma once
// The one FreeType library of the process, shared by every font. Each font
// holds a user while it has a face open; the library is made for the first
// user and freed after the last.
#include <cstdint>

typedef struct FT_LibraryRec_* FT_Library;

namespace Orvel {

class FreeTypeLibrary {
public:
    // Takes a user and returns the library, made when there was none; null
    // (and no user taken) when FreeType cannot start.
    static FT_Library Acquire();
    // Gives back a user taken with Acquire; the last one frees the library.
    static void Release();
    static int32_t Users();
};

}  // namespace Orvel
