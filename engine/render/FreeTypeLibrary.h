#pragma once
// The one FreeType library of the process, shared by every font. Each font
// holds a user while it has a face open; the library is made for the first
// user and freed after the last.
#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace Orvel {

class FreeTypeLibrary {
public:
    // Takes a user and returns the library, made when there was none; null
    // (and no user taken) when FreeType cannot start.
    static FT_Library Acquire();
    // Gives back a user taken with Acquire; the last one frees the library.
    static void Release();
    static int32_t Users();

    // Takes a user, keeps a copy of the font file in `keep` (FreeType reads
    // from it while the face lives) and opens the face from it. On failure the
    // face is null; `holdsUser` says whether a user was taken (the caller's
    // release gives it back either way).
    static FT_Face OpenFace(const uint8_t* data, size_t length, std::vector<uint8_t>& keep, bool& holdsUser);
};

}  // namespace Orvel
