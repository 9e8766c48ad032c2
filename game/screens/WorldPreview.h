#pragma once
// The pictures of one world for the level selection: its background, solid
// block and brick, read from the world file, and how far the preview is faded
// in. The bricks a preview shows come from the scheme's brick density rolled
// with the preview's own seed, so they stay put while the preview is shown and
// change each time it is shown again.
#include <cstdint>

#include "engine/core/RefCounting.h"
#include "engine/render/TextureAtlas.h"
#include "game/legacy/TextureCollection.h"
#include "game/match/WorldFile.h"

namespace GAME {

class Scheme;

class WorldPreview : public WorldFile {
public:
    // The picture is drawn in the 640 x 480 arena view, squeezed to this height.
    static constexpr float kPictureWidth = 640.0f;
    static constexpr float kPictureHeight = 432.0f;
    // Where the scheme's cell (0, 0) lies in that picture, and a cell's size.
    static constexpr float kCellLeft = 20.0f;
    static constexpr float kCellTop = 19.0f;
    static constexpr float kCellWidth = 40.0f;
    static constexpr float kCellHeight = 36.0f;

    // Draws the seed from the shared random generator.
    WorldPreview();

    // Reads "world<nn>.xml" (nn = 0..99) and its pictures; false when the file
    // is missing or broken or none of its pictures could be had.
    bool LoadNumber(uint32_t number);

    // XMLInterface (through WorldFile): the names come from the world file;
    // the pictures are loaded once it has been read.
    bool OnFinish() override;

    // Fades in by step while selected (up to 1), out otherwise; a preview
    // that has faded out completely takes a new seed.
    void UpdateHighlight(float step, bool selected);
    // Draws the preview with its top-left corner at (x, y), scale times the
    // arena's size, the scheme's blocks and bricks over the background, its
    // fade times alpha (the screen's own fade). Nothing while it is faded out
    // or without a scheme. Expects the sprite batch open (BeginSprites).
    void DrawPreview(float x, float y, float scale, const Scheme* scheme, float alpha = 1.0f) const;

    float Highlight() const { return highlight; }
    uint32_t Seed() const { return seed; }
    bool HasPictures() const { return background || solidPicture || brickPicture; }

    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> background, solidPicture, brickPicture;

private:
    float highlight = 0.0f;
    uint32_t seed = 0;
    TextureCollection pictures;
};

}  // namespace GAME
