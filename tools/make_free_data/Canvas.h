#pragma once
// A small vector painter for the free data set: filled shapes with outlines
// and simple shading under an affine transform, drawn supersampled and
// reduced to hard-edged pixels (the containers' 16-bit pictures have no
// partial transparency).
#include <cstdint>
#include <functional>
#include <vector>

namespace FreeData {

struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb MakeRgb(int r, int g, int b);  // from 0..255
Rgb Mix(const Rgb& a, const Rgb& b, float t);
Rgb Brighten(const Rgb& a, float k);

struct Vec2 {
    float x = 0, y = 0;
};

// x' = a x + c y + tx, y' = b x + d y + ty
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine Then(const Affine& outer) const;  // this first, then outer
    Affine Inverse() const;
    static Affine Translation(float x, float y);
    static Affine Rotation(float radians);
    static Affine Scaling(float sx, float sy);
};

enum Shading { ShadeFlat, ShadeSphere, ShadeVertical };

struct Paint {
    Rgb colour;
    bool team = false;  // the player colour: becomes the tinted layer in the game
    Shading shading = ShadeFlat;
    float strength = 0.45f;  // how much the shading darkens and lights
    Rgb colour2;             // ShadeVertical: colour at the bottom
    bool gloss = false;      // a white highlight on spheres
};

Paint Flat(const Rgb& c, bool team = false);
Paint Ball(const Rgb& c, bool team = false, bool gloss = false);

// One painted pixel after reduction.
struct Pixel {
    Rgb colour;
    bool opaque = false;
    bool team = false;
};

class Canvas {
public:
    Canvas(int width, int height, int supersample = 3);

    int Width() const { return width; }
    int Height() const { return height; }

    // Transform stack; drawing coordinates go through the top entry.
    void Push();
    void Pop();
    void Translate(float x, float y);
    void Rotate(float radians);
    void Scale(float sx, float sy);
    const Affine& Transform() const { return transforms.back(); }

    // Only pixels with y below this device row are painted (-1: no limit).
    void SetClipBottom(float y) { clipBottom = y; }

    void SetOutlineColour(const Rgb& c) { outlineColour = c; }

    // Outline widths are in drawing units (0: none).
    void Ellipse(float cx, float cy, float rx, float ry, const Paint& paint, float outline = 1.0f);
    void Circle(float cx, float cy, float r, const Paint& paint, float outline = 1.0f) {
        Ellipse(cx, cy, r, r, paint, outline);
    }
    // A limb from (x0, y0) to (x1, y1), radius r0 at the start and r1 at the end.
    void Capsule(float x0, float y0, float x1, float y1, float r0, float r1, const Paint& paint, float outline = 1.0f);
    void Polygon(const std::vector<Vec2>& points, const Paint& paint, float outline = 1.0f);
    void Box(float x, float y, float w, float h, const Paint& paint, float outline = 1.0f, float radius = 0);
    void Star(float cx, float cy, float r0, float r1, int points, float rotation, const Paint& paint,
              float outline = 1.0f);
    // Per-sample painter over a drawing-space box: shader returns false to
    // leave a sample alone.
    void Shade(float x0, float y0, float x1, float y1, const std::function<bool(float x, float y, Rgb& out)>& shader,
               bool team = false);

    // Reduction to pixels: a pixel is painted when at least half of it is
    // covered, and is a team pixel when most of its covered samples are; a
    // plain pixel takes its colour from its plain samples only.
    std::vector<Pixel> Resolve() const;

private:
    struct Sample {
        float r, g, b;
        uint8_t covered;
        uint8_t team;
    };
    using Inside = std::function<float(Vec2 local)>;  // <=0 inside shape, <=outline inside rim
    void Fill(Vec2 localMin, Vec2 localMax, float outline, const Inside& distance, const Paint& paint,
              const std::function<Rgb(Vec2 local)>& colourAt);
    void Put(int sx, int sy, const Rgb& c, bool team);

    int width, height, ss;
    std::vector<Sample> samples;
    std::vector<Affine> transforms;
    float clipBottom = -1;
    Rgb outlineColour;
};

// 16-bit picture as the containers store it (x1r5g5b5).
struct Picture16 {
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> pixels;
};

constexpr uint16_t kKeyColour = 0x7C1F;  // magenta: transparent

struct ToPictureOptions {
    bool autoOutline = true;  // a dark rim around the silhouette
    Rgb outline = {0.06f, 0.05f, 0.08f};
};

// Converts painted pixels to the 16-bit form. Team pixels are made the exact
// green family the game moves to the player-colour layer; every other pixel is
// nudged out of that family (and out of the transparent magenta family).
Picture16 ToPicture16(const std::vector<Pixel>& pixels, int width, int height,
                      const ToPictureOptions& options = ToPictureOptions());

// 8-bit channel as the game decodes a 5-bit one.
uint8_t Expand5(uint32_t c5);
// True when the game's colour split would move this colour to the player layer.
bool IsTeamColour(uint8_t r, uint8_t g, uint8_t b);
// RGBA bytes of a 16-bit picture as the game's reader produces them.
std::vector<uint8_t> Picture16ToRgba(const Picture16& picture);

}  // namespace FreeData
