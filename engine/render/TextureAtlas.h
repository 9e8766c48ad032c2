#pragma once
// Many small pictures in one texture. Each added picture becomes an entry;
// the picture object handed out binds the atlas and tells quad drawing which
// part of it to use.
#include <cstdint>
#include <vector>

#include "AtlasPacker.h"
#include "Texture.h"
#include "engine/core/Array.h"
#include "engine/core/RefCounting.h"

namespace Orvel {

class TextureAtlas;

class TextureAtlas_Entry : public RefCounting {
public:
    float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;  // rectangle in texture coordinates
    uint32_t x = 0, y = 0;                           // pixel position in the atlas
    uint32_t width = 0, height = 0;
    uint8_t flag = 0;               // kept in atlas files, not used
    TextureAtlas* atlas = nullptr;  // not owned; null once the atlas forgot its entries
    std::vector<uint8_t> pixels;    // the picture until the atlas is built
    uint32_t pixelCount = 0;
    uint32_t byteCount = 0;
    uint32_t index = 0;  // insertion order
    // Every pixel fully covered: drawn at full alpha it needs no blending.
    bool opaque = false;
};

// Whether every pixel of the RGBA rectangle (rows `stride` pixels apart) has full alpha.
bool AllPixelsOpaque(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t stride);

class Texture2D_FromAtlas : public Texture2D {
public:
    explicit Texture2D_FromAtlas(TextureAtlas_Entry* entry);
    // Binds the atlas and makes the entry's rectangle the current texture
    // rectangle; false (nothing bound) when the atlas is gone or was never built.
    bool Bind() override;
    uint32_t Width() const override;
    uint32_t Height() const override;
    // An opaque entry of an atlas that extrudes its edges: filtering at the
    // picture's border reads only its own pixels, so it stays opaque too.
    bool Opaque() const override;
    TextureAtlas_Entry* Entry() const { return entry.Get(); }

private:
    SmartPointer<TextureAtlas_Entry> entry;
};

class TextureAtlas : public Texture2D {
public:
    TextureAtlas() = default;
    ~TextureAtlas() override;

    // Copies the picture into a new entry; null for no pixels, a zero size or
    // a picture beyond the picture limits.
    SmartPointer<Texture2D_FromAtlas> Add(const uint8_t* pixels, uint32_t width, uint32_t height);
    SmartPointer<Texture2D_FromAtlas> Get(uint32_t index);
    // The entries forget the atlas and their pixels; the GL texture goes.
    virtual void Clear();
    uint32_t EntryCount() const { return entries.Count(); }
    TextureAtlas_Entry* EntryAt(uint32_t index) const { return index < entries.Count() ? entries[index] : nullptr; }

    AtlasPackOptions PackOptions() const;

    Array<TextureAtlas_Entry*, DeletePolicy_Release> entries;
    uint32_t cellSize = 8;
    uint32_t border = 1;
    int resizeMode = AtlasResizeNone;
    int growMode = AtlasGrowSmallerSide;
    bool growPowerOfTwo = true;
    bool extrude = true;

protected:
    // Packs the entries that still hold pixels; on success they get their
    // positions and rectangles and drop their pixels.
    bool PackEntries(AtlasPackResult& out);
};

}  // namespace Orvel
