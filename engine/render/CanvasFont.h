#pragma once
// A FreeType face at one pixel size, for code that rasterises text itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/ResourceObject.h"

typedef struct FT_FaceRec_* FT_Face;

namespace Orvel {

class CanvasFont : public ResourceObject {
public:
    static constexpr int kResourceKind = 5;
    static constexpr int kMaxSize = 1000;
    static constexpr size_t kMaxFileSize = size_t(64) << 20;

    CanvasFont() = default;
    ~CanvasFont() override;

    // "size": the pixel size, and a line height of 1.4 times it; "color" is
    // accepted and has no effect.
    void SetOptions(const ResourceParameter* parameters, uint32_t count) override;
    bool LoadResource(const FileData& file) override;
    // Opens the face from a copy of the bytes at size x size pixels.
    bool Load(const uint8_t* data, size_t length);
    void Unload();

    bool IsLoaded() const { return loaded; }
    FT_Face Face() const { return face; }

    int lineHeight = 30;
    int size = 24;

private:
    FT_Face face = nullptr;
    std::vector<uint8_t> fontData;
    bool loaded = false;
    bool holdsLibrary = false;
};

}  // namespace Orvel
