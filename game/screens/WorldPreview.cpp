#include "WorldPreview.h"

#include <cstdio>

#include "engine/core/RandomGenerator.h"
#include "engine/render/RAL.h"
#include "game/match/Scheme.h"
#include "game/match/XML.h"
#include "game/view/SpriteDraw.h"

namespace GAME {

WorldPreview::WorldPreview()
    : seed(Orvel::RandomGenerator::Instance().Next()), pictures(TextureCollection::ModePreviews) {
    // Previews are drawn at about half the arena's size: doubling the pictures
    // before packing would only cost memory and loading time.
    pictures.preScale = 1;
}

bool WorldPreview::LoadNumber(uint32_t number) {
    if (number > 99) return false;
    char file[32];
    std::snprintf(file, sizeof file, "world%02u.xml", number);
    return XML::Instance().Load(file, this);
}

bool WorldPreview::OnFinish() {
    // The same folders as the arena: the background from the earlier game's
    // pictures, blocks and bricks from the prepared sprites.
    pictures.Open();
    if (!WorldFile::background.IsEmpty()) {
        Orvel::StringDynA file(WorldFile::background.CStr());
        file.Append(".PCX");
        background = pictures.AddPicture(TextureCollection::FolderDataRes, file.CStr());
    }
    if (!solid.IsEmpty()) solidPicture = pictures.AddPicture(TextureCollection::FolderSprites, solid.CStr());
    if (!brick.IsEmpty()) brickPicture = pictures.AddPicture(TextureCollection::FolderSprites, brick.CStr());
    return pictures.Finish();
}

void WorldPreview::UpdateHighlight(float step, bool selected) {
    if (selected) {
        highlight += step;
        if (highlight > 1.0f) highlight = 1.0f;
        return;
    }
    highlight -= step;
    if (highlight < 0.0f) {
        highlight = 0.0f;
        // Next time it is shown it brings other bricks.
        seed = Orvel::RandomGenerator::Instance().Next();
    }
}

void WorldPreview::DrawPreview(float x, float y, float scale, const Scheme* scheme, float alpha) const {
    if (highlight <= 0.0f || !scheme) return;
    float b = 1.5f * highlight;
    if (b > 1.0f) b = 1.0f;
    if (alpha < 1.0f) b *= alpha > 0.0f ? alpha : 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, b};
    if (Orvel::RAL::PremultipliedMode()) colour[0] = colour[1] = colour[2] = b;
    // The density roll takes its numbers from the shared generator; seeded
    // like this it gives the same bricks in every frame.
    Orvel::RandomGenerator::Instance().Seed(seed);
    // The quads are placed in the layout's own view (no matrix of our own:
    // the batch is drawn with whatever transform is current when it goes out).
    DrawPicture(background.Get(), x, y, kPictureWidth * scale, kPictureHeight * scale, colour);
    const float w = kCellWidth * scale, h = kCellHeight * scale;
    for (int row = 0; row < 11; ++row)
        for (int column = 0; column < 15; ++column) {
            const FieldKind k = scheme->CellKind(column, row);
            Orvel::Texture2D* picture = k == FieldKind::Solid   ? solidPicture.Get()
                                        : k == FieldKind::Brick ? brickPicture.Get()
                                                                : nullptr;
            if (picture)
                DrawPicture(picture, x + (kCellLeft + kCellWidth * column) * scale,
                            y + (kCellTop + kCellHeight * row) * scale, w, h, colour);
        }
}

}  // namespace GAME
