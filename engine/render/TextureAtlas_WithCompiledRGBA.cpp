/*
 * Keeps the packed RGBA picture of the atlas in `compiled` so it can be uploaded, saved as a
 * compiled atlas file or restored from one without packing again. Pack fills the picture once
 * through PackEntries, and Build packs when needed and then uploads it. SaveCompiled turns each
 * entry into a 16-bit record stored beside the picture. LoadCompiled clears the atlas, rebuilds
 * the entries from the records, recomputes their opaque flags from the picture and uploads it. The
 * picture and compiledWidth/compiledHeight belong together until ReleaseCompiled or Clear.
 */
#include "TextureAtlas_WithCompiledRGBA.h"

#include "CompiledAtlasFile.h"
#include "engine/core/FileSystem.h"

namespace Orvel {

bool TextureAtlas_WithCompiledRGBA::Pack() {
    // An existing picture counts as packed, so PackEntries is not called again while it is held.
    if (!compiled.empty()) return true;
    AtlasPackResult result;
    if (!PackEntries(result)) return false;
    // swap takes the packed image without copying it.
    compiled.swap(result.image);
    compiledWidth = result.width;
    compiledHeight = result.height;
    return true;
}

bool TextureAtlas_WithCompiledRGBA::Build() {
    if (Wrapper()) return true;
    if (!Pack()) return false;
    if (!Upload(compiled.data(), compiledWidth, compiledHeight)) {
        // The packed picture stays in `compiled` after a failed upload; only the GL side is
        // dropped, so the atlas binds nothing.
        ReleaseGL();
        return false;
    }
    return true;
}

// Swapping with an empty temporary frees the memory, where clear() alone would keep the capacity.
void TextureAtlas_WithCompiledRGBA::ReleaseCompiled() { std::vector<uint8_t>().swap(compiled); }

void TextureAtlas_WithCompiledRGBA::Clear() {
    // The base Clear drops the entries and the GL texture; the picture goes afterwards, so
    // HasCompiled turns false.
    TextureAtlas::Clear();
    ReleaseCompiled();
    compiledWidth = compiledHeight = 0;
}

bool TextureAtlas_WithCompiledRGBA::SaveCompiled(std::vector<uint8_t>& out, int deflateLevel) const {
    out.clear();
    // Record fields are 16 bits wide, so more than 65535 entries, or any position or size above
    // 65535, cannot be written. Without a packed picture there is nothing to save.
    if (compiled.empty() || entries.Count() > 0xFFFF) return false;
    std::vector<CompiledAtlasRecord> records(entries.Count());
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        const TextureAtlas_Entry* e = entries[i];
        // An entry that was never packed has no place in the picture.
        if (!e->pixels.empty() || e->x > 0xFFFF || e->y > 0xFFFF || e->width > 0xFFFF || e->height > 0xFFFF)
            return false;
        CompiledAtlasRecord& r = records[i];
        r.u = e->u;
        r.v = e->v;
        r.du = e->du;
        r.dv = e->dv;
        r.x = static_cast<uint16_t>(e->x);
        r.y = static_cast<uint16_t>(e->y);
        r.width = static_cast<uint16_t>(e->width);
        r.height = static_cast<uint16_t>(e->height);
        // Any nonzero flag is stored as 1.
        r.flag = e->flag ? 1u : 0u;
        r.pixelCount = e->pixelCount;
        r.byteCount = e->byteCount;
    }
    return WriteCompiledAtlas(compiled.data(), compiledWidth, compiledHeight, deflateLevel, records.data(),
                              static_cast<uint32_t>(records.size()), out);
}

bool TextureAtlas_WithCompiledRGBA::SaveCompiledFile(const char* path, int deflateLevel) const {
    std::vector<uint8_t> bytes;
    // The whole file is built in memory before WriteFileAtomic is reached, so a failed
    // SaveCompiled never touches the path.
    if (!path || !SaveCompiled(bytes, deflateLevel)) return false;
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

bool TextureAtlas_WithCompiledRGBA::LoadCompiled(const uint8_t* data, size_t size) {
    // Clearing first means every early false return leaves the atlas empty.
    Clear();
    CompiledAtlasImage file;
    if (!ReadCompiledAtlas(data, size, file)) return false;
    for (uint32_t i = 0; i < file.records.size(); ++i) {
        const CompiledAtlasRecord& r = file.records[i];
        TextureAtlas_Entry* e = new TextureAtlas_Entry;
        e->u = r.u;
        e->v = r.v;
        e->du = r.du;
        e->dv = r.dv;
        e->x = r.x;
        e->y = r.y;
        e->width = r.width;
        e->height = r.height;
        e->flag = r.flag ? 1 : 0;
        e->pixelCount = r.pixelCount;
        e->byteCount = r.byteCount;
        e->atlas = this;
        e->index = i;
        // The list did not take the failed entry, so it is released here, and the entries added so
        // far go with Clear.
        if (!entries.Add(e)) {
            e->Release();
            Clear();
            return false;
        }
    }
    compiled.swap(file.pixels);
    compiledWidth = file.width;
    compiledHeight = file.height;
    // opaque is not in the file and is recomputed from the picture. A 10 x 4 entry at (60, 0) in a
    // 64-wide picture fails the 64-bit inside check (70 > 64), so it is marked not opaque instead
    // of reading past its row.
    for (TextureAtlas_Entry* e : entries) {
        const bool inside = static_cast<uint64_t>(e->x) + e->width <= compiledWidth &&
                            static_cast<uint64_t>(e->y) + e->height <= compiledHeight &&
                            compiled.size() >= static_cast<size_t>(compiledWidth) * compiledHeight * 4;
        e->opaque = inside && AllPixelsOpaque(&compiled[(static_cast<size_t>(e->y) * compiledWidth + e->x) * 4],
                                              e->width, e->height, compiledWidth);
    }
    // A failed upload clears everything, including the picture just read.
    if (!Upload(compiled.data(), compiledWidth, compiledHeight)) {
        Clear();
        return false;
    }
    return true;
}

}  // namespace Orvel
