// The game's picture collections: packing options per mode, pictures read
// from the sprite folder and the DATA pictures (PCX through the game's own
// decoder), and atlases that draw what was added.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "GLTestContext.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/render/RAL.h"
#include "game/legacy/Image.h"
#include "game/legacy/SpriteFolder.h"
#include "game/legacy/TextureCollection.h"
#include "game/view/ImmediateGL.h"
#include "support/TestFiles.h"
#include "tools/make_free_data/PcxWriter.h"

namespace {

using GAME::TextureCollection;
using rendertest::Rgba;
using rendertest::SolidPicture;

// A resource folder of the test's own with sprites/ and DATA/RES/.
class CollectionTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        // Stopping here matters: with an empty path, dir + "/sprites" would become "/sprites" and
        // the folders would be created at the filesystem root.
        ASSERT_FALSE(folder.path.empty());
        dir = folder.path;
        std::filesystem::create_directories(dir + "/sprites");
        std::filesystem::create_directories(dir + "/DATA/RES");
        // The resource folder points at this test's folder and the data folder override is
        // cleared, so every lookup in the test resolves inside the temporary folder.
        Orvel::PathBuilder::SetResourceFolderOverride(dir.c_str());
        Orvel::PathBuilder::SetDataFolderOverride("");
        GAME::RegisterImageDecoders();
        GAME::SpriteFolder::Instance().Refresh();
        // Several tests call SetCapabilities, so the context's own set is saved here for TearDown
        // to put back.
        capabilities = Orvel::RAL::Capabilities();
    }
    void TearDown() override {
        Orvel::RAL::SetCapabilities(capabilities);
        // Refreshing again keeps the singleton sprite listing from carrying this test's files into
        // the next test.
        GAME::SpriteFolder::Instance().Refresh();
        rendertest::RenderTest::TearDown();
    }
    // Writes a solid PNG into sprites/ and refreshes the sprite folder, so a following AddPicture
    // sees the new file.
    void Sprite(const char* name, uint32_t w, uint32_t h, uint32_t rgba) {
        const std::vector<uint8_t> p = SolidPicture(w, h, rgba);
        ASSERT_TRUE(GAME::WritePngPixels((dir + "/sprites/" + name).c_str(), p.data(), w, h, 6, true));
        GAME::SpriteFolder::Instance().Refresh();
    }
    void DataPicture(const char* name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        FreeData::RgbImage image;
        image.width = w;
        image.height = h;
        // The product is taken in size_t so a large w * h * 3 is not computed in int. Every byte
        // is then overwritten by Set with the one colour.
        image.rgb.assign(static_cast<size_t>(w) * h * 3, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.Set(x, y, r, g, b);
        const std::vector<uint8_t> pcx = FreeData::EncodePcx(image);
        ASSERT_TRUE(Orvel::WriteFileAtomic((dir + "/DATA/RES/" + name).c_str(), pcx.data(), pcx.size()));
    }
    // Draws the picture at (x, y) in its own size and reads the centre pixel.
    uint32_t DrawAndRead(Orvel::Texture2D_FromAtlas* picture, float x, float y) {
        // The blend is (one, one-minus-source-alpha), so a premultiplied texel lands on the screen
        // as stored. Example: RED.PNG (20 x 10) drawn at (10, 10) is read at its centre (20, 15).
        Orvel::RAL::Enable(Orvel::CapTexture2D);
        Orvel::RAL::Enable(Orvel::CapBlend);
        Orvel::RAL::SetBlend(Orvel::BlendOne, Orvel::BlendOneMinusSrcAlpha);
        EXPECT_TRUE(picture->Bind());
        GAME::ImmediateGL& gl2 = GAME::ImmediateGL::Instance();
        const float w = static_cast<float>(picture->Width()), h = static_cast<float>(picture->Height());
        gl2.Begin(Orvel::PrimTriangles);
        gl2.Quad(x, y, w, h);
        gl2.End();
        // Only texturing is switched off afterwards; blending stays enabled for the rest of the
        // test.
        Orvel::RAL::Disable(Orvel::CapTexture2D);
        return gl->PixelAtTop(static_cast<int>(x + w / 2), static_cast<int>(y + h / 2));
    }

    fixtures::TempFolder folder{"collection"};
    std::string dir;
    uint32_t capabilities = 0;
};

TEST_F(CollectionTest, ModesChooseTheirPackingOptions) {
    struct Case {
        int mode;
        uint32_t cellSize;
        int resizeMode, growMode;
        bool extrude;
    };
    // Border 2, the bilinear filter and preScale 2 are checked for every mode. The modes differ
    // only in cell size (2 for animations, 14 for the others), the lower-square resize for
    // animations, and width-first growth with extrusion for the world.
    const Case cases[] = {
        {TextureCollection::ModeAnimations, 2, Orvel::AtlasResizeLowerSquare, Orvel::AtlasGrowSmallerSide, false},
        {TextureCollection::ModePreviews, 14, Orvel::AtlasResizeNone, Orvel::AtlasGrowSmallerSide, false},
        {TextureCollection::ModeWorld, 14, Orvel::AtlasResizeNone, Orvel::AtlasGrowWidthFirst, true},
        {TextureCollection::ModeArena, 14, Orvel::AtlasResizeNone, Orvel::AtlasGrowSmallerSide, false},
    };
    // A card limited to powers of two gets the table as it stands ...
    Orvel::RAL::SetCapabilities(Orvel::RAL::PremultipliedAlpha | Orvel::RAL::Capability10);
    for (const Case& c : cases) {
        // Labels any failure with the mode number, since the loop repeats the same checks.
        SCOPED_TRACE(c.mode);
        TextureCollection t(c.mode);
        EXPECT_EQ(t.cellSize, c.cellSize);
        EXPECT_EQ(t.border, 2u);
        EXPECT_EQ(t.resizeMode, c.resizeMode);
        EXPECT_EQ(t.growMode, c.growMode);
        EXPECT_TRUE(t.growPowerOfTwo);
        EXPECT_EQ(t.extrude, c.extrude);
        EXPECT_EQ(t.filter, Orvel::RAL::FilterBilinear);
        EXPECT_EQ(t.preScale, 2);
        EXPECT_TRUE(t.premultiply);
    }
    // ... one without that limit neither resizes nor grows by doubling, and
    // straight alpha is kept when the renderer does not premultiply.
    Orvel::RAL::SetCapabilities(Orvel::RAL::NpotTextures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TextureCollection t(c.mode);
        EXPECT_EQ(t.resizeMode, Orvel::AtlasResizeNone);
        EXPECT_FALSE(t.growPowerOfTwo);
        EXPECT_EQ(t.cellSize, c.cellSize);
        EXPECT_FALSE(t.premultiply);
    }
}

TEST_F(CollectionTest, PicturesComeFromTheSpriteFolderAndTheDataPictures) {
    Sprite("RED.PNG", 20, 10, Rgba(255, 0, 0, 255));
    DataPicture("FIELD00.PCX", 30, 12, 0, 0, 255);
    TextureCollection t(TextureCollection::ModeWorld);
    t.Open();
    auto red = t.AddPicture(TextureCollection::FolderSprites, "red.png");  // any case finds the file
    // The lower-case name finds FIELD00.PCX in DATA/RES, just as red.png finds RED.PNG in
    // sprites/.
    auto blue = t.AddPicture(TextureCollection::FolderDataRes, "field00.pcx");
    ASSERT_TRUE(red);
    ASSERT_TRUE(blue);
    // Each size is the file's own, because doubleSize is not set.
    EXPECT_EQ(red->Width(), 20u);
    EXPECT_EQ(blue->Height(), 12u);
    // Missing files, names that leave the folder and unknown folders add nothing.
    EXPECT_FALSE(t.AddPicture(TextureCollection::FolderSprites, "NONE.PNG"));
    // The relative path is refused even though FIELD00.PCX exists where it points. The absolute
    // path and folder number 7 are refused as well.
    EXPECT_FALSE(t.AddPicture(TextureCollection::FolderSprites, "../DATA/RES/FIELD00.PCX"));
    EXPECT_FALSE(t.AddPicture(TextureCollection::FolderDataRes, "/etc/passwd"));
    EXPECT_FALSE(t.AddPicture(7, "RED.PNG"));
    // Only the two good files count, so refused names leave no entry behind.
    EXPECT_EQ(t.EntryCount(), 2u);

    ASSERT_TRUE(t.Finish());
    EXPECT_FALSE(t.HasCompiled());
    // The places are chosen so the quads cannot overlap: red covers (10..30, 10..20) and blue
    // covers (100..130, 100..112).
    EXPECT_EQ(DrawAndRead(red.Get(), 10, 10), Rgba(255, 0, 0, 255));
    EXPECT_EQ(DrawAndRead(blue.Get(), 100, 100), Rgba(0, 0, 255, 255));
}

TEST_F(CollectionTest, FinishFailsWithoutPicturesAndOpenForgetsThem) {
    TextureCollection empty(TextureCollection::ModeArena);
    empty.Open();
    // With zero entries, Finish reports failure.
    EXPECT_FALSE(empty.Finish());

    Sprite("GREEN.PNG", 8, 8, Rgba(0, 255, 0, 255));
    TextureCollection t(TextureCollection::ModeArena);
    t.Open();
    auto green = t.AddPicture(TextureCollection::FolderSprites, "GREEN.PNG");
    ASSERT_TRUE(t.Finish());
    ASSERT_TRUE(green->Bind());
    // Opening again drops the atlas: the old picture binds nothing any more.
    t.Open();
    EXPECT_EQ(t.EntryCount(), 0u);
    // A handle taken before Open no longer binds, so callers must add their pictures again, as the
    // next line does.
    EXPECT_FALSE(green->Bind());
    auto again = t.AddPicture(TextureCollection::FolderSprites, "GREEN.PNG");
    ASSERT_TRUE(t.Finish());
    EXPECT_EQ(DrawAndRead(again.Get(), 40, 40), Rgba(0, 255, 0, 255));
}

TEST_F(CollectionTest, DoubleSizeEnlargesBeforePacking) {
    Sprite("HALF.PNG", 6, 4, Rgba(255, 255, 255, 255));
    TextureCollection t(TextureCollection::ModeAnimations);
    t.doubleSize = true;
    t.Open();
    auto p = t.AddPicture(TextureCollection::FolderSprites, "HALF.PNG");
    ASSERT_TRUE(p);
    // AddPicture already reports the doubled size before any Finish: 6 x 4 becomes 12 x 8.
    EXPECT_EQ(p->Width(), 12u);
    EXPECT_EQ(p->Height(), 8u);
}

TEST_F(CollectionTest, PartlyTransparentPicturesArePremultiplied) {
    Sprite("GLASS.PNG", 16, 16, Rgba(255, 0, 0, 128));
    TextureCollection t(TextureCollection::ModeArena);
    t.Open();
    auto glass = t.AddPicture(TextureCollection::FolderSprites, "GLASS.PNG");
    ASSERT_TRUE(t.Finish());
    // This relies on the test context's capabilities, read in SetUp, leading the constructor to
    // choose premultiplication.
    ASSERT_TRUE(t.premultiply);
    // Over black with (one, one-minus-source-alpha): a premultiplied red of
    // half strength stays half strength; unpremultiplied it would be full.
    const uint32_t px = DrawAndRead(glass.Get(), 60, 60);
    // Red is 255 * 128 / 255 = 128, plus zero from the black background. The tolerance of 3 allows
    // for rounding.
    EXPECT_NEAR(static_cast<int>(px >> 24), 128, 3);
    // Green must stay 0: the picture has none and the background adds none.
    EXPECT_EQ((px >> 16) & 0xFF, 0u);
}

}  // namespace
