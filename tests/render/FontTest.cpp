// TrueType fonts on a real GL context with real font files: loading limits,
// options, layout (tabs, kerning, wrapping), glyphs outside ASCII rendered in
// the frame they first appear, batching, and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Locale.h"
#include "engine/core/NameId.h"
#include "engine/render/CanvasFont.h"
#include "engine/render/Font.h"
#include "engine/render/FreeTypeLibrary.h"
#include "engine/render/PngCodec.h"
#include "engine/render/RAL.h"
#include "engine/render/TextureWrapper.h"

namespace {

using namespace Orvel;
using rendertest::kWindowHeight;
using rendertest::kWindowWidth;

// The file of a font the build copies into the resource folder, or the
// distribution's copy of it.
std::vector<uint8_t> ReadFont(const char* file) {
    // Candidates are tried in order: the build's resource folder first, then the distribution
    // folders. The first file that opens wins.
    const std::string places[] = {
        std::string(DETONAUT_BINARY_DIR) + "/res/fonts/" + file,
        std::string("/usr/share/fonts/truetype/dejavu/") + file,
        std::string("/usr/share/fonts/truetype/lato/") + file,
        std::string("/usr/share/fonts/opentype/dosis/") + file,
    };
    for (const std::string& path : places) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes. An empty vector means no candidate could be opened.
        if (in) return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return {};
}

const std::vector<uint8_t>& DejaVu() {
    // The function-local static reads the file once per process, and all tests share the same
    // bytes.
    static const std::vector<uint8_t> bytes = ReadFont("DejaVuSans.ttf");
    return bytes;
}

// Builds a parameter with the hashed name, the hashed value and the raw text, so options can be
// matched by id and parsed from the text.
ResourceParameter Param(const char* name, const char* value) {
    ResourceParameter p;
    p.id = HashName(name);
    p.valueId = HashName(value);
    p.text = value;
    return p;
}

class FontTest : public rendertest::RenderTest {
protected:
    // Clearing the locale keeps extra glyphs from another test out of this one. Alpha blending is
    // set because the checks read the brightness of blended glyph pixels.
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        ASSERT_FALSE(DejaVu().empty()) << "DejaVuSans.ttf not found (fonts-dejavu-core)";
        LocaleManager::Instance().Clear();
        RAL::Enable(CapBlend);
        RAL::SetBlend(BlendSrcAlpha, BlendOneMinusSrcAlpha);
    }
    void TearDown() override {
        // Clears the locale again, so texts a test set do not reach the next font loaded
        // elsewhere.
        LocaleManager::Instance().Clear();
        rendertest::RenderTest::TearDown();
    }
    // A font from DejaVu Sans with the given options.
    static bool Load(Font& font, std::vector<ResourceParameter> options = {},
                     const std::vector<uint8_t>& bytes = DejaVu()) {
        // Options are set before loading, because the font size among them decides the render size
        // and the texture size that `LoadFromFile` creates.
        font.SetOptions(options.data(), static_cast<uint32_t>(options.size()));
        return font.LoadFromFile(bytes.data(), bytes.size());
    }
    static void ClearBlack() {
        RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        RAL::Clear(RAL::ClearColourBit);
    }
    // The window as 0xRRGGBBAA values, rows top first.
    std::vector<uint32_t> Screen() const {
        // The read rows arrive in the reverse of the order wanted, so row y of `out` is taken from
        // raw row kWindowHeight - 1 - y.
        const std::vector<uint8_t> raw = gl->ReadPixels(0, 0, kWindowWidth, kWindowHeight);
        std::vector<uint32_t> out(static_cast<size_t>(kWindowWidth) * kWindowHeight);
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x) {
                const uint8_t* p = &raw[(static_cast<size_t>(kWindowHeight - 1 - y) * kWindowWidth + x) * 4];
                out[static_cast<size_t>(y) * kWindowWidth + x] = rendertest::Rgba(p[0], p[1], p[2], p[3]);
            }
        return out;
    }
    // Brightness (the largest of R, G, B) of a pixel.
    static int Level(uint32_t px) { return std::max({int(px >> 24), int((px >> 16) & 0xFF), int((px >> 8) & 0xFF)}); }
    // Leftmost column in [x0, x1) x [y0, y1) with a pixel brighter than 40, or -1.
    static int FirstLitColumn(const std::vector<uint32_t>& s, int x0, int x1, int y0, int y1) {
        // Scans column by column, so the first hit is the leftmost lit column. The threshold of 40
        // ignores faint antialiasing and the black background.
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (Level(s[static_cast<size_t>(y) * kWindowWidth + x]) > 40) return x;
        return -1;
    }
    // Counts pixels brighter than 40, a rough measure of how much ink a draw left.
    static int LitPixels(const std::vector<uint32_t>& s) {
        int n = 0;
        for (uint32_t px : s) n += Level(px) > 40;
        return n;
    }
};

TEST_F(FontTest, SizeDecidesRenderSizeAndGlyphTextureOrRefuses) {
    struct Case {
        int size;
        bool loads;
        int renderSize;
        uint32_t width, height;
    };
    // The render size is 1.5 times the nominal size (18 gives 27, 12 gives 18). A texture side
    // past 1024 refuses the load, and 103 is the smallest size in the table whose 10x exceeds
    // 1024.
    const Case cases[] = {
        {18, true, 27, 256, 256},  // 10 x 18 = 180 -> 256
        {12, true, 18, 128, 256},  // 120 -> 128, and the glyphs need the doubled height
        {120, false, 0, 0, 0},     // 1200 -> 2048: beyond 1024
        {103, false, 0, 0, 0},     // 1030 -> 2048
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Font font;
        const std::string size = std::to_string(c.size);
        EXPECT_EQ(Load(font, {Param("font_size", size.c_str())}), c.loads);
        EXPECT_EQ(font.IsLoaded(), c.loads);
        EXPECT_EQ(font.IsIntact(), c.loads);
        // A font that refused to load must still answer calls: drawing and measuring both return
        // 0.
        if (!c.loads) {
            EXPECT_EQ(font.DrawText("Hello"), 0.0f);
            EXPECT_EQ(font.MeasureWidth("Hello"), 0.0f);
            continue;
        }
        EXPECT_EQ(font.RenderSize(), c.renderSize);
        EXPECT_EQ(font.AsciiTextureWidth(), c.width);
        EXPECT_EQ(font.AsciiTextureHeight(), c.height);
        // The line height follows the nominal size, not the 1.5x render size.
        EXPECT_FLOAT_EQ(font.lineHeight, float(c.size));
        // Metrics come out at the nominal size: a capital stands about 0.73 em high.
        const Glyph_TextGL& h = font.AsciiGlyph('H');
        EXPECT_NEAR(h.height, 0.73f * c.size, 2.0f);
        EXPECT_NEAR(h.advance, font.MeasureWidth("H"), 1e-4f);
        // A space has no ink but still moves the pen.
        EXPECT_EQ(font.AsciiGlyph(' ').width, 0.0f);
        EXPECT_GT(font.AsciiGlyph(' ').advance, 0.0f);
    }
}

TEST_F(FontTest, OptionsFromResourceParameters) {
    Font f;
    const ResourceParameter options[] = {
        Param("scale", "1.5"),
        Param("scale_y", "0.5"),
        Param("kerning_scale", "0.75"),
        Param("shadow_offset", "3,-4"),
        Param("shadow", "#10203040"),
        Param("color", "#ff800102"),
        Param("bold", "true"),
        Param("font_size", "24"),
        Param("fixed_advance", "9.5"),
        Param("tab_width", "40"),
        Param("middle_color", "#01020304"),
        Param("mipmaps", "false"),
        Param("premultiply", "true"),
        Param("unknown", "7"),
    };
    // The unknown name is ignored and does not stop the options after it.
    f.SetOptions(options, sizeof options / sizeof options[0]);
    EXPECT_FLOAT_EQ(f.scale, 1.5f);
    EXPECT_FLOAT_EQ(f.scaleY, 0.5f);
    EXPECT_FLOAT_EQ(f.kerningScale, 0.75f);
    EXPECT_EQ(f.shadowOffset[0], 3);
    EXPECT_EQ(f.shadowOffset[1], -4);
    EXPECT_EQ(0, std::memcmp(f.shadowColour, "\x10\x20\x30\x40", 4));
    // "color" sets both the top and the bottom colour; a later bottom_color can override the
    // bottom one.
    EXPECT_EQ(0, std::memcmp(f.topColour, "\xff\x80\x01\x02", 4));
    EXPECT_EQ(0, std::memcmp(f.bottomColour, "\xff\x80\x01\x02", 4));
    EXPECT_EQ(0, std::memcmp(f.middleColour, "\x01\x02\x03\x04", 4));
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.size, 24);
    EXPECT_FLOAT_EQ(f.fixedAdvance, 9.5f);
    EXPECT_FLOAT_EQ(f.tabWidth, 40.0f);
    EXPECT_FALSE(f.mipmaps);
    // A requested premultiply only takes effect when the renderer itself is premultiplied, so the
    // stored flag equals the renderer's mode.
    EXPECT_EQ(f.premultiply, RAL::PremultipliedMode());

    // Bad values leave what was there.
    const ResourceParameter bad[] = {Param("bottom_color", "#12"), Param("shadow_offset", "x"), Param("color", "red"),
                                     Param("scale", "nan")};
    // Each bad value is rejected on its own: a too-short hex colour, a non-numeric offset, a
    // colour name and a NaN scale. Each leaves its field as it was.
    f.SetOptions(bad, 4);
    EXPECT_EQ(0, std::memcmp(f.bottomColour, "\xff\x80\x01\x02", 4));
    EXPECT_EQ(f.shadowOffset[0], 3);
    EXPECT_FLOAT_EQ(f.scale, 1.5f);
    const ResourceParameter bottom = Param("bottom_color", "#0000ffff");
    // A valid bottom_color given afterwards still applies, so an earlier rejection does not lock
    // the field.
    f.SetOptions(&bottom, 1);
    EXPECT_EQ(0, std::memcmp(f.bottomColour, "\x00\x00\xff\xff", 4));
}

TEST_F(FontTest, GlyphImagesAreAlphaOnlyUnlessColoursShadowOrPremultiplication) {
    struct Case {
        const char* name;
        const char* value;
        bool rgba;
    };
    const Case cases[] = {
        {"scale", "1", false},
        {"color", "#ffffffff", true},
        {"shadow", "#000000ff", true},
        {"premultiply", "true", RAL::PremultipliedMode()},
    };
    // Plain glyphs keep coverage only. A colour or a shadow forces RGBA, and premultiplication
    // does so only when the renderer is in premultiplied mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font;
        ASSERT_TRUE(Load(font, {Param(c.name, c.value)}));
        EXPECT_EQ(font.UsesRgba(), c.rgba);
    }
}

TEST_F(FontTest, TabPlacesNextGlyphAtMultipleOfTabWidthTimesScale) {
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        Font font;
        ASSERT_TRUE(Load(font, {Param("tab_width", "50"), Param("scale", scale), Param("mipmaps", "false")}));
        const float s = font.scale;
        const float start = 20.0f;
        font.penStart[0] = start;
        font.penStart[1] = 40.0f;
        ClearBlack();
        float widest = 0.0f;
        // With a tab width of 50, "a" is narrower than the stop, so the tab moves the pen to 50 *
        // s and "b" adds its advance. Glyph metrics are unscaled, which is why both terms are
        // multiplied by s.
        font.DrawText("a\tb", 0.0f, false, &widest);
        EXPECT_FLOAT_EQ(widest, 50.0f * s + font.AsciiGlyph('b').advance * s);
        const std::vector<uint32_t> screen = Screen();
        // b's stem is its first ink: at start + 50 * scale + its left offset.
        const float expected = start + 50.0f * s + font.AsciiGlyph('b').left * s;
        // The search starts at 45 * s past the pen, beyond a's ink, and covers rows from just
        // above the pen line to below b's stem.
        const int found = FirstLitColumn(screen, int(start + 45 * s), kWindowWidth, 30, 40 + int(30 * s));
        EXPECT_NEAR(found, expected, 1.5f);
        // The measured width stops at the tab, after moving to the stop.
        EXPECT_FLOAT_EQ(font.MeasureWidth("a\tb"), 50.0f * s);
    }
}

TEST_F(FontTest, KerningIsAppliedTimesKerningScale) {
    for (float ks : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(ks);
        Font font;
        const std::string value = std::to_string(ks);
        ASSERT_TRUE(Load(font, {Param("kerning_scale", value.c_str())}));
        // The raw kerning is in 64ths, hence the division by 64. A scale of 0 must make the pair
        // exactly as wide as A and V apart.
        const int32_t kern = font.KerningOf('A', 'V');
        ASSERT_LT(kern, 0) << "DejaVu Sans kerns A and V";
        const float pair = font.MeasureWidth("AV");
        const float apart = font.MeasureWidth("A") + font.MeasureWidth("V");
        // Example: with kern -k and ks = 0.5, the pair is 0.5 * k * kMetricScale / 64 narrower
        // than the two glyphs measured separately.
        EXPECT_NEAR(pair - apart, kern * ks * Font::kMetricScale / 64.0f, 1e-3f);
        // Drawing lays the pair out the same way.
        float widest = 0.0f;
        font.DrawText("AV", 0.0f, true, &widest);
        EXPECT_NEAR(widest, pair, 1e-3f);
    }
    // A fixed advance ignores kerning.
    Font fixed;
    // A fixed advance of 12 gives "AV" 24 with no kerning at all.
    ASSERT_TRUE(Load(fixed, {Param("fixed_advance", "12")}));
    EXPECT_FLOAT_EQ(fixed.MeasureWidth("AV"), 24.0f);
    EXPECT_FLOAT_EQ(fixed.MeasureWidth("AV", 0, false, true), 12.0f);
}

TEST_F(FontTest, WordWrapBreaksBeforeWordThatReachesMaxWidth) {
    Font font;
    // A fixed advance of 10 makes every glyph, the space included, exactly 10 wide, so the
    // expected widths below are exact.
    ASSERT_TRUE(Load(font, {Param("fixed_advance", "10")}));
    const float line = font.lineHeight;
    struct Case {
        const char* text;
        float maxWidth, maxHeight;
        int lines;
        float widest;
    };
    // "aaa " ends at 40; "bbb" is 30 wide, so 70 is reached exactly.
    const Case cases[] = {
        {"aaa bbb", 70.0f, 0.0f, 2, 40.0f},
        {"aaa bbb", 70.5f, 0.0f, 1, 70.0f},
        {"aaa bbb", 0.0f, 0.0f, 1, 70.0f},  // no limit
        {"aaa bbb ccc", 60.0f, 0.0f, 3, 40.0f},
        {"aaa bbb ccc", 60.0f, 2.0f * 18.0f, 2, 40.0f},  // the third line would start at the limit
        {"aaa\nbbb", 0.0f, 0.0f, 2, 30.0f},
        {"aaaaaaaaaa", 20.0f, 0.0f, 1, 100.0f},  // a first word is never broken
    };
    // The maxHeight of 36 is two lines of the default 18-pixel line height.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @ " + std::to_string(c.maxWidth));
        float widest = 0.0f;
        // The return value is the total height, lines times the line height. `widest` is the
        // widest line, and a broken line keeps its trailing space: "aaa " is 40.
        EXPECT_FLOAT_EQ(font.DrawText(c.text, c.maxWidth, true, &widest, c.maxHeight), c.lines * line);
        EXPECT_FLOAT_EQ(widest, c.widest);
    }
    // With the face's own advances: the break comes exactly when the word's
    // measured width reaches the limit.
    Font natural;
    ASSERT_TRUE(Load(natural));
    const float before = natural.MeasureWidth("Hello ");
    const float word = natural.MeasureWidth("world", 0, true);
    // Limits 0.01 below and above the exact width of "Hello world" decide the break: the word
    // wraps once the limit is reached, not only once it is exceeded.
    EXPECT_FLOAT_EQ(natural.DrawText("Hello world", before + word - 0.01f, true), 2 * natural.lineHeight);
    EXPECT_FLOAT_EQ(natural.DrawText("Hello world", before + word + 0.01f, true), natural.lineHeight);
}

// Each line of a wrapped text sits by itself in the wrap width: centred lines
// leave equal room on both sides, right-aligned ones end at the same edge.
TEST_F(FontTest, WrappedLinesAlignEachInTheWrapWidth) {
    Font font;
    // With an advance of 20, the first line measures 120 without its trailing space and the second
    // 40. Centred in 170 they start 25 and 65 in; right-aligned, 50 and 130.
    ASSERT_TRUE(Load(font, {Param("font_size", "30"), Param("fixed_advance", "20"), Param("mipmaps", "false")}));
    // "HHHHHH " then "HH": two lines of 120 and 40 pixels in a 170 wide box.
    const char* text = "HHHHHH HH";
    const float box = 170.0f, left = 20.0f;
    const int lineTop[2] = {30, 30 + static_cast<int>(font.lineHeight)};
    struct Case {
        float align;
        float start[2];  // where each line's first glyph box starts
    };
    const Case cases[] = {
        {0.0f, {left, left}}, {0.5f, {left + 25.0f, left + 65.0f}}, {1.0f, {left + 50.0f, left + 130.0f}}};
    const Glyph_TextGL& h = font.AsciiGlyph('H');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        ClearBlack();
        font.lineAlign = c.align;
        font.penStart[0] = left;
        font.penStart[1] = 30.0f;
        EXPECT_FLOAT_EQ(font.DrawText(text, box), 2 * font.lineHeight);
        const std::vector<uint32_t> s = Screen();
        for (int l = 0; l < 2; ++l) {
            // Only the rows of H's ink on that line are searched, so the other line's ink cannot
            // be found instead.
            const int y0 = lineTop[l] + static_cast<int>(h.top), y1 = y0 + static_cast<int>(h.height);
            const int expected = static_cast<int>(c.start[l] + h.left);
            EXPECT_NEAR(FirstLitColumn(s, 0, kWindowWidth, y0, y1), expected, 2) << "line " << l;
        }
    }
    font.lineAlign = 0.0f;
}

TEST_F(FontTest, ScaleAndScaleYStretchTheBlock) {
    Font font;
    ASSERT_TRUE(Load(font, {Param("scale", "2"), Param("scale_y", "1.5")}));
    Font plain;
    ASSERT_TRUE(Load(plain));
    // Two lines of 18 pixels, times scale 2, times scale_y 1.5, give 108. Widths grow by `scale`
    // alone.
    EXPECT_FLOAT_EQ(font.DrawText("a\nb", 0.0f, true), 2 * 18.0f * 2.0f * 1.5f);
    EXPECT_NEAR(font.MeasureWidth("abc"), 2.0f * plain.MeasureWidth("abc"), 1e-3f);
}

TEST_F(FontTest, CharacterOutsideAnyLanguageTextIsDrawnInTheFrameItFirstAppears) {
    // The language's texts hold ü and ß, not Ł or ő.
    LocaleManager::Instance().Set(HashName("greeting"), "Grüße");
    Font lazy;
    ASSERT_TRUE(Load(lazy, {Param("font_size", "40"), Param("mipmaps", "false")}));
    EXPECT_EQ(lazy.ExtraGlyphCount(), 2u);
    EXPECT_NE(lazy.FindExtraGlyph(0xFC), nullptr);
    EXPECT_EQ(lazy.FindExtraGlyph(0x141), nullptr);

    // A second font whose language texts already had them, as the reference.
    LocaleManager::Instance().Set(HashName("city"), "Łódź ő");
    // This font is loaded with both texts set, so Ł, ó, ź and ő are ready before any drawing and
    // its output serves as the reference.
    Font ready;
    ASSERT_TRUE(Load(ready, {Param("font_size", "40"), Param("mipmaps", "false")}));
    ASSERT_NE(ready.FindExtraGlyph(0x141), nullptr);

    const char* text = "üŁőa";
    ready.penStart[0] = lazy.penStart[0] = 10.0f;
    ready.penStart[1] = lazy.penStart[1] = 60.0f;
    ClearBlack();
    ready.DrawText(text);
    const std::vector<uint32_t> expected = Screen();
    ASSERT_GT(LitPixels(expected), 200);

    ClearBlack();
    lazy.DrawText(text);
    const std::vector<uint32_t> drawn = Screen();
    // Drawing added Ł and ő to the lazy font: 2 + 2 = 4. ü already existed and "a" is ASCII.
    EXPECT_EQ(lazy.ExtraGlyphCount(), 4u);
    EXPECT_NE(lazy.FindExtraGlyph(0x141), nullptr);
    EXPECT_NE(lazy.FindExtraGlyph(0x151), nullptr);
    int different = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (std::abs(Level(drawn[i]) - Level(expected[i])) > 8) ++different;
    EXPECT_EQ(different, 0);
    // Ł's stroke: ink where its glyph sits, in the same frame.
    const Glyph_TextGL* l = lazy.FindExtraGlyph(0x141);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->texture, nullptr);
    // Ł follows ü, so its ink starts at the pen, plus ü's width, plus Ł's left offset.
    const float lx = 10.0f + lazy.MeasureWidth("ü") + l->left;
    EXPECT_NE(FirstLitColumn(drawn, int(lx) - 1, int(lx + l->width), 60, 110), -1);
}

TEST_F(FontTest, LanguagePartsAreReleasedAndTheLanguageRenderedAgain) {
    LocaleManager::Instance().Set(HashName("k"), "über");
    Font font;
    ASSERT_TRUE(Load(font));
    EXPECT_EQ(font.ExtraGlyphCount(), 1u);
    // ü comes from "über", and drawing adds Ł and ő: 3 extra glyphs.
    font.DrawText("Łő", 0.0f, true);
    EXPECT_EQ(font.ExtraGlyphCount(), 3u);
    LocaleManager::Instance().Set(HashName("k"), "ñé");
    // Releasing drops every extra glyph and rebuilds from the current locale: "ñé" gives 2, so Ł
    // is gone, but an extra texture still exists for the rebuilt glyphs.
    font.ReleaseLanguageParts();
    EXPECT_EQ(font.ExtraGlyphCount(), 2u);
    EXPECT_EQ(font.FindExtraGlyph(0x141), nullptr);
    EXPECT_NE(font.FindExtraGlyph(0xF1), nullptr);
    EXPECT_NE(font.ExtraTexture(), nullptr);
}

TEST_F(FontTest, MalformedUtf8IsSkippedAndNeverReadPastTheEnd) {
    Font font;
    ASSERT_TRUE(Load(font));
    const float ab = font.MeasureWidth("ab");
    struct Case {
        const char* text;
        uint32_t length;
        float width;
    };
    // Each malformed sequence contributes no width, and the following "b" is still read, so every
    // case measures like "ab". A length of 3 stops inside ü.
    const Case cases[] = {
        {"a\xC3"
         "b",
         0, ab},  // lead byte without continuation
        {"a\xE2\x82"
         "b",
         0, ab},  // three-byte form cut short
        {"a\xF0\x9F\x98"
         "b",
         0, ab},  // four-byte form cut short
        {"a\xC0\xAF"
         "b",
         0, ab},  // overlong form of '/'
        {"a\xED\xA0\x80"
         "b",
         0, ab},  // a surrogate
        {"a\xF4\x90\x80\x80"
         "b",
         0, ab},  // above U+10FFFF
        {"a\xFF\xFE"
         "b",
         0, ab},                    // bytes that start nothing
        {"ab\xC3\xBC", 3, ab},      // the length ends inside ü
        {"\x80\x80\x80", 0, 0.0f},  // continuation bytes only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(font.MeasureWidth(c.text, c.length), c.width, 1e-3f);
        float widest = 0.0f;
        font.DrawText(c.text, 0.0f, true, &widest);
        // `DrawText` takes no length, so only the cases measured to the terminator are compared
        // with it.
        if (c.length == 0) {
            EXPECT_NEAR(widest, c.width, 1e-3f);
        }
    }
    // The length is honoured even without a terminator in reach.
    const char unterminated[4] = {'a', 'b', '\xC3', '\xBC'};
    // With a length of 3 the reader must never touch byte 3, even though the array has no
    // terminator.
    EXPECT_NEAR(font.MeasureWidth(unterminated, 3), ab, 1e-3f);
}

TEST_F(FontTest, FontThatCannotBeOpenedStaysUnloadedAndDrawsNothing) {
    // Four kinds of unreadable input: a byte pattern, the first 2000 bytes of a real font, a real
    // font with its first 64 bytes zeroed, and no bytes at all.
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
    const std::vector<uint8_t>& real = DejaVu();
    std::vector<uint8_t> damaged(real.begin(), real.begin() + 2000);
    std::vector<uint8_t> zeroHeader = real;
    std::memset(zeroHeader.data(), 0, 64);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    const std::vector<uint8_t> empty;
    const Case cases[] = {
        {"garbage", &garbage}, {"truncated", &damaged}, {"zeroed header", &zeroHeader}, {"empty", &empty}};
    // A failed load must give back any library reference it took, so the user count stays
    // unchanged.
    const int usersBefore = FreeTypeLibrary::Users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font;
        EXPECT_FALSE(font.LoadFromFile(c.bytes->data(), c.bytes->size()));
        EXPECT_FALSE(font.IsLoaded());
        EXPECT_FALSE(font.IsIntact());
        const uint32_t calls = RAL::Stats().drawCalls;
        // `widest` starts at 7 to show that drawing with an unloaded font resets it to 0, and that
        // no draw call is issued.
        float widest = 7.0f;
        EXPECT_EQ(font.DrawText("Hello ÄÖÜ", 0.0f, false, &widest), 0.0f);
        EXPECT_EQ(widest, 0.0f);
        EXPECT_EQ(font.MeasureWidth("Hello"), 0.0f);
        EXPECT_EQ(RAL::Stats().drawCalls, calls);
        EXPECT_EQ(FreeTypeLibrary::Users(), usersBefore);
    }
}

// Each loaded `Font` or `CanvasFont` counts as one library user. `ReleaseGL` drops the font's
// count, a failed reload drops the canvas's, and leaving the scope drops the rest.
TEST_F(FontTest, FreeTypeLibraryIsSharedAndFreedWithTheLastUser) {
    const int before = FreeTypeLibrary::Users();
    {
        Font a, b;
        ASSERT_TRUE(Load(a));
        ASSERT_TRUE(Load(b));
        CanvasFont canvas;
        const ResourceParameter options[] = {Param("size", "20"), Param("color", "#ffffffff")};
        canvas.SetOptions(options, 2);
        EXPECT_EQ(canvas.size, 20);
        // The canvas line height is derived by `SetOptions` from the size before anything is
        // loaded.
        EXPECT_EQ(canvas.lineHeight, 28);
        ASSERT_TRUE(canvas.Load(DejaVu().data(), DejaVu().size()));
        EXPECT_EQ(FreeTypeLibrary::Users(), before + 3);
        a.ReleaseGL();
        EXPECT_FALSE(a.IsLoaded());
        EXPECT_EQ(FreeTypeLibrary::Users(), before + 2);
        const uint8_t junk[16] = {1, 2, 3};
        // Reloading a loaded canvas with junk fails and unloads it, so its library user goes as
        // well: from before + 2 to before + 1.
        EXPECT_FALSE(canvas.Load(junk, sizeof junk));
        EXPECT_FALSE(canvas.IsLoaded());
        EXPECT_EQ(FreeTypeLibrary::Users(), before + 1);
    }
    EXPECT_EQ(FreeTypeLibrary::Users(), before);
}

// A batch holds at most 1023 glyphs, so 1024 take 2 calls and 2500 take 3 (1023 + 1023 + 454).
// Spaces add no quads. Alternating ASCII and extra-texture glyphs flushes at every change: 4
// calls.
TEST_F(FontTest, GlyphsAreBatchedPerTextureAndPer1023Glyphs) {
    Font font;
    ASSERT_TRUE(Load(font));
    struct Case {
        std::string text;
        uint32_t drawCalls;
    };
    const Case cases[] = {
        {std::string(1023, 'x'), 1},
        {std::string(1024, 'x'), 2},
        {std::string(2500, 'x'), 3},
        {"x x x", 1},
        {"aŁaŁ", 4},  // the texture changes with every glyph
        {"   ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        // The first draw may render new glyphs, which can itself cost draw calls, so only the
        // second draw is counted.
        font.DrawText(c.text.c_str());  // glyphs new to the font are rendered first
        const uint32_t before = RAL::Stats().drawCalls;
        font.DrawText(c.text.c_str());
        EXPECT_EQ(RAL::Stats().drawCalls - before, c.drawCalls);
    }
}

TEST_F(FontTest, KeptBatchIsDrawnBeforeTheNextChange) {
    Font font;
    ASSERT_TRUE(Load(font));
    // With `keepBatch` the quads stay pending after `DrawText` returns, and the font stays
    // registered as the renderer's current batch.
    font.keepBatch = true;
    ClearBlack();
    const uint32_t before = RAL::Stats().drawCalls;
    font.penStart[1] = 10.0f;
    font.DrawText("first");
    font.penStart[1] = 40.0f;
    font.DrawText("second");
    EXPECT_EQ(RAL::Stats().drawCalls, before);
    EXPECT_EQ(RAL::CurrentBatch(), static_cast<RAL_Batch*>(&font));
    RAL::SetColour(1.0f, 1.0f, 1.0f, 1.0f);  // any state change draws what is pending
    RAL::Translate(0.0f, 0.0f);
    // Exactly one call covers both texts, so the two draws were merged into one batch.
    EXPECT_EQ(RAL::Stats().drawCalls, before + 1);
    EXPECT_GT(LitPixels(Screen()), 100);
    // `ReleaseGL` unregisters the font, so no later state change flushes through it.
    font.ReleaseGL();
    EXPECT_EQ(RAL::CurrentBatch(), nullptr);
}

TEST_F(FontTest, GradientShadowAndFlipArePainted) {
    Font font;
    ASSERT_TRUE(Load(font, {Param("font_size", "60"), Param("color", "#ff0000ff"), Param("bottom_color", "#0000ffff"),
                            Param("shadow", "#00ff00ff"), Param("shadow_offset", "6,6"), Param("mipmaps", "false")}));
    ASSERT_TRUE(font.UsesRgba());
    font.penStart[0] = 20.0f;
    font.penStart[1] = 40.0f;
    ClearBlack();
    font.DrawText("I");
    std::vector<uint32_t> s = Screen();
    const Glyph_TextGL& i = font.AsciiGlyph('I');
    // The samples lie 2 pixels inside the stem's left edge, 3 rows below the glyph's top and 8
    // rows above its foot. Pixels are 0xRRGGBBAA, so >> 24 gives red, >> 16 green and >> 8 blue.
    const int x = int(20.0f + i.left + 2.0f);
    const int top = int(40.0f + i.top + 3.0f);
    const int bottom = int(40.0f + i.top + i.height - 8.0f);
    auto at = [&](int px, int py) { return s[static_cast<size_t>(py) * kWindowWidth + px]; };
    // Red at the top of the stem, blue at its foot.
    EXPECT_GT(int(at(x, top) >> 24), 200);
    EXPECT_LT(int((at(x, top) >> 8) & 0xFF), 60);
    EXPECT_GT(int((at(x, bottom) >> 8) & 0xFF), 200);
    EXPECT_LT(int(at(x, bottom) >> 24), 60);
    // The shadow shows below and right of the stem, in green.
    const int stemRight = FirstLitColumn(s, x, kWindowWidth, top, top + 1);
    (void)stemRight;
    const uint32_t shadow = at(int(20.0f + i.left + i.width - 2.0f), bottom + 4);
    EXPECT_GT(int((shadow >> 16) & 0xFF), 150);
    EXPECT_LT(int(shadow >> 24), 60);

    // Flipped, the colours swap ends.
    font.flipVertical = true;
    // Flipped vertically, the top colour moves to the foot: blue near the top, red at the bottom.
    ClearBlack();
    font.DrawText("I");
    s = Screen();
    EXPECT_GT(int((at(x, top + 6) >> 8) & 0xFF), 150);
    EXPECT_GT(int(at(x, bottom) >> 24), 150);
}

TEST_F(FontTest, TheVertexColourTintsAlphaOnlyGlyphs) {
    Font font;
    ASSERT_TRUE(Load(font, {Param("font_size", "40"), Param("mipmaps", "false")}));
    ASSERT_FALSE(font.UsesRgba());
    // The vertex colour multiplies white coverage, so red stays near 255 while green and blue come
    // out near 64.
    const uint8_t colour[4] = {255, 64, 64, 255};
    std::memcpy(font.colour, colour, 4);
    font.penStart[0] = 20.0f;
    font.penStart[1] = 30.0f;
    ClearBlack();
    font.DrawText("H");
    const std::vector<uint32_t> s = Screen();
    const Glyph_TextGL& h = font.AsciiGlyph('H');
    // The sample lies on the middle row of the H, 2 pixels into its left stem.
    const uint32_t px = s[static_cast<size_t>(30 + h.top + h.height / 2) * kWindowWidth + int(20 + h.left + 2)];
    EXPECT_GT(int(px >> 24), 230);
    EXPECT_NEAR(int((px >> 16) & 0xFF), 64, 12);
    EXPECT_NEAR(int((px >> 8) & 0xFF), 64, 12);
}

// A text at half opacity reaches half brightness on black whether its glyphs
// are premultiplied or straight: the colour and the blending follow the glyphs.
TEST_F(FontTest, HalfTransparentTextIsHalfAsBrightWithEitherKindOfGlyph) {
    // Remembered so the end of the test can show that neither glyph kind changed the renderer's
    // own mode.
    const bool premultipliedMode = RAL::PremultipliedMode();
    for (const bool pre : {false, true}) {
        Font font;
        ASSERT_TRUE(Load(
            font, {Param("font_size", "40"), Param("mipmaps", "false"), Param("premultiply", pre ? "true" : "false")}));
        const float colour[4] = {1.0f, 1.0f, 1.0f, 0.5f};
        ClearBlack();
        // The renderer's mode says the opposite of the glyphs: they must not follow it.
        RAL::SetBlend(font.PremultipliedGlyphs() ? BlendSrcAlpha : BlendOne, BlendOneMinusSrcAlpha);
        // `ApplyBlend` replaces the mismatched blend just set with the one the glyphs need.
        font.ApplyBlend(false);
        font.SetDrawColour(colour);
        font.penStart[0] = 20.0f;
        font.penStart[1] = 30.0f;
        font.DrawText("H");
        const std::vector<uint32_t> s = Screen();
        const Glyph_TextGL& h = font.AsciiGlyph('H');
        const uint32_t px = s[static_cast<size_t>(30 + h.top + h.height / 2) * kWindowWidth + int(20 + h.left + 2)];
        // White at alpha 0.5 over black comes to about 128, whichever kind of glyph is drawn.
        EXPECT_NEAR(Level(px), 128, 14) << (pre ? "premultiplied" : "straight");
    }
    EXPECT_EQ(RAL::PremultipliedMode(), premultipliedMode);
}

// Draws sample texts into four panels and writes them as one PNG in the build
// folder (font_showcase.png), to be looked at.
TEST_F(FontTest, ShowcaseScreenshot) {
    // Missing optional faces fall back to DejaVu, so the sheet is produced on any machine that
    // passed `SetUp`.
    const std::vector<uint8_t> display = ReadFont("Dosis-ExtraBold.otf");
    const std::vector<uint8_t> sans = ReadFont("Lato-Regular.ttf");
    const std::vector<uint8_t>& fallbackSans = sans.empty() ? DejaVu() : sans;
    const std::vector<uint8_t>& fallbackDisplay = display.empty() ? DejaVu() : display;
    LocaleManager::Instance().Set(HashName("title"), "Größe");  // only these are ready before drawing

    // The sheet is 2 by 2 panels, each the size of the window.
    constexpr int kSide = 2 * kWindowWidth;
    std::vector<uint8_t> sheet(static_cast<size_t>(kSide) * kSide * 4, 0);
    // Copies the window into the panel's quadrant, turning the rows over as `Screen` does. It
    // returns the lit-pixel count as a check that the panel drew something.
    auto grab = [&](int panel) {
        const std::vector<uint8_t> raw = gl->ReadPixels(0, 0, kWindowWidth, kWindowHeight);
        const int ox = (panel % 2) * kWindowWidth, oy = (panel / 2) * kWindowHeight;
        for (int y = 0; y < kWindowHeight; ++y)
            std::memcpy(&sheet[(static_cast<size_t>(oy + y) * kSide + ox) * 4],
                        &raw[static_cast<size_t>(kWindowHeight - 1 - y) * kWindowWidth * 4], kWindowWidth * 4);
        return LitPixels(Screen());
    };
    auto at = [](Font& f, float x, float y) {
        f.penStart[0] = x;
        f.penStart[1] = y;
    };

    // 1: sizes and colours of the running-text face.
    RAL::SetClearColour(0.1f, 0.1f, 0.2f, 1.0f);
    RAL::Clear(RAL::ClearColourBit);
    float y = 6.0f;
    const uint8_t colours[4][4] = {{255, 255, 255, 255}, {255, 220, 64, 255}, {96, 200, 255, 255}, {255, 96, 96, 255}};
    int k = 0;
    for (const char* size : {"10", "14", "18", "24", "32"}) {
        Font f;
        ASSERT_TRUE(Load(f, {Param("font_size", size)}, fallbackSans));
        std::memcpy(f.colour, colours[k++ % 4], 4);
        at(f, 6.0f, y);
        // `DrawText` returns the height it used, which stacks each size below the one before.
        y += f.DrawText("Bombs away! 0123", 0.0f) + 4.0f;
    }
    EXPECT_GT(grab(0), 500);

    // 2: the display face with a gradient and a shadow: clock and HURRY.
    RAL::SetClearColour(0.25f, 0.3f, 0.25f, 1.0f);
    RAL::Clear(RAL::ClearColourBit);
    Font clock;
    ASSERT_TRUE(Load(clock,
                     {Param("font_size", "56"), Param("color", "#ffffffff"), Param("middle_color", "#ffe070ff"),
                      Param("bottom_color", "#ff8000ff"), Param("shadow", "#000000c0"), Param("shadow_offset", "4,4")},
                     fallbackDisplay));
    at(clock, 16.0f, 10.0f);
    clock.DrawText("3:07");
    const uint8_t hurry[4] = {255, 64, 64, 255};
    std::memcpy(clock.colour, hurry, 4);
    at(clock, 16.0f, 80.0f);
    clock.DrawText("HURRY!");
    Font small;
    ASSERT_TRUE(Load(small,
                     {Param("font_size", "22"), Param("color", "#ffffffff"), Param("shadow", "#000000ff"),
                      Param("shadow_offset", "2,2"), Param("tab_width", "60")},
                     fallbackDisplay));
    at(small, 16.0f, 160.0f);
    small.DrawText("S:3  K:12\tDRAW", 0.0f);
    at(small, 16.0f, 200.0f);
    small.DrawText("Größe Łódź ő");
    EXPECT_GT(grab(1), 2000);

    // 3: German and other texts outside ASCII, most of them new to the font.
    RAL::SetClearColour(0.95f, 0.95f, 0.9f, 1.0f);
    RAL::Clear(RAL::ClearColourBit);
    Font text;
    ASSERT_TRUE(Load(text, {Param("font_size", "17")}, DejaVu()));
    const uint8_t ink[4] = {20, 20, 60, 255};
    std::memcpy(text.colour, ink, 4);
    at(text, 8.0f, 8.0f);
    text.DrawText(
        "Größe, Füße, Bälle: ä ö ü ß\nÄ Ö Ü ẞ é è ê ñ ç\nŁódź, Kraków, Gdańsk\nőszi szél, Győr, Hű\n"
        "¡Señor! ¿Qué pasó?\nÆble, smørrebrød, Ångström\nЖук, Ελλάδα, €5",
        0.0f);
    EXPECT_GT(grab(2), 1000);

    // 4: word wrap at a width, tabs and a scaled font.
    RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    RAL::Clear(RAL::ClearColourBit);
    Font wrapped;
    ASSERT_TRUE(Load(wrapped, {Param("font_size", "16"), Param("tab_width", "60")}, fallbackSans));
    at(wrapped, 8.0f, 8.0f);
    const float height = wrapped.DrawText(
        "Lege Bomben, sprenge die Mauern und sammle Extras. Der letzte Überlebende gewinnt die Runde.", 240.0f);
    EXPECT_GT(height, 3 * wrapped.lineHeight);
    at(wrapped, 8.0f, 8.0f + height + 10.0f);
    wrapped.DrawText("Name\tSiege\tKills\nÖzil\t3\t12\nNúñez\t5\t9");
    Font big;
    ASSERT_TRUE(Load(big, {Param("font_size", "20"), Param("scale", "2")}, fallbackDisplay));
    at(big, 8.0f, 200.0f);
    big.DrawText("Å ß ő");
    EXPECT_GT(grab(3), 1000);

    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngRgba(sheet.data(), kSide, kSide, 6, png));
    const std::string path = std::string(DETONAUT_BINARY_DIR) + "/font_showcase.png";
    // Written atomically, so a reader never sees a half-written sheet.
    EXPECT_TRUE(WriteFileAtomic(path.c_str(), png.data(), png.size())) << path;
}

}  // namespace

namespace {

// An outlined text drawn the way layouts drew it before the outline layer
// (four copies moved diagonally in the outline colour, the text over them),
// or from the font's outline layer under the text.
void DrawOutlined(Font& font, const char* text, float x, float y, const float fill[4], const float outline[4],
                  bool fourCopies) {
    // Sets the font's blending once, so the outline pass and the fill draw blend the same way.
    font.ApplyBlend(false);
    if (fourCopies) {
        // Four copies moved 2 pixels diagonally, all in the outline colour; the fill is drawn over
        // them afterwards.
        const float offsets[4][2] = {{-2.0f, -2.0f}, {2.0f, -2.0f}, {-2.0f, 2.0f}, {2.0f, 2.0f}};
        font.SetDrawColour(outline);
        for (const auto& o : offsets) {
            font.penStart[0] = x + o[0];
            font.penStart[1] = y + o[1];
            font.DrawText(text);
        }
    } else {
        font.penStart[0] = x;
        font.penStart[1] = y;
        // The outline layer draws the whole 2-pixel outline in one call at the same pen position.
        font.DrawOutline(text, 2.0f, outline);
    }
    font.penStart[0] = x;
    font.penStart[1] = y;
    // The fill is drawn last, so it sits over the outline in both variants.
    font.SetDrawColour(fill);
    font.DrawText(text);
}

// A case name and the font options it loads with.
struct OutlineCase {
    const char* name;
    std::vector<ResourceParameter> options;
};

}  // namespace

TEST_F(FontTest, OutlineLayerDrawsTheOutlineAndFillOfTheFourCopiesInOnePass) {
    const OutlineCase cases[] = {
        {"coverage only", {Param("font_size", "40"), Param("mipmaps", "false")}},
        {"premultiplied with a drop shadow",
         {Param("font_size", "40"), Param("mipmaps", "false"), Param("premultiply", "true"),
          Param("shadow", "#000000C0"), Param("shadow_offset", "2,2")}},
        {"colour gradient",
         {Param("font_size", "40"), Param("mipmaps", "false"), Param("premultiply", "true"),
          Param("middle_color", "#FFE9A0FF"), Param("bottom_color", "#FFB040FF")}},
    };
    const float fill[4] = {0.2f, 1.0f, 0.2f, 1.0f};
    const float outline[4] = {1.0f, 0.1f, 0.1f, 1.0f};
    const char* text = "HOW";
    // Fill pixels are strongly green with little red; outline pixels are strongly red with little
    // green.
    auto isFill = [](uint32_t px) { return ((px >> 16) & 0xFF) > 150 && (px >> 24) < 110; };
    auto isOutline = [](uint32_t px) { return (px >> 24) > 150 && ((px >> 16) & 0xFF) < 60; };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Font font;
        ASSERT_TRUE(Load(font, c.options));
        // The layer is created once and returned again for the same width, and a layer has no
        // layer of its own.
        Font* layer = font.OutlineLayer(2.0f);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->OutlineShift(), 3);  // 2 nominal pixels at one and a half times the size
        EXPECT_EQ(font.OutlineLayer(2.0f), layer);
        EXPECT_EQ(layer->OutlineLayer(2.0f), nullptr);
        // The layer's glyphs are the font's, grown by the outline on every side.
        const Glyph_TextGL& plainH = font.AsciiGlyph('H');
        const Glyph_TextGL& outlinedH = layer->AsciiGlyph('H');
        // The layer's glyph grows by 2 nominal pixels on each side: left moves back 2, width grows
        // by 4, and the advance stays the same, so the layout matches the plain text.
        EXPECT_NEAR(outlinedH.left, plainH.left - 2.0f, 0.01f);
        EXPECT_NEAR(outlinedH.width, plainH.width + 4.0f, 0.01f);
        EXPECT_FLOAT_EQ(outlinedH.advance, plainH.advance);

        ClearBlack();
        font.ApplyBlend(false);
        font.SetDrawColour(fill);
        font.penStart[0] = 20.0f;
        font.penStart[1] = 40.0f;
        font.DrawText(text);
        const std::vector<uint32_t> plain = Screen();

        ClearBlack();
        DrawOutlined(font, text, 20.0f, 40.0f, fill, outline, true);
        const std::vector<uint32_t> copies = Screen();

        ClearBlack();
        DrawOutlined(font, text, 20.0f, 40.0f, fill, outline, false);
        const std::vector<uint32_t> layered = Screen();

        int fillPixels = 0, outlinePixels = 0, referenceFill = 0, referenceOutline = 0, lit = 0, different = 0;
        for (size_t i = 0; i < layered.size(); ++i) {
            fillPixels += isFill(layered[i]);
            outlinePixels += isOutline(layered[i]);
            referenceFill += isFill(copies[i]);
            referenceOutline += isOutline(copies[i]);
            if (Level(layered[i]) > 40 || Level(copies[i]) > 40) ++lit;
            int most = 0;
            // Shifts 8, 16 and 24 compare blue, green and red, leaving alpha out. A gap above 64
            // in any one channel marks the pixel as different.
            for (int shift = 8; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((layered[i] >> shift) & 0xFF) - int((copies[i] >> shift) & 0xFF)));
            different += most > 64;
        }
        // The fill keeps its colour and the outline is there, as much of each as the four copies gave.
        EXPECT_GT(fillPixels, 500);
        EXPECT_GT(outlinePixels, 500);
        // The fill count must match the four copies within 5 percent, the outline count within 10
        // percent, and fewer than 1 lit pixel in 50 may differ.
        EXPECT_NEAR(fillPixels, referenceFill, referenceFill / 20);
        EXPECT_NEAR(outlinePixels, referenceOutline, referenceOutline / 10);
        EXPECT_LT(different, lit / 50) << "of " << lit << " lit pixels";
        // The outline reaches two pixels further left than the text alone.
        const int plainLeft = FirstLitColumn(plain, 0, kWindowWidth, 0, kWindowHeight);
        const int layeredLeft = FirstLitColumn(layered, 0, kWindowWidth, 0, kWindowHeight);
        ASSERT_NE(plainLeft, -1);
        // The outline reaches 2 pixels further left than the plain text and lines up with the four
        // copies, within one pixel.
        EXPECT_NEAR(layeredLeft, plainLeft - 2, 1);
        EXPECT_NEAR(layeredLeft, FirstLitColumn(copies, 0, kWindowWidth, 0, kWindowHeight), 1);
    }
}
