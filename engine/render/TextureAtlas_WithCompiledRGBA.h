#pragma once
// An atlas that keeps its packed picture until told to release it, so it can
// be written to a compiled atlas file, and that can be read back from one
// instead of being packed again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TextureAtlas.h"

namespace Orvel {

class TextureAtlas_WithCompiledRGBA : public TextureAtlas {
public:
    // Packs (unless a packed picture exists) and uploads. True at once when
    // the GL texture exists; false when there is no picture, the pictures do
    // not fit into 2048 x 2048, or the upload fails; the atlas then binds
    // nothing and its pictures draw nothing.
    bool Build();
    // Packing alone, without GL.
    bool Pack();
    void ReleaseCompiled();
    void Clear() override;

    // The compiled atlas file; false when there is no packed picture.
    bool SaveCompiled(std::vector<uint8_t>& out, int deflateLevel) const;
    bool SaveCompiledFile(const char* path, int deflateLevel) const;
    // Replaces the atlas by the file's contents and uploads it. On any
    // failure the atlas is left empty and the result is false.
    bool LoadCompiled(const uint8_t* data, size_t size);

    bool HasCompiled() const { return !compiled.empty(); }
    uint32_t compiledWidth = 0;
    uint32_t compiledHeight = 0;
    std::vector<uint8_t> compiled;
};

}  // namespace Orvel
