// Textures on a real GL context: options, upload, binding with the texture
// matrix, pixels on screen.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "engine/core/NameId.h"
#include "engine/render/PngCodec.h"
#include "engine/render/RAL.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManipulators.h"
#include "engine/render/TextureWrapper.h"
#include "engine/render/VertexList.h"

namespace {

using namespace Orvel;
using rendertest::Rgba;

class TextureTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        // The list is reserved once per test, and SetUp fails the test if that fails.
        ASSERT_TRUE(list.Reserve(64));
    }
    // Draws the bound texture over [x0, x1] x [y0, y1] (window pixels, y down), unblended.
    void DrawTextured(float x0, float y0, float x1, float y1) {
        const float white[4] = {1, 1, 1, 1};
        RAL::Enable(CapTexture2D);
        list.AddQuad(x0, y0, x1, y1, 0, 0, 1, 1, white);
        list.Bind();
        list.Draw();
        list.Reset();
    }
    VertexListPTC list;
};

// id and valueId are hashes of the name and value. text keeps the value itself, for options such
// as tiles and downscale whose values are numbers rather than fixed names.
ResourceParameter Param(const char* name, const char* value) {
    ResourceParameter p;
    p.id = HashName(name);
    p.valueId = HashName(value);
    p.text = value;
    return p;
}

TEST_F(TextureTest, OptionsFromResourceParameters) {
    struct Case {
        const char* name;
        const char* value;
        int filter, wrap, preScale, downscale, tilesX, tilesY;
        bool mipmaps, premultiply;
    };
    // The defaults are filter 1, wrap 0, preScale 0 and downscale 1. Bad values keep them: "3" has
    // no second count, so tiles stay 0, 0; "-5,100000" gives 0 and 64; downscale "-7" stays 1; an
    // unknown name changes nothing.
    const Case cases[] = {
        {"filter", "nearest", 0, 0, 0, 1, 0, 0, false, false},
        {"filter", "bilinear", 1, 0, 0, 1, 0, 0, false, false},
        {"filter", "bilinear_mipmap", 2, 0, 0, 1, 0, 0, true, false},
        {"filter", "trilinear_mipmap", 3, 0, 0, 1, 0, 0, true, false},
        {"filter", "bilinear_x2", 1, 0, 2, 1, 0, 0, false, false},
        {"filter", "something else", 1, 0, 0, 1, 0, 0, false, false},
        {"repeat", "repeat", 1, 1, 0, 1, 0, 0, false, false},
        {"repeat", "clamp", 1, 0, 0, 1, 0, 0, false, false},
        {"premultiply", "true", 1, 0, 0, 1, 0, 0, false, true},
        {"premultiply", "false", 1, 0, 0, 1, 0, 0, false, false},
        {"tiles", "3,2", 1, 0, 0, 1, 3, 2, false, false},
        {"tiles", "3", 1, 0, 0, 1, 0, 0, false, false},
        {"tiles", "-5,100000", 1, 0, 0, 1, 0, 64, false, false},
        {"downscale", "2", 1, 0, 0, 2, 0, 0, false, false},
        {"downscale", "-7", 1, 0, 0, 1, 0, 0, false, false},
        {"unknown", "nearest", 1, 0, 0, 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh texture, so options set by an earlier case cannot carry over.
        Texture2D t;
        const ResourceParameter p = Param(c.name, c.value);
        t.SetOptions(&p, 1);
        const std::string label = std::string(c.name) + "=" + c.value;
        EXPECT_EQ(t.filter, c.filter) << label;
        EXPECT_EQ(t.wrap, c.wrap) << label;
        EXPECT_EQ(t.preScale, c.preScale) << label;
        EXPECT_EQ(t.downscale, c.downscale) << label;
        EXPECT_EQ(t.tiles[0], c.tilesX) << label;
        EXPECT_EQ(t.tiles[1], c.tilesY) << label;
        EXPECT_EQ(t.mipmaps, c.mipmaps) << label;
        EXPECT_EQ(t.premultiply, c.premultiply) << label;
    }
    // "default" follows the renderer's mipmap support.
    Texture2D t;
    const ResourceParameter p = Param("filter", "default");
    t.SetOptions(&p, 1);
    EXPECT_EQ(t.mipmaps, RAL::HasCapability(RAL::MipmapDefault));
    // "default" means filter 2 when mipmaps are on and 1 when they are off.
    EXPECT_EQ(t.filter, t.mipmaps ? 2 : 1);
}

TEST_F(TextureTest, UploadedPictureDrawsItsPixels) {
    // 2 x 2: red, green / blue, white.
    const uint8_t pic[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture2D t;
    t.filter = RAL::FilterNearest;
    ASSERT_TRUE(t.Upload(pic, 2, 2));
    EXPECT_EQ(t.Width(), 2u);
    EXPECT_EQ(t.Height(), 2u);
    ASSERT_TRUE(t.Bind());
    // Nearest filtering over 64 x 64 gives each texel a 32-pixel square; the samples at 10 and 50
    // fall inside each square.
    DrawTextured(0, 0, 64, 64);
    EXPECT_EQ(gl->PixelAtTop(10, 10), Rgba(255, 0, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(50, 10), Rgba(0, 255, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(10, 50), Rgba(0, 0, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(50, 50), Rgba(255, 255, 255, 255));
    // (70, 10) lies outside the quad, so it shows the opaque black background.
    EXPECT_EQ(gl->PixelAtTop(70, 10), Rgba(0, 0, 0, 255));
}

TEST_F(TextureTest, PaddedPictureDrawsWholeThroughTheTextureMatrix) {
    // As on a card without non-power-of-two textures: a 3 x 3 picture is
    // padded to 4 x 4, and binding scales the coordinates so that 0..1 still
    // spans the picture and never shows the padding.
    RAL::SetCapabilities(RAL::Capability10 | RAL::PremultipliedAlpha);
    // Alpha stays 255 from the fill. Red is x * 100 and green is y * 100, so columns and rows can
    // be told apart on screen.
    std::vector<uint8_t> pic(3 * 3 * 4, 255);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            uint8_t* p = &pic[(y * 3 + x) * 4];
            p[0] = uint8_t(x * 100);
            p[1] = uint8_t(y * 100);
            p[2] = 50;
        }
    Texture2D t;
    t.filter = RAL::FilterNearest;
    ASSERT_TRUE(t.Upload(pic.data(), 3, 3));
    EXPECT_TRUE(t.useCoordScale);
    // Width() is the logical 3; the GL level read below is the padded 4.
    EXPECT_EQ(t.Width(), 3u);
    GLint w = 0;
    ASSERT_TRUE(t.Bind());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 4);
    EXPECT_FALSE(RAL::CurrentMatrix(RAL::MatrixTexture).IsIdentity());
    DrawTextured(0, 0, 90, 90);
    // Column and row 2 of the picture at the right and bottom, no padding.
    EXPECT_EQ(gl->PixelAtTop(85, 5), Rgba(200, 0, 50, 255));
    EXPECT_EQ(gl->PixelAtTop(5, 85), Rgba(0, 200, 50, 255));
    EXPECT_EQ(gl->PixelAtTop(85, 85), Rgba(200, 200, 50, 255));
    EXPECT_EQ(gl->PixelAtTop(45, 45), Rgba(100, 100, 50, 255));
    // A plain texture bound afterwards resets the texture matrix.
    Texture2D plain;
    const std::vector<uint8_t> four = rendertest::SolidPicture(4, 4, 0x808080FFu);
    ASSERT_TRUE(plain.Upload(four.data(), 4, 4));
    ASSERT_TRUE(plain.Bind());
    EXPECT_TRUE(RAL::CurrentMatrix(RAL::MatrixTexture).IsIdentity());
}

TEST_F(TextureTest, MipmapsAreBuiltHereWhenTheDriverCannot) {
    // MipmapDefault is present but GenerateMipmap is not, so the levels must come from the
    // texture's own halving.
    RAL::SetCapabilities(RAL::NpotTextures | RAL::NpotRepeat | RAL::MipmapDefault | RAL::Capability10 |
                         RAL::PremultipliedAlpha);
    const std::vector<uint8_t> pic = rendertest::SolidPicture(8, 8, 0x40C080FFu);
    Texture2D t;
    t.filter = RAL::FilterTrilinear;
    t.mipmaps = true;
    ASSERT_TRUE(t.Upload(pic.data(), 8, 8));
    ASSERT_TRUE(t.Bind());
    // Every level down to 1 x 1; without them the texture would be incomplete.
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 8);
    // An 8 x 8 picture halves to 4, 2 and then 1, so level 3 is the 1 x 1 level.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    // Drawn small, the trilinear filter samples the small levels, which
    // exist: the quad shows the picture's colour, not white.
    DrawTextured(0, 0, 2, 1);
    const uint32_t px = gl->PixelAtTop(0, 0);
    // The top byte is red and the next is green, as Rgba packs them; 0x40 and 0xC0 match the
    // picture's colour.
    EXPECT_NEAR(int(px >> 24), 0x40, 2);
    EXPECT_NEAR(int((px >> 16) & 0xFF), 0xC0, 2);
}

TEST_F(TextureTest, PremultipliedTextureBlendsLikeStraightAlpha) {
    const std::vector<uint8_t> pic = rendertest::SolidPicture(2, 2, 0xFF800080u);  // (255, 128, 0, 128)
    Texture2D t;
    t.premultiply = true;
    ASSERT_TRUE(t.Upload(pic.data(), 2, 2));
    // A white background makes the one-minus-source-alpha term visible on every channel.
    RAL::SetClearColour(1.0f, 1.0f, 1.0f, 1.0f);
    RAL::Clear(RAL::ClearColourBit);
    RAL::Enable(CapBlend);
    RAL::SetBlend(BlendOne, BlendOneMinusSrcAlpha);
    ASSERT_TRUE(t.Bind());
    DrawTextured(0, 0, 32, 32);
    // 128 + 255 * (1 - 128/255) on each channel over white: (255, 191, 127).
    const uint32_t px = gl->PixelAtTop(16, 16);
    EXPECT_NEAR(int(px >> 24), 255, 1);
    EXPECT_NEAR(int((px >> 16) & 0xFF), 191, 2);
    EXPECT_NEAR(int((px >> 8) & 0xFF), 127, 2);
}

TEST_F(TextureTest, LoadsPngAndRefusesWhatItCannotDecode) {
    const std::vector<uint8_t> pic = rendertest::SolidPicture(5, 3, 0x11223344u);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngRgba(pic.data(), 5, 3, 5, png));
    Texture2D t;
    ASSERT_TRUE(t.LoadFromMemory(png.data(), png.size(), 1));
    EXPECT_EQ(t.Width(), 5u);
    EXPECT_EQ(t.Height(), 3u);
    // IsCreated becomes true only once decoding and upload succeed.
    EXPECT_TRUE(t.IsCreated());
    Texture2D broken;
    // Changing one byte of the encoded data makes decoding fail, and the texture stays uncreated.
    png[20] ^= 0x55;
    EXPECT_FALSE(broken.LoadFromMemory(png.data(), png.size(), 1));
    EXPECT_FALSE(broken.IsCreated());
    // JPEG needs the registered decoder; without one it fails quietly.
    SetImageDecoder(nullptr);
    EXPECT_FALSE(broken.LoadFromMemory(png.data(), png.size(), 4));
    // A registered decoder is used, and its pictures are never premultiplied.
    SetImageDecoder([](const uint8_t*, size_t, int, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h) {
        rgba = rendertest::SolidPicture(2, 1, 0xFF000080u);
        w = 2;
        h = 1;
        return true;
    });
    Texture2D jpeg;
    jpeg.premultiply = true;
    jpeg.filter = RAL::FilterNearest;
    ASSERT_TRUE(jpeg.LoadFromMemory(png.data(), png.size(), 4));
    EXPECT_TRUE(jpeg.premultiply);  // the option itself stays
    // The decoder is cleared right after loading, so it cannot reach later tests; the uploaded
    // texture keeps its pixels.
    SetImageDecoder(nullptr);
    ASSERT_TRUE(jpeg.Bind());
    std::vector<uint8_t> stored(2 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, stored.data());
    EXPECT_EQ(stored[0], 255);  // not premultiplied
}

TEST_F(TextureTest, ManipulatorsOfTheTextureKindRunBeforeUpload) {
    struct Invert : TextureManipulator {
        Invert() : TextureManipulator(7) {}
        void Apply(Texture*, uint32_t w, uint32_t h, uint8_t* px) override {
            ++calls;
            for (size_t i = 0; i < size_t(w) * h * 4; i += 4) px[i] = uint8_t(255 - px[i]);
        }
        int calls = 0;
    } invert;
    // The manipulator is registered with kind 7 and removed again before invert goes out of scope.
    TextureManipulators::Add(&invert);
    const std::vector<uint8_t> pic = rendertest::SolidPicture(2, 2, 0x10000000u | 0xFF);
    Texture2D other(3), mine(7);
    ASSERT_TRUE(other.Upload(pic.data(), 2, 2));
    ASSERT_TRUE(mine.Upload(pic.data(), 2, 2));
    TextureManipulators::Remove(&invert);
    // Only mine, made with kind 7, was passed through it; other, of kind 3, was not.
    EXPECT_EQ(invert.calls, 1);
    ASSERT_TRUE(mine.Bind());
    std::vector<uint8_t> stored(2 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, stored.data());
    // The source red of 0x10 is inverted to 255 - 16 = 239.
    EXPECT_EQ(stored[0], 255 - 0x10);
}

TEST_F(TextureTest, BindingTheBoundTextureAgainIsSkipped) {
    const std::vector<uint8_t> pic = rendertest::SolidPicture(2, 2, 0xFFFFFFFFu);
    Texture2D a, b;
    ASSERT_TRUE(a.Upload(pic.data(), 2, 2));
    ASSERT_TRUE(b.Upload(pic.data(), 2, 2));
    ASSERT_TRUE(a.Bind());
    // Bound() is the layer's own record of the current texture, not a query to GL.
    EXPECT_EQ(RAL::TextureWrapper::Bound(), a.Wrapper());
    // Bind behind the layer's back: a skipped bind leaves GL's binding alone.
    glBindTexture(GL_TEXTURE_2D, b.Wrapper()->Name());
    // The layer still records a as bound, so this call changes nothing in GL, which still has b
    // bound.
    ASSERT_TRUE(a.Bind());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), b.Wrapper()->Name());
    // b differs from the recorded texture, so this bind does reach GL.
    ASSERT_TRUE(b.Bind());
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), b.Wrapper()->Name());
    // Releasing the bound texture unbinds it first.
    b.ReleaseGL();
    EXPECT_EQ(RAL::TextureWrapper::Bound(), nullptr);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // After release the texture has nothing to bind, and Bind reports failure.
    EXPECT_FALSE(b.Bind());
}

}  // namespace
