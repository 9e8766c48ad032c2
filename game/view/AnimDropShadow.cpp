#include "AnimDropShadow.h"

#include <vector>

#include "ImmediateGL.h"
#include "SpriteDraw.h"
#include "engine/render/RAL.h"

namespace GAME {

namespace {
// A shadow at 0.35 hardly shows on the light floors; this one reads as a shadow
// and still lets the floor through.
constexpr float kShadowAlpha = 0.6f;

// Where the dark ellipse lies in the picture, as parts of its width and height.
// The quad is centred 6 pixels below the sprite's point and 30 pixels high, so
// a centre at 0.72 of the height falls about 12 pixels below the point: under
// the feet, where a standing figure's shadow is, with its rim peeking out round
// them instead of hiding behind the body.
constexpr float kCentreX = 0.5f, kCentreY = 0.72f;
constexpr float kRadiusX = 0.42f, kRadiusY = 0.24f;
}  // namespace

Orvel::Texture2D* AnimDropShadow::Picture() {
    if (picture || !Orvel::RAL::IsStarted()) return picture.Get();
    // Black, solid in the middle and fading out towards the rim of the ellipse.
    std::vector<uint8_t> pixels(kPictureWidth * kPictureHeight * 4, 0);
    for (uint32_t y = 0; y < kPictureHeight; ++y) {
        for (uint32_t x = 0; x < kPictureWidth; ++x) {
            const float dx = ((x + 0.5f) / kPictureWidth - kCentreX) / kRadiusX;
            const float dy = ((y + 0.5f) / kPictureHeight - kCentreY) / kRadiusY;
            const float d = dx * dx + dy * dy;
            const float a = d >= 1.0f ? 0.0f : (d < 0.36f ? 1.0f : (1.0f - d) / 0.64f);
            pixels[(y * kPictureWidth + x) * 4 + 3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
    }
    Orvel::SmartPointer<Orvel::Texture2D> t = Orvel::MakeRefCounted<Orvel::Texture2D>();
    t->premultiply = Orvel::RAL::PremultipliedMode();
    if (t->Upload(pixels.data(), kPictureWidth, kPictureHeight)) picture = t;
    return picture.Get();
}

void AnimDropShadow::ShadowColour(float alpha, float* out) {
    const float a = alpha * kShadowAlpha;
    const bool premultiplied = Orvel::RAL::PremultipliedMode();
    out[0] = out[1] = out[2] = premultiplied ? a : 1.0f;
    out[3] = a;
}

void AnimDropShadow::Draw(float x, float y, float size, float alpha) {
    Orvel::Texture2D* t = Picture();
    if (!t || alpha <= 0.0f || !t->Bind()) return;
    // Binding a whole texture keeps the atlas rectangle of the last picture;
    // the shadow uses all of its own texture.
    Orvel::RAL::SetTextureRect(Orvel::RAL::TextureRect());
    float colour[4];
    ShadowColour(alpha, colour);
    UseBlending(true);
    const float w = 40.0f * size, h = 30.0f * size;
    ImmediateGL::Instance().QuadColoured(x * 40.0f - w * 0.5f, y * 36.0f + 6.0f - h * 0.5f, w, h, colour);
}

}  // namespace GAME
