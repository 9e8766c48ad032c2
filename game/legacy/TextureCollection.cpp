/*
 * Packs pictures into one texture atlas per collection. The mode selects a row of packing options,
 * which ApplyModeOptions adjusts to the renderer. AddPicture reads a file from the sprite folder
 * or from DATA's RES folder, decodes it by its extension and passes the pixels to AddPixels, which
 * may enlarge them before adding them to the base atlas. Finish builds the atlas and frees the
 * packed pixels. The expected order is the constructor or Open, then the adds, then Finish.
 */
#include "TextureCollection.h"

#include <cctype>

#include "Image.h"
#include "SpriteFolder.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/render/ImageScaler.h"
#include "engine/render/RAL.h"

namespace GAME {

namespace {

struct ModeOptions {
    uint32_t cellSize;
    uint32_t border;
    int resizeMode;
    int growMode;
    bool growPowerOfTwo;
    bool extrude;
};

// Indexed by mode, which the constructor limits to 0–3.
const ModeOptions kModes[4] = {
    {2, 2, Orvel::AtlasResizeLowerSquare, Orvel::AtlasGrowSmallerSide, true, false},
    {14, 2, Orvel::AtlasResizeNone, Orvel::AtlasGrowSmallerSide, true, false},
    {14, 2, Orvel::AtlasResizeNone, Orvel::AtlasGrowWidthFirst, true, true},
    {14, 2, Orvel::AtlasResizeNone, Orvel::AtlasGrowSmallerSide, true, false},
};

// The earlier game's pictures were named without regard to case; try the
// name as given, then in upper and in lower case.
bool ReadDataPicture(const char* name, std::vector<uint8_t>& out) {
    Orvel::StringDynA variant(name);
    // Tries the name as given, then in upper case, then in lower case: "Conl12.png" becomes
    // "CONL12.PNG" and then "conl12.png". A name already in upper case is read twice.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            variant.Set(name);
            char* p = const_cast<char*>(variant.CStr());
            for (; *p; ++p)
                *p = static_cast<char>(attempt == 1 ? std::toupper(static_cast<unsigned char>(*p))
                                                    : std::tolower(static_cast<unsigned char>(*p)));
        }
        Orvel::StringDynA relative("RES/");
        relative.Append(variant);
        const Orvel::StringDynA path(Orvel::PathBuilder::Instance().BuildData(relative.CStr()).CStr());
        // The first variant that can be read wins. A file that is too large fails like a missing
        // one, and the next variant is tried.
        if (Orvel::ReadFilePath(path.CStr(), out, TextureCollection::kMaxPictureFileSize)) return true;
    }
    return false;
}

}  // namespace

// A mode outside ModeAnimations–ModeArena falls back to ModeAnimations.
TextureCollection::TextureCollection(int m) : mode(m < ModeAnimations || m > ModeArena ? ModeAnimations : m) {
    filter = Orvel::RAL::FilterBilinear;
    mipmaps = false;
    preScale = 2;
    ApplyModeOptions();
}

void TextureCollection::ApplyModeOptions() {
    const ModeOptions& o = kModes[mode];
    cellSize = o.cellSize;
    border = o.border;
    resizeMode = o.resizeMode;
    growMode = o.growMode;
    growPowerOfTwo = o.growPowerOfTwo;
    extrude = o.extrude;
    // With non-power-of-two textures the table's resize and power-of-two growth are turned off.
    if (Orvel::RAL::HasCapability(Orvel::RAL::NpotTextures)) {
        resizeMode = Orvel::AtlasResizeNone;
        growPowerOfTwo = false;
    }
    premultiply = Orvel::RAL::PremultipliedMode();
}

void TextureCollection::Open() {
    Clear();
    ApplyModeOptions();
}

bool TextureCollection::ReadPictureFile(int folder, const char* name, std::vector<uint8_t>& out) {
    out.clear();
    // Checked for both folders, so a name from data cannot leave RES either.
    if (!SpriteFolder::IsSafeName(name)) return false;
    if (folder == FolderSprites) return SpriteFolder::Instance().Read(name, out);
    if (folder == FolderDataRes) return ReadDataPicture(name, out);
    return false;
}

Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> TextureCollection::AddPicture(int folder, const char* name) {
    std::vector<uint8_t> bytes;
    RgbaImage image;
    if (!ReadPictureFile(folder, name, bytes) ||
        !DecodeImage(bytes.data(), bytes.size(), ImageKindFromName(name), image))
        return Orvel::SmartPointer<Orvel::Texture2D_FromAtlas>();
    return AddPixels(image.pixels.data(), image.width, image.height);
}

Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> TextureCollection::AddPixels(const uint8_t* rgba, uint32_t width,
                                                                             uint32_t height) {
    // doubleSize is read on each add, so the flag applies per picture.
    if (!doubleSize) return Add(rgba, width, height);
    std::vector<uint8_t> doubled;
    Orvel::ImageScaler_Simple scaler;
    // A 16×24 picture becomes 32×48 before packing. If scaling fails, null is returned and nothing
    // is added.
    if (!scaler.Scale(doubled, width * 2, height * 2, rgba, width, height))
        return Orvel::SmartPointer<Orvel::Texture2D_FromAtlas>();
    return Add(doubled.data(), width * 2, height * 2);
}

bool TextureCollection::Finish() {
    // The renderer's capabilities are known now, whenever the collection was made.
    if (!Wrapper()) ApplyModeOptions();
    const bool built = Build();
    // The packed pixels are released whether or not the build succeeded.
    ReleaseCompiled();
    return built;
}

}  // namespace GAME
