#pragma once
// Pictures that are drawn together, packed into one texture atlas: the
// animation sets' layers, the world previews of the match setup, the current
// world's pictures and the arena's own (extras, specials). The mode chooses
// the packing options; every collection's texture is filtered bilinearly,
// uploaded pixel-doubled and premultiplied when the renderer blends that way.
#include <cstdint>

#include "engine/render/TextureAtlas_WithCompiledRGBA.h"

namespace GAME {

class TextureCollection : public Orvel::TextureAtlas_WithCompiledRGBA {
public:
    enum Mode : int {
        ModeAnimations = 0,  // the 51 animation sets (with the colour split)
        ModePreviews = 1,    // the world previews of the match setup
        ModeWorld = 2,       // the pictures of the current world
        ModeArena = 3,       // extras and special pictures
    };
    enum Folder : int {
        FolderSprites = 0,  // "<resources>/sprites/"
        FolderDataRes = 1,  // "<DATA>/RES/"
    };

    // Picture files are small; anything larger is not one of ours.
    static constexpr size_t kMaxPictureFileSize = 16u << 20;

    explicit TextureCollection(int mode = ModeAnimations);

    // Empties the collection (pictures and atlas) so pictures can be added.
    void Open();
    // Reads and decodes the picture (by its extension) and adds it; null, and
    // nothing added, when the name is unsafe or the file is missing or not a
    // picture.
    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> AddPicture(int folder, const char* name);
    // Adds decoded pixels (RGBA, rows top first), enlarged first when
    // doubleSize is set.
    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> AddPixels(const uint8_t* rgba, uint32_t width, uint32_t height);
    // Builds the atlas into a GL texture and drops the packed copy; false
    // when there is no picture or they do not fit.
    bool Finish();

    // The mode's packing options, adjusted to the renderer's capabilities
    // (without power-of-two limits the atlas is neither resized nor grown
    // by doubling).
    void ApplyModeOptions();
    // Reads a picture file of a folder; false for an unsafe name or a file
    // that is missing or too large.
    static bool ReadPictureFile(int folder, const char* name, std::vector<uint8_t>& out);

    int mode;
    bool doubleSize = false;
};

}  // namespace GAME
