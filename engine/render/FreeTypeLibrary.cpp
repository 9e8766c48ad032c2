/*
 * Keeps the process's one FreeType library in two file-scope variables, counted up by Acquire and
 * down by Release. OpenFace opens faces from a copy of the bytes that the caller keeps.
 */
#include "FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Orvel {

namespace {
FT_Library g_library = nullptr;
int32_t g_users = 0;
}  // namespace

FT_Library FreeTypeLibrary::Acquire() {
    if (!g_library) {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0 || !made) return nullptr;
        g_library = made;
        // A freshly made library starts its count at zero before the increment below.
        g_users = 0;
    }
    ++g_users;
    return g_library;
}

void FreeTypeLibrary::Release() {
    // A release with no users is ignored, so the count never goes negative.
    if (g_users <= 0) return;
    if (--g_users == 0 && g_library) {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
}

int32_t FreeTypeLibrary::Users() { return g_users; }

FT_Face FreeTypeLibrary::OpenFace(const uint8_t* data, size_t length, std::vector<uint8_t>& keep, bool& holdsUser) {
    FT_Library library = Acquire();
    if (!library) return nullptr;
    // Set as soon as Acquire succeeds, so even when the face fails to open the caller knows a user
    // must be given back.
    holdsUser = true;
    keep.assign(data, data + length);
    FT_Face opened = nullptr;
    if (FT_New_Memory_Face(library, keep.data(), static_cast<FT_Long>(keep.size()), 0, &opened) != 0) return nullptr;
    return opened;
}

}  // namespace Orvel
