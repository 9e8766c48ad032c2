/*
 * Holds a FreeType face opened from font bytes at one pixel size. The size comes from SetOptions
 * and is applied only when Load opens the face, so options must come first. Unload releases the
 * face, the kept bytes and the library hold in that order. It runs at the start of Load, on each
 * failure and in the destructor.
 */
#include "CanvasFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "FreeTypeLibrary.h"
#include "engine/core/FileData.h"
#include "engine/core/NameId.h"

namespace Orvel {

CanvasFont::~CanvasFont() { Unload(); }

void CanvasFont::SetOptions(const ResourceParameter* parameters, uint32_t count) {
    static const NameId kSize = HashName("size");
    for (uint32_t i = 0; parameters && i < count; ++i) {
        if (parameters[i].id != kSize) continue;
        // Clamped to 1..1000, a later size parameter overriding an earlier one; size 24 gives a
        // line height of 33 (33.6 truncated).
        size = std::max(1, std::min(kMaxSize, parameters[i].text.ToInt()));
        lineHeight = static_cast<int>(size * 1.4);
    }
}

bool CanvasFont::LoadResource(const FileData& file) {
    if (!file.IsLoaded()) return false;
    return Load(file.Bytes(), file.Size());
}

void CanvasFont::Unload() {
    // The face goes before the bytes it reads and the library it belongs to. Swapping with an
    // empty vector also frees the capacity.
    if (face) FT_Done_Face(face);
    face = nullptr;
    std::vector<uint8_t>().swap(fontData);
    if (holdsLibrary) FreeTypeLibrary::Release();
    holdsLibrary = false;
    loaded = false;
}

bool CanvasFont::Load(const uint8_t* data, size_t length) {
    Unload();
    if (!data || length == 0 || length > kMaxFileSize || size < 1) return false;
    face = FreeTypeLibrary::OpenFace(data, length, fontData, holdsLibrary);
    if (!face) {
        Unload();
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size)) != 0) {
        Unload();
        return false;
    }
    loaded = true;
    return true;
}

}  // namespace Orvel
