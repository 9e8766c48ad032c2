#pragma once
// The soft shadow drawn under players and bombs: a quad of 40 x 30 pixels at
// size 1, centred 6 pixels below the sprite's point, whose picture holds a flat
// dark ellipse in its lower part, under the feet.
#include "engine/core/RefCounting.h"
#include "engine/render/Texture.h"

namespace GAME {

class AnimDropShadow {
public:
    // Side of the shadow picture in pixels.
    static constexpr uint32_t kPictureWidth = 64;
    static constexpr uint32_t kPictureHeight = 48;

    // The shadow picture: made here, since no picture of the data sets
    // carries one. Null until a GL context exists.
    Orvel::Texture2D* Picture();
    // At (x, y) in field cells; 40 * size wide and 0.75 of that high; alpha 0..1.
    void Draw(float x, float y, float size, float alpha);
    // The colour of a shadow quad of this alpha (premultiplied or not, as the renderer blends).
    static void ShadowColour(float alpha, float* out);

private:
    Orvel::SmartPointer<Orvel::Texture2D> picture;
};

}  // namespace GAME
