#pragma once
// Process-wide hooks that change a picture of a given texture kind right
// before it is uploaded (the game registers none; tools and tests may).
#include <cstdint>

#include "engine/core/Array.h"

namespace Orvel {

class Texture;

class TextureManipulator {
public:
    explicit TextureManipulator(int textureKind) : kind(textureKind) {}
    virtual ~TextureManipulator() = default;
    virtual void Apply(Texture* texture, uint32_t width, uint32_t height, uint8_t* pixels) = 0;
    int kind;
};

class TextureManipulators {
public:
    // The list does not own the manipulators; remove one before deleting it.
    static void Add(TextureManipulator* manipulator);
    static void Remove(TextureManipulator* manipulator);
    // Applies every manipulator of the texture's kind (none for kind 0).
    static void Apply(Texture* texture, int kind, uint32_t width, uint32_t height, uint8_t* pixels);

private:
    static Array<TextureManipulator*>& List();
};

}  // namespace Orvel
