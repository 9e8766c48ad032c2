#pragma once
// The base of every object the resource registry loads (textures, fonts,
// sounds, songs, particle effects, sprite animations). The registry lives in
// the core and knows objects only through this interface; the layers above
// register a factory per resource kind.
#include <cstdint>

#include "FileData.h"
#include "RefCounting.h"
#include "ResourceParameter.h"

namespace Orvel {

class ResourceObject : public RefCounting {
public:
    ~ResourceObject() override = default;
    // The entry's parameters, handed over before every load.
    virtual void SetOptions(const ResourceParameter* parameters, uint32_t count) {
        (void)parameters;
        (void)count;
    }
    // Loads from the whole file (at least one byte); false on failure.
    virtual bool LoadResource(const FileData& file) = 0;
    // Drops what a lost render context took with it; kinds without such parts do nothing.
    virtual void ResetResource() {}
    // False when the object lost its parts (a texture without its GL object)
    // and must be loaded again from its file.
    virtual bool IsIntact() const { return true; }
    // Frees what the object made on demand that depends on the language (a
    // font's glyphs of characters outside ASCII).
    virtual void ReleaseLanguageParts() {}
};

}  // namespace Orvel
