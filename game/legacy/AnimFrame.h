#pragma once
// The pieces of an animation set: one layer picture (cropped RGBA), the layer
// collections that the renderer packs into atlases, and one frame.
#include <cstdint>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/Fixed.h"
#include "engine/core/RefCounting.h"
#include "engine/render/TextureAtlas.h"
#include "game/legacy/TextureCollection.h"

namespace GAME {

// One picture of a layer: the cropped pixels (8-bit RGBA, rows top first).
// Frames that repeat a picture share it. The renderer adds the picture's atlas
// entry beside the pixels when it packs the layer.
class AnimPicture : public Orvel::RefCounting {
public:
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    // The picture's place in its layer's atlas, once the layer was built (GL).
    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> texture;
};

// The pictures of one layer of an animation (index 0 base, 1 player colour),
// in the order they were added: what becomes one atlas.
class AnimLayer {
public:
    // Pictures are enlarged 2x before packing and drawn at half scale.
    bool doubleSize = false;

    // Adds a reference to the picture.
    bool Add(AnimPicture* picture);
    void Clear() { pictures.Clear(); }
    uint32_t Count() const { return pictures.Count(); }
    AnimPicture* At(uint32_t i) const { return i < pictures.Count() ? pictures[i] : nullptr; }

    // The layer's atlas, once it was built (GL; see AnimAtlas.h).
    Orvel::SmartPointer<TextureCollection> atlas;

private:
    Orvel::Array<AnimPicture*, Orvel::DeletePolicy_Release> pictures;
};

struct AnimFrame {
    Orvel::Fixed speed = Orvel::Fixed::FromInt(20);  // frames per second
    Orvel::SmartPointer<AnimPicture> basePicture;
    Orvel::SmartPointer<AnimPicture> colourPicture;
    float scale[2] = {0.5f, 0.5f};   // half of the zoom
    float offset[2] = {0.0f, 0.0f};  // pixels
    // Where the stored (cropped) picture starts inside the full picture.
    float cropOffset[2] = {0.0f, 0.0f};
    // Size of the full picture before cropping.
    float pictureSize[2] = {110.0f, 110.0f};
    // Scratch colours while drawing.
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float baseColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    bool HasPicture() const { return basePicture || colourPicture; }
};

}  // namespace GAME
