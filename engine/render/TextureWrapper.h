#pragma once
// The GL texture object. The wrapper bound last is remembered process-wide,
// so binding the same one again costs nothing; parameter setters act on the
// bound wrapper.
#include <cstdint>

#include "engine/core/RefCounting.h"

namespace Orvel {
namespace RAL {

class TextureWrapper : public RefCounting {
public:
    // Creates the GL name; IsValid tells whether GL gave one.
    TextureWrapper();
    ~TextureWrapper() override;

    bool IsValid() const { return name != 0; }
    uint32_t Name() const { return name; }

    // Binds this texture (skipped when it is bound already).
    void Bind();
    static void Unbind();
    static TextureWrapper* Bound();
    // After a new context: nothing is bound any more.
    static void ForgetBinding();

    // These act on the bound texture.
    static void SetFilter(int filter);
    static void SetWrap(int wrap);
    static void SetGenerateMipmap(bool on);
    // glTexImage2D of one level as RGBA bytes; false on a GL error.
    static bool Upload(int level, uint32_t width, uint32_t height, const uint8_t* rgba);
    // The same for a one-channel alpha picture (glyph coverage); false on a GL error.
    static bool UploadAlpha(int level, uint32_t width, uint32_t height, const uint8_t* alpha);

    // Process-wide default for new wrappers (0: uncompressed).
    static int defaultCompression;

private:
    uint32_t name = 0;
    int compression = 0;
};

}  // namespace RAL
}  // namespace Orvel
