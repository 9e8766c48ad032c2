// Atlases on a real GL context: pictures handed out, building, failure to
// fit, compiled files written and read back, and what binds afterwards.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GLTestContext.h"
#include "engine/core/FileSystem.h"
#include "engine/render/CompiledAtlasFile.h"
#include "engine/render/RAL.h"
#include "engine/render/TextureAtlas_WithCompiledRGBA.h"
#include "engine/render/TextureWrapper.h"
#include "game/view/ImmediateGL.h"

namespace {

using namespace Orvel;
using rendertest::Rgba;
using rendertest::SolidPicture;

// Fills an atlas with three solid pictures and draws atlas pictures as quads; pictures keeps the
// handles Fill returns, so tests can hold on to them or drop them.
class AtlasTest : public rendertest::RenderTest {
protected:
    // An atlas of a red 20 x 10, a green 10 x 30 and a blue 7 x 7 picture.
    void Fill(TextureAtlas_WithCompiledRGBA& atlas) {
        atlas.cellSize = 2;
        atlas.border = 2;
        atlas.growPowerOfTwo = false;
        atlas.resizeMode = AtlasResizeNone;
        // Nearest filtering lets the pixel checks below compare colours for equality rather than
        // within a tolerance.
        atlas.filter = RAL::FilterNearest;
        const std::vector<uint8_t> red = SolidPicture(20, 10, 0xFF0000FFu);
        const std::vector<uint8_t> green = SolidPicture(10, 30, 0x00FF00FFu);
        const std::vector<uint8_t> blue = SolidPicture(7, 7, 0x0000FFFFu);
        pictures[0] = atlas.Add(red.data(), 20, 10);
        pictures[1] = atlas.Add(green.data(), 10, 30);
        pictures[2] = atlas.Add(blue.data(), 7, 7);
    }
    // Draws picture i at (x, y) in its own size through the quad drawing.
    void DrawPicture(Texture2D_FromAtlas* picture, float x, float y) {
        RAL::Enable(CapTexture2D);
        if (!picture->Bind()) return;  // an unbuilt atlas draws nothing
        // The quad has the picture's own size, so the red 20 x 10 at (10, 10) covers x 10 to 29
        // and y 10 to 19.
        GAME::ImmediateGL::Instance().Quad(x, y, float(picture->Width()), float(picture->Height()));
    }
    SmartPointer<Texture2D_FromAtlas> pictures[3];
};

TEST_F(AtlasTest, AddHandsOutPicturesInInsertionOrder) {
    TextureAtlas_WithCompiledRGBA atlas;
    Fill(atlas);
    ASSERT_EQ(atlas.EntryCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(pictures[i]);
        // Entry indices follow insertion order, and each entry points back at its atlas.
        EXPECT_EQ(pictures[i]->Entry()->index, i);
        EXPECT_EQ(pictures[i]->Entry()->atlas, &atlas);
    }
    EXPECT_EQ(pictures[1]->Width(), 10u);
    EXPECT_EQ(pictures[1]->Height(), 30u);
    // Get makes a new handle to an existing entry; index 3 is past the three entries.
    SmartPointer<Texture2D_FromAtlas> again = atlas.Get(2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Entry(), pictures[2]->Entry());
    EXPECT_FALSE(atlas.Get(3));
    // Null pixels or a zero size are refused and add no entry.
    EXPECT_FALSE(atlas.Add(nullptr, 4, 4));
    const std::vector<uint8_t> px = SolidPicture(1, 1, 0);
    EXPECT_FALSE(atlas.Add(px.data(), 0, 1));
    EXPECT_EQ(atlas.EntryCount(), 3u);
    // Before the build nothing can be drawn.
    EXPECT_FALSE(pictures[0]->Bind());
}

TEST_F(AtlasTest, BuiltAtlasDrawsEachPictureFromItsRectangle) {
    TextureAtlas_WithCompiledRGBA atlas;
    Fill(atlas);
    ASSERT_TRUE(atlas.Build());
    EXPECT_TRUE(atlas.IsCreated());
    EXPECT_TRUE(atlas.HasCompiled());
    // After a build the entries hold no pixel copies of their own.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(atlas.EntryAt(i)->pixels.empty()) << i;
    GAME::ImmediateGL& immediate = GAME::ImmediateGL::Instance();
    immediate.Begin(PrimTriangles);
    DrawPicture(pictures[0].Get(), 10, 10);
    DrawPicture(pictures[1].Get(), 40, 10);
    DrawPicture(pictures[2].Get(), 60, 10);
    immediate.End();
    EXPECT_EQ(RAL::Stats().drawCalls, 1u);  // one texture, one draw call
    EXPECT_EQ(gl->PixelAtTop(11, 11), Rgba(255, 0, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(29, 19), Rgba(255, 0, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(30, 11), Rgba(0, 0, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(41, 39), Rgba(0, 255, 0, 255));
    // The blue 7 x 7 at (60, 10) covers 60 to 66, so (66, 16) is blue and (67, 17) is background.
    EXPECT_EQ(gl->PixelAtTop(66, 16), Rgba(0, 0, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(67, 17), Rgba(0, 0, 0, 255));
    // Binding an atlas picture sets the current texture rectangle.
    ASSERT_TRUE(pictures[1]->Bind());
    const RAL::TextureRect& r = RAL::CurrentTextureRect();
    EXPECT_FLOAT_EQ(r.u, pictures[1]->Entry()->u);
    EXPECT_FLOAT_EQ(r.dv, pictures[1]->Entry()->dv);
    // Building again keeps the texture.
    RAL::TextureWrapper* wrapper = atlas.Wrapper();
    // A second build succeeds and keeps the same wrapper object.
    EXPECT_TRUE(atlas.Build());
    EXPECT_EQ(atlas.Wrapper(), wrapper);
}

TEST_F(AtlasTest, PictureTooLargeFailsTheBuildAndDrawsNothing) {
    TextureAtlas_WithCompiledRGBA atlas;
    Fill(atlas);
    // A picture 2100 wide that the atlas cannot fit fails the whole build, so the pictures that
    // would fit stay unbound as well.
    const std::vector<uint8_t> huge = SolidPicture(2100, 4, 0xFFFFFFFFu);
    SmartPointer<Texture2D_FromAtlas> big = atlas.Add(huge.data(), 2100, 4);
    ASSERT_TRUE(big);
    EXPECT_FALSE(atlas.Build());
    EXPECT_FALSE(atlas.IsCreated());
    EXPECT_FALSE(big->Bind());
    EXPECT_FALSE(pictures[0]->Bind());
    GAME::ImmediateGL& immediate = GAME::ImmediateGL::Instance();
    immediate.Begin(PrimTriangles);
    DrawPicture(pictures[0].Get(), 10, 10);
    DrawPicture(big.Get(), 0, 100);
    immediate.End();
    // No picture binds, so nothing is drawn and no draw call is counted.
    EXPECT_EQ(RAL::Stats().drawCalls, 0u);
    EXPECT_EQ(gl->PixelAtTop(11, 11), Rgba(0, 0, 0, 255));
    // An empty atlas cannot be built either.
    TextureAtlas_WithCompiledRGBA empty;
    EXPECT_FALSE(empty.Build());
}

TEST_F(AtlasTest, PicturesOutliveTheirAtlasAndThenBindNothing) {
    SmartPointer<Texture2D_FromAtlas> survivor;
    {
        TextureAtlas_WithCompiledRGBA atlas;
        Fill(atlas);
        ASSERT_TRUE(atlas.Build());
        survivor = pictures[1];
        // Only survivor holds a handle when the atlas is destroyed at the end of the block.
        for (auto& p : pictures) p.Reset();
    }
    ASSERT_TRUE(survivor);
    // The atlas is gone, but the entry stays with the picture with its back pointer cleared and
    // its size kept.
    EXPECT_EQ(survivor->Entry()->atlas, nullptr);
    EXPECT_EQ(survivor->Width(), 10u);
    EXPECT_FALSE(survivor->Bind());
}

TEST_F(AtlasTest, CompiledFileRoundTripDrawsTheSame) {
    TextureAtlas_WithCompiledRGBA atlas;
    Fill(atlas);
    ASSERT_TRUE(atlas.Build());
    std::vector<uint8_t> file;
    ASSERT_TRUE(atlas.SaveCompiled(file, 5));
    const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/atlas.bin";
    ASSERT_TRUE(CreateFolderFor(path.c_str()));
    // The file on disk is checked to hold the same bytes as the vector.
    ASSERT_TRUE(atlas.SaveCompiledFile(path.c_str(), 5));
    std::vector<uint8_t> fromDisk;
    ASSERT_TRUE(ReadFilePath(path.c_str(), fromDisk));
    EXPECT_EQ(fromDisk, file);

    TextureAtlas_WithCompiledRGBA loaded;
    // The loaded atlas gets no Fill call, so its filter is set here to match the original's
    // nearest filtering.
    loaded.filter = RAL::FilterNearest;
    ASSERT_TRUE(loaded.LoadCompiled(fromDisk.data(), fromDisk.size()));
    ASSERT_EQ(loaded.EntryCount(), 3u);
    EXPECT_EQ(loaded.compiledWidth, atlas.compiledWidth);
    EXPECT_EQ(loaded.compiled, atlas.compiled);
    for (uint32_t i = 0; i < 3; ++i) {
        const TextureAtlas_Entry* a = atlas.EntryAt(i);
        const TextureAtlas_Entry* b = loaded.EntryAt(i);
        EXPECT_EQ(b->x, a->x);
        EXPECT_EQ(b->y, a->y);
        EXPECT_EQ(b->width, a->width);
        EXPECT_EQ(b->u, a->u);
        EXPECT_EQ(b->dv, a->dv);
        EXPECT_EQ(b->pixelCount, a->pixelCount);
        // Loaded entries point at the atlas that loaded them, not at the one that saved the file.
        EXPECT_EQ(b->atlas, &loaded);
        EXPECT_EQ(b->index, i);
    }
    SmartPointer<Texture2D_FromAtlas> green = loaded.Get(1);
    GAME::ImmediateGL::Instance().Begin(PrimTriangles);
    DrawPicture(green.Get(), 100, 100);
    GAME::ImmediateGL::Instance().End();
    // The green 10 x 30 drawn at (100, 100) reaches (109, 129), so (105, 125) lies inside it.
    EXPECT_EQ(gl->PixelAtTop(105, 125), Rgba(0, 255, 0, 255));
    // Nothing compiled, nothing to save.
    loaded.ReleaseCompiled();
    EXPECT_FALSE(loaded.SaveCompiled(file, 5));
    // The failed save also empties the vector instead of leaving the earlier bytes in it.
    EXPECT_TRUE(file.empty());
}

TEST_F(AtlasTest, RefusedCompiledFileLeavesTheAtlasEmpty) {
    TextureAtlas_WithCompiledRGBA atlas;
    Fill(atlas);
    ASSERT_TRUE(atlas.Build());
    std::vector<uint8_t> file;
    ASSERT_TRUE(atlas.SaveCompiled(file, 5));
    struct Case {
        const char* name;
        size_t cut;      // bytes dropped from the end
        size_t patchAt;  // from the end; 0 = none
        uint8_t value;
    };
    // Counted back from the end, the version byte sits 116 bytes (4 + 4 + 36 * 3) before the end
    // and the count byte 2 bytes after it, as the case names show.
    const size_t header = 4 + 4 + 36 * 3;
    const Case cases[] = {
        {"version 2", 0, header, 2},
        {"count 4", 0, header - 2, 4},
        {"truncated trailer", 2, 0, 0},
        {"truncated table", 40, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad(file.begin(), file.end() - c.cut);
        // patchAt counts from the end, so 116 overwrites the version byte and 114 the count byte.
        if (c.patchAt) bad[bad.size() - c.patchAt] = c.value;
        TextureAtlas_WithCompiledRGBA target;
        // Each target is filled and built first, so the checks show that a refused load throws
        // away what the atlas held.
        Fill(target);
        ASSERT_TRUE(target.Build());
        EXPECT_FALSE(target.LoadCompiled(bad.data(), bad.size())) << c.name;
        EXPECT_EQ(target.EntryCount(), 0u) << c.name;
        EXPECT_FALSE(target.IsCreated()) << c.name;
        EXPECT_FALSE(target.HasCompiled()) << c.name;
        EXPECT_FALSE(pictures[0]->Bind()) << c.name;  // its old pictures draw nothing
    }
}

}  // namespace
