#pragma once
// Pictures as GL textures: options from the resource entry, decoding, and the
// upload with enlargement, tiling, premultiplication and the card's limits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GLObject.h"
#include "TexturePrepare.h"

namespace Orvel {

class FileData;
namespace RAL {
class TextureWrapper;
}

// Decodes a picture file of the given file kind (engine/core FileKind) to
// RGBA rows, top first. The render layer decodes PNG itself; other kinds
// (JPEG, PCX) go to the decoder the program registers.
using ImageDecodeFunction = bool (*)(const uint8_t* data, size_t size, int fileKind, std::vector<uint8_t>& rgba,
                                     uint32_t& width, uint32_t& height);
void SetImageDecoder(ImageDecodeFunction decoder);
bool DecodeImageFile(const uint8_t* data, size_t size, int fileKind, std::vector<uint8_t>& rgba, uint32_t& width,
                     uint32_t& height);

class Texture : public GLObject {
public:
    explicit Texture(int textureKind = 0) : kind(textureKind) {}
    ~Texture() override;

    void ReleaseGL() override;
    bool CreateGL() override;
    // filter, repeat, premultiply, tiles ("x,y") and downscale (an integer).
    void SetOptions(const ResourceParameter* parameters, uint32_t count) override;

    // Decodes by kind and uploads; false when decoding fails or gives nothing.
    bool LoadFromFile(const FileData& file);
    bool LoadResource(const FileData& file) override { return LoadFromFile(file); }
    bool LoadFromMemory(const uint8_t* data, size_t size, int fileKind);
    // Creates the GL texture when needed and uploads the picture (RGBA rows, top first).
    virtual bool Upload(const uint8_t* pixels, uint32_t width, uint32_t height);

    RAL::TextureWrapper* Wrapper() const { return static_cast<RAL::TextureWrapper*>(handle); }
    TextureSettings Settings() const;

    int kind;
    uint32_t size[3] = {0, 0, 0};
    int filter = 1;  // RAL::TextureFilter
    int wrap = 0;    // RAL::TextureWrap
    float coordScale[3] = {1.0f, 1.0f, 1.0f};
    bool useCoordScale = false;
    bool mipmaps = false;
    bool premultiply = false;
    int preScale = 0;
    int downscale = 1;
    int tiles[2] = {0, 0};
};

class Texture2D : public Texture {
public:
    static constexpr int kResourceKind = 1;
    explicit Texture2D(int textureKind = 0) : Texture(textureKind) {}
    // Binds the texture and sets the texture matrix for a padded picture.
    bool Bind() override;
    virtual uint32_t Width() const { return size[0]; }
    virtual uint32_t Height() const { return size[1]; }
    // Whether every pixel of the picture is fully covered (known for atlas pictures).
    virtual bool Opaque() const { return false; }
};

}  // namespace Orvel
