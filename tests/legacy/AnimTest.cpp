// Animation sets: the colour split and crop of a picture, the animation file's
// elements, the finishing steps, time and drawing, and the timing-only load.
#include <gtest/gtest.h>
#include <memory>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "AnimTestSupport.h"
#include "game/legacy/Anim.h"
#include "game/legacy/AnimInstance.h"
#include "game/legacy/Animations.h"
#include "game/legacy/SpriteFolder.h"

using AnimTest::ResourceRoot;
using AnimTest::SetPixel;
using AnimTest::Solid;
using GAME::Anim;
using GAME::AnimLayers;
using GAME::RgbaImage;
using Orvel::Fixed;

namespace {

// The green counts as team colour, as the split test shows. The yellow is bright and stays in the
// base layer.
const uint8_t kGreen[3] = {10, 200, 10};
const uint8_t kYellow[3] = {200, 200, 0};

// An 8 x 8 transparent picture with the rectangle [x0, x1] x [y0, y1] in colour c.
RgbaImage Box(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t* c) {
    // Corners are inclusive, so Box(2, 3, 5, 6, c) colours a 4 x 4 block.
    RgbaImage img = Solid(8, 8, 0, 0, 0, 0);
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x) SetPixel(img, x, y, c[0], c[1], c[2]);
    return img;
}

const uint8_t* PixelOf(const GAME::AnimPicture* p, uint32_t x, uint32_t y) {
    // The cast to size_t comes before the multiply, so large pictures cannot overflow the offset
    // in 32 bits.
    return &p->pixels[(static_cast<size_t>(y) * p->width + x) * 4];
}

// Converts seconds to 16.16 fixed point with rounding: 0.05 s gives 3276.8, stored as 3277.
Fixed Seconds(double s) { return Fixed::FromRaw(static_cast<int32_t>(std::lround(s * 65536.0))); }

}  // namespace

TEST(AnimPicture, CropKeepsRowOneAndCutsEverythingElseOutside) {
    struct Case {
        const char* what;
        uint32_t x0, y0, x1, y1;  // opaque box in an 8 x 8 picture
        bool cropped;
        uint32_t cropX, cropY, width, height;
    };
    // A transparent row 0 alone does not trigger a crop, as the first case shows. Once any other
    // side is trimmed, the top is cut down to the first opaque row as well: in the last case, rows
    // 1 to 6 give cropY 1 and height 6.
    const Case cases[] = {
        {"opaque from row 1 down, full width", 0, 1, 7, 7, false, 0, 0, 8, 8},
        {"whole picture", 0, 0, 7, 7, false, 0, 0, 8, 8},
        {"opaque from row 2 down", 0, 2, 7, 7, true, 0, 2, 8, 6},
        {"inner box", 2, 3, 5, 6, true, 2, 3, 4, 4},
        {"right column empty", 0, 0, 6, 7, true, 0, 0, 7, 8},
        {"bottom row empty", 0, 1, 7, 6, true, 0, 1, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimLayers out;
        // The second argument turns on the team-colour split.
        Anim::SplitAndCrop(Box(c.x0, c.y0, c.x1, c.y1, kYellow), true, false, out);
        ASSERT_TRUE(out.base);
        EXPECT_EQ(out.cropped, c.cropped);
        EXPECT_EQ(out.cropX, c.cropX);
        EXPECT_EQ(out.cropY, c.cropY);
        EXPECT_EQ(out.base->width, c.width);
        EXPECT_EQ(out.base->height, c.height);
        // The full size stays 8 x 8. Together with cropX and cropY, it places the smaller stored
        // picture where it sat in the original.
        EXPECT_EQ(out.fullWidth, 8u);
        EXPECT_EQ(out.fullHeight, 8u);
    }
}

TEST(AnimPicture, PictureWithoutOpaquePixelsStaysWholeAndEmpty) {
    AnimLayers out;
    Anim::SplitAndCrop(Solid(8, 8, 255, 255, 255, 0), true, false, out);
    EXPECT_FALSE(out.cropped);
    ASSERT_TRUE(out.base);
    EXPECT_EQ(out.base->width, 8u);
    EXPECT_EQ(out.base->height, 8u);
    EXPECT_FALSE(out.colour);
    // Every byte must be zero, colour included, not just the alpha.
    for (uint8_t v : out.base->pixels) EXPECT_EQ(v, 0);  // alpha 0 becomes all zero
}

TEST(AnimPicture, TeamGreenGoesToTheColourLayerAsGrey) {
    RgbaImage img = Solid(16, 1, kYellow[0], kYellow[1], kYellow[2]);  // plenty of bright base pixels
    // The colour layer gets a grey level equal to the pixel's green channel, with the pixel's
    // alpha kept: here 200 and 200.
    SetPixel(img, 1, 0, kGreen[0], kGreen[1], kGreen[2], 200);
    // Other greens of the rule: red equal to blue, or blue tiny and red low.
    SetPixel(img, 2, 0, 66, 120, 16);
    SetPixel(img, 3, 0, 67, 120, 16);  // red too high: stays in the base layer
    AnimLayers out;
    Anim::SplitAndCrop(img, true, false, out);
    ASSERT_TRUE(out.base);
    ASSERT_TRUE(out.colour);
    const uint8_t grey[4] = {200, 200, 200, 200};
    EXPECT_EQ(0, std::memcmp(PixelOf(out.colour.Get(), 1, 0), grey, 4));
    EXPECT_EQ(PixelOf(out.colour.Get(), 2, 0)[0], 120);
    EXPECT_EQ(PixelOf(out.colour.Get(), 0, 0)[3], 0);  // yellow is not team colour
    EXPECT_EQ(PixelOf(out.colour.Get(), 3, 0)[3], 0);
    EXPECT_EQ(PixelOf(out.base.Get(), 1, 0)[3], 0);  // moved out of the base layer
    EXPECT_EQ(PixelOf(out.base.Get(), 0, 0)[0], 200);
    EXPECT_EQ(PixelOf(out.base.Get(), 3, 0)[0], 67);
}

TEST(AnimPicture, BaseLayerIsDroppedWhenOnlyTenBrightPixelsAccompanyTheColour) {
    struct Case {
        int bright;  // yellow pixels beside a green one
        bool split;
        bool base, colour;
    };
    // Ten bright pixels next to the colour are not enough to keep the base layer, but eleven are.
    // Without the split there is no colour layer, and the base layer is kept.
    const Case cases[] = {
        {0, true, false, true},
        {10, true, false, true},
        {11, true, true, true},
        {0, false, true, false},  // no split (die13): everything stays in the base layer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bright << " bright, split " << c.split);
        RgbaImage img = Solid(16, 2, 0, 0, 0, 0);
        SetPixel(img, 0, 1, kGreen[0], kGreen[1], kGreen[2]);
        // The dark pixel keeps an opaque pixel in the base layer. When the layer is dropped, that
        // shows dark pixels are not counted as bright.
        SetPixel(img, 15, 1, 5, 5, 5);  // dark: never bright
        for (int i = 0; i < c.bright; ++i) SetPixel(img, 1 + i, 1, kYellow[0], kYellow[1], kYellow[2]);
        AnimLayers out;
        Anim::SplitAndCrop(img, c.split, false, out);
        EXPECT_EQ(static_cast<bool>(out.base), c.base);
        EXPECT_EQ(static_cast<bool>(out.colour), c.colour);
    }
}

TEST(AnimPicture, HeaderSizeReadsPngAndRefusesOtherBytes) {
    std::vector<uint8_t> png;
    RgbaImage img = Solid(13, 7, 1, 2, 3);
    ASSERT_TRUE(GAME::EncodePng(img.pixels.data(), 13, 7, 1, png));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(Anim::HeaderSize(png.data(), png.size(), GAME::ImageKindPng, w, h));
    EXPECT_EQ(w, 13u);
    EXPECT_EQ(h, 7u);
    // A PNG's width sits in bytes 16 to 19 and its height in bytes 20 to 23. A 20-byte prefix
    // holds the width but not the height, so it is refused.
    EXPECT_FALSE(Anim::HeaderSize(png.data(), 20, GAME::ImageKindPng, w, h));
    EXPECT_FALSE(Anim::HeaderSize(png.data(), png.size(), GAME::ImageKindJpeg, w, h));
    const uint8_t text[] = "not a picture at all, just words here";
    EXPECT_FALSE(Anim::HeaderSize(text, sizeof text, GAME::ImageKindPng, w, h));
}

TEST(AnimPattern, OnlyOneUnsignedNumberIsAccepted) {
    struct Case {
        const char* pattern;
        uint32_t i;
        bool ok;
        const char* name;
    };
    // Only one unsigned number with an optional flag and width is accepted, and %% is a literal
    // percent sign. A three-digit width, other conversions, a second number or a trailing % are
    // all refused.
    const Case cases[] = {
        {"WALKS%02u.PNG", 7, true, "WALKS07.PNG"},
        {"PUNB%04u.PNG", 3, true, "PUNB0003.PNG"},
        {"X%u", 123, true, "X123"},
        {"X%3u", 5, true, "X  5"},
        {"X%-3u.", 5, true, "X5  ."},
        {"100%%_%u", 1, true, "100%_1"},
        {"X%s", 1, false, ""},
        {"X%n", 1, false, ""},
        {"X%u%u", 1, false, ""},
        {"X%123u", 1, false, ""},
        {"X%", 1, false, ""},
        {"PLAIN.PNG", 1, false, ""},  // no number: every try would name the same picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Orvel::StringDynA out;
        EXPECT_EQ(Anim::ExpandPattern(c.pattern, c.i, out), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out.CStr(), c.name);
        }
    }
}

TEST(AnimTime, FourFramesAtTwentyEndAfterAFifthOfASecondAndStay) {
    Anim a("walk", 0);
    ASSERT_TRUE(a.LoadText("<anim><frame/><frame/><frame/><frame/></anim>"));
    ASSERT_EQ(a.FrameCount(), 4u);
    // Ten steps of a fiftieth of a second (rounded up to whole 16.16 units).
    const Fixed step = Fixed::FromRaw(1311);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(a.Advance(step)) << "step " << i;
    EXPECT_EQ(a.time.Floor(), 3);
    // The tenth step would pass 4.0. The clip reports its end and holds its time at exactly 4
    // frames.
    EXPECT_FALSE(a.Advance(step));
    EXPECT_EQ(a.time, Fixed::FromInt(4));
    EXPECT_FALSE(a.Advance(step));
    EXPECT_EQ(a.time, Fixed::FromInt(4));
}

TEST(AnimTime, LoopingWrapsAndReportsOncePerPass) {
    Anim a("walk", 0);
    ASSERT_TRUE(a.LoadText("<anim><default_fps value=\"10\"/><loop/><frame/><frame/></anim>"));
    int ends = 0;
    // At 10 fps with two frames, each pass takes 0.2 s, so 40 steps of 0.05 s make ten passes.
    // Rounding of the 16.16 step may shift the count at the final boundary, which is why 9 or 10
    // ends are both accepted.
    for (int i = 0; i < 40; ++i) ends += !a.Advance(Seconds(0.05));  // 2 s: ten passes of 0.2 s
    EXPECT_GE(ends, 9);
    EXPECT_LE(ends, 10);
    // A looping clip wraps its time back below the frame count instead of holding it at the end.
    EXPECT_LT(a.time, Fixed::FromInt(2));
}

class AnimFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root.WritePicture("A.PNG", Box(0, 0, 7, 7, kYellow));
        RgbaImage mixed = Box(0, 0, 7, 7, kYellow);
        // Yellow with a green bottom row, so the split produces both a base and a colour layer.
        for (uint32_t x = 0; x < 8; ++x) SetPixel(mixed, x, 7, kGreen[0], kGreen[1], kGreen[2]);
        root.WritePicture("MIXED.PNG", mixed);
        root.WritePicture("SMALL.PNG", Box(2, 2, 5, 5, kYellow));
        root.WritePicture("GREEN.PNG", Box(0, 0, 7, 7, kGreen));
        // Numbers 0, 2 and 5 leave gaps that multi_frame must skip over.
        for (unsigned i : {0u, 2u, 5u}) root.WritePicture("SEQ" + std::to_string(i) + ".PNG", Box(0, 0, 7, 7, kYellow));
        root.WriteText("sprites/BROKEN.PNG", "this is not a picture");
    }
    ResourceRoot root;
};

TEST_F(AnimFiles, FileLoadsIntoTheLastFrameWithItsSizeAndCrop) {
    Anim a("x", 0);
    ASSERT_TRUE(
        a.LoadText("<anim><file value=\"A.PNG\"/><frame/><file value=\"SMALL.PNG\"/>"
                   "<frame/><file value=\"A.PNG\"/></anim>"));
    // The second file attaches to frame 0 and the last one to frame 1. The file given before any
    // frame is dropped.
    ASSERT_EQ(a.FrameCount(), 2u);  // the file before any frame went nowhere
    const GAME::AnimFrame* f0 = a.Frame(0);
    // SMALL is cropped to its 4 x 4 box at (2, 2) and keeps its full 8 x 8 size.
    EXPECT_FLOAT_EQ(f0->cropOffset[0], 2.0f);
    EXPECT_FLOAT_EQ(f0->cropOffset[1], 2.0f);
    EXPECT_FLOAT_EQ(f0->pictureSize[0], 8.0f);
    ASSERT_TRUE(f0->basePicture);
    EXPECT_EQ(f0->basePicture->width, 4u);
    // The next picture is not cropped: it starts at its own corner.
    EXPECT_FLOAT_EQ(a.Frame(1)->cropOffset[0], 0.0f);
    // Layer 0 holds the two base pictures. Neither picture has green, so the colour layer stays
    // empty.
    EXPECT_EQ(a.layers[0].Count(), 2u);
    EXPECT_EQ(a.layers[1].Count(), 0u);
}

TEST_F(AnimFiles, FramesWithoutFileRepeatThePictureOnlyWhenBothLayersHavePictures) {
    Anim both("x", 0);
    ASSERT_TRUE(both.LoadText("<anim><frame/><file value=\"MIXED.PNG\"/><frame/><frame/></anim>"));
    ASSERT_EQ(both.FrameCount(), 3u);
    // Frames 1 and 2 have no file of their own. Frame 2 reuses frame 0's pictures because MIXED
    // has both layers.
    EXPECT_EQ(both.Frame(2)->basePicture.Get(), both.Frame(0)->basePicture.Get());
    EXPECT_EQ(both.Frame(2)->colourPicture.Get(), both.Frame(0)->colourPicture.Get());

    Anim baseOnly("y", 0);
    ASSERT_TRUE(baseOnly.LoadText("<anim><frame/><file value=\"A.PNG\"/><frame/></anim>"));
    ASSERT_EQ(baseOnly.FrameCount(), 2u);
    // A.PNG has only a base layer, so the frame after it is left without a picture.
    EXPECT_FALSE(baseOnly.Frame(1)->HasPicture());
}

TEST_F(AnimFiles, RepeatAppendsTheListAndSharesThePictures) {
    Anim a("x", 0);
    ASSERT_TRUE(
        a.LoadText("<anim><repeat value=\"2\"/><frame/><file value=\"A.PNG\"/><frame/>"
                   "<file value=\"SMALL.PNG\"/><frame/><file value=\"MIXED.PNG\"/></anim>"));
    // Repeat 2 appends the three-frame list twice more, giving 9 frames. Frame i shares frame i %
    // 3's pictures.
    ASSERT_EQ(a.FrameCount(), 9u);
    for (uint32_t i = 3; i < 9; ++i) EXPECT_EQ(a.Frame(i)->basePicture.Get(), a.Frame(i % 3)->basePicture.Get());
    EXPECT_EQ(a.layers[0].Count(), 3u);  // copies add no pictures
}

TEST_F(AnimFiles, Die10RisesAndEveryDeathFadesItsLongerLastFrame) {
    const char* text = "<anim><offset_y value=\"5\"/><frame/><frame/><frame/><frame/><frame/></anim>";
    Anim ghost("die10", 0);
    ASSERT_TRUE(ghost.LoadText(text));
    // Frame 0 keeps the offset of 5. die10 then rises by 2 per frame, starting at -2.
    const float expected[5] = {5.0f, -2.0f, -4.0f, -6.0f, -8.0f};
    for (uint32_t j = 0; j < 5; ++j) EXPECT_FLOAT_EQ(ghost.Frame(j)->offset[1], expected[j]) << j;

    for (const char* name : {"die00", "die10", "die16", "diet"}) {
        SCOPED_TRACE(name);
        Anim d(name, 0);
        ASSERT_TRUE(d.LoadText(text));
        EXPECT_TRUE(d.flags & Anim::FlagFadeLast);
        // For every death, the last frame runs at 5 fps, a quarter of the usual 20, and the last
        // frame fades.
        EXPECT_EQ(d.Frame(3)->speed, Fixed::FromInt(20));
        EXPECT_EQ(d.Frame(4)->speed, Fixed::FromInt(5));
    }
    Anim walk("walk_up", 0);
    ASSERT_TRUE(walk.LoadText(text));
    EXPECT_FALSE(walk.flags & Anim::FlagFadeLast);
    EXPECT_EQ(walk.Frame(4)->speed, Fixed::FromInt(20));
    EXPECT_FLOAT_EQ(walk.Frame(4)->offset[1], 5.0f);
}

TEST_F(AnimFiles, TheFadingLastFrameGoesFromFullColourToTransparent) {
    Anim d("die03", 0);
    ASSERT_TRUE(d.LoadText("<anim><frame/><file value=\"MIXED.PNG\"/><frame/><file value=\"MIXED.PNG\"/></anim>"));
    GAME::AnimDrawList list;
    // Halfway through frame 0, before the last frame, so no fading yet.
    d.time = Fixed::FromRatio(1, 2);
    ASSERT_TRUE(d.PrepareDraw(0, 0, list));
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list.quads[0].colour[3], 1.0f);  // not the last frame yet
    // Half of the last frame: a quarter of the frame rate, so 0.1 s.
    d.time = Fixed::FromInt(1);
    // The last frame runs at 5 fps, so 0.1 s moves half a frame and leaves alpha at 0.5. The
    // colour quad's red is scaled the same way.
    EXPECT_TRUE(d.Advance(Fixed::FromRatio(1, 10)));
    ASSERT_TRUE(d.PrepareDraw(0, 0, list));
    EXPECT_NEAR(list.quads[0].colour[3], 0.5f, 0.01f);
    EXPECT_NEAR(list.quads[1].colour[0], 0.5f, 0.01f);
    // 0.11 s more passes the end. The clip reports its end and both quads are fully transparent.
    EXPECT_FALSE(d.Advance(Fixed::FromRatio(11, 100)));
    ASSERT_TRUE(d.PrepareDraw(0, 0, list));
    EXPECT_FLOAT_EQ(list.quads[0].colour[3], 0.0f);
    EXPECT_FLOAT_EQ(list.quads[1].colour[3], 0.0f);
}

TEST_F(AnimFiles, Die13KeepsItsColoursAndOtherSetsSplitThem) {
    const char* text = "<anim><frame/><file value=\"GREEN.PNG\"/></anim>";
    struct Case {
        const char* name;
        int mode;
        bool colour;
    };
    // GREEN is entirely team colour, so when it is split only the colour layer remains. die13 and
    // the mode-2 brick keep it as a base picture.
    const Case cases[] = {{"die13", 0, false}, {"die12", 0, true}, {"bomb", 0, true}, {"brick00", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Anim a(c.name, c.mode);
        ASSERT_TRUE(a.LoadText(text));
        ASSERT_EQ(a.FrameCount(), 1u);
        EXPECT_EQ(static_cast<bool>(a.Frame(0)->colourPicture), c.colour);
        EXPECT_EQ(static_cast<bool>(a.Frame(0)->basePicture), !c.colour);
    }
}

TEST_F(AnimFiles, ZoomGrowsSmoothlyBetweenFramesAndDrawingFollowsOffsetsAndCrop) {
    Anim a("x", 0);
    ASSERT_TRUE(
        a.LoadText("<anim><offset_x value=\"3\"/><offset_y value=\"-4\"/>"
                   "<frame/><file value=\"SMALL.PNG\"/><zoom value=\"1\"/>"
                   "<frame/><file value=\"SMALL.PNG\"/><zoom value=\"2\"/></anim>"));
    GAME::AnimDrawList list;
    ASSERT_TRUE(a.PrepareDraw(100, 50, list));
    ASSERT_EQ(list.count, 1);
    // top-left = position + offset - full size * scale + crop offset; size = stored size * scale * 2
    EXPECT_FLOAT_EQ(list.quads[0].x, 100 + 3 - 8 * 0.5f + 2);
    EXPECT_FLOAT_EQ(list.quads[0].y, 50 - 4 - 8 * 0.5f + 2);
    EXPECT_FLOAT_EQ(list.quads[0].width, 4.0f);
    a.time = Fixed::FromRatio(1, 2);
    ASSERT_TRUE(a.PrepareDraw(100, 50, list));
    // Halfway between frames the zoom is 1.5 and the scale 0.75, which gives a width of 6.
    EXPECT_FLOAT_EQ(list.quads[0].width, 4 * 0.75f * 2);
    a.time = Fixed::FromInt(1);
    ASSERT_TRUE(a.PrepareDraw(100, 50, list));
    EXPECT_FLOAT_EQ(list.quads[0].width, 8.0f);
}

TEST_F(AnimFiles, MultiFrameSkipsMissingNumbersAndTakesTheDefaults) {
    Anim a("x", 0);
    ASSERT_TRUE(
        a.LoadText("<anim><default_fps value=\"8\"/><offset_x value=\"-2.5\"/>"
                   "<multi_frame value=\"SEQ%u.PNG\"/><frame/><duration value=\"0.25\"/></anim>"));
    // SEQ0, SEQ2 and SEQ5 give three frames with the gaps skipped. The explicit frame makes four.
    ASSERT_EQ(a.FrameCount(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Frame(i)->speed, Fixed::FromInt(8));
        EXPECT_FLOAT_EQ(a.Frame(i)->offset[0], -2.5f);
        EXPECT_TRUE(a.Frame(i)->basePicture);
    }
    // A duration of 0.25 s becomes a speed of 4 fps.
    EXPECT_EQ(a.Frame(3)->speed, Fixed::FromInt(4));
}

TEST_F(AnimFiles, ValuesThatWouldStopOrReverseTheClockAreIgnored) {
    struct Case {
        const char* element;
        Fixed speed;
    };
    // A duration of zero, below zero, not a number or unreadable keeps the default of 20. A
    // duration of 0.5 s gives 2 fps, and a tiny one is capped at kMaxFps.
    const Case cases[] = {
        {"<duration value=\"0\"/>", Fixed::FromInt(20)},
        {"<duration value=\"-1\"/>", Fixed::FromInt(20)},
        {"<duration value=\"nan\"/>", Fixed::FromInt(20)},
        {"<duration value=\"words\"/>", Fixed::FromInt(20)},
        {"<duration value=\"0.5\"/>", Fixed::FromInt(2)},
        {"<duration value=\"0.000001\"/>", Fixed::FromInt(Anim::kMaxFps)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Anim a("x", 0);
        ASSERT_TRUE(a.LoadText((std::string("<anim><frame/>") + c.element + "</anim>").c_str()));
        EXPECT_EQ(a.Frame(0)->speed, c.speed);
    }
    Anim fps("x", 0);
    // A negative default_fps is ignored, and a huge one is capped at kMaxFps.
    ASSERT_TRUE(fps.LoadText("<anim><default_fps value=\"-5\"/><frame/><default_fps value=\"99999\"/><frame/></anim>"));
    EXPECT_EQ(fps.Frame(0)->speed, Fixed::FromInt(20));
    EXPECT_EQ(fps.Frame(1)->speed, Fixed::FromInt(Anim::kMaxFps));
}

TEST_F(AnimFiles, ReplaceColourIsStoredAndFlagged) {
    Anim a("x", 0);
    // The hex value is read as four bytes in the order written: red, green, blue, alpha.
    ASSERT_TRUE(a.LoadText("<anim><replace_color value=\"#10ff2080\"/></anim>"));
    const uint8_t expected[4] = {0x10, 0xff, 0x20, 0x80};
    EXPECT_EQ(0, std::memcmp(a.replaceColour, expected, 4));
    EXPECT_TRUE(a.flags & Anim::FlagReplaceColour);
}

TEST_F(AnimFiles, RefusedOrMissingFilesLeaveNoFrames) {
    struct Case {
        const char* what;
        const char* text;  // null: no file at all
    };
    const Case cases[] = {
        {"missing file", nullptr},
        {"other root", "<world><frame/><file value=\"A.PNG\"/></world>"},
        {"empty", ""},
        {"not xml", "frame frame frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case either writes subject.xml or removes it, so cases never see a file left by the
        // one before.
        if (c.text)
            root.WriteXml("subject", c.text);
        else
            std::remove((root.root + "xml/subject.xml").c_str());
        Anim a("subject", 0);
        EXPECT_FALSE(a.Load());
        EXPECT_EQ(a.FrameCount(), 0u);
        GAME::AnimDrawList list;
        // With no frames there is nothing to draw, so PrepareDraw returns false.
        EXPECT_FALSE(a.PrepareDraw(0, 0, list));
    }
    root.WriteXml("subject", "<anim><frame/><file value=\"A.PNG\"/></anim>");
    Anim ok("subject", 0);
    EXPECT_TRUE(ok.Load());
    EXPECT_EQ(ok.FrameCount(), 1u);
}

TEST_F(AnimFiles, PicturesThatDoNotLoadAreSkippedByMultiFrameAndKeptEmptyByFile) {
    Anim a("x", 0);
    ASSERT_TRUE(
        a.LoadText("<anim><frame/><file value=\"BROKEN.PNG\"/><frame/><file value=\"../A.PNG\"/>"
                   "<multi_frame value=\"BROKEN%u.PNG\"/></anim>"));
    // BROKEN.PNG and the ../ name leave their frames without pictures. multi_frame over BROKEN%u
    // adds no frames at all.
    ASSERT_EQ(a.FrameCount(), 2u);
    EXPECT_FALSE(a.Frame(0)->HasPicture());
    EXPECT_FALSE(a.Frame(1)->HasPicture());
}

TEST_F(AnimFiles, TimingOnlyLoadCountsTheSameFramesAtTheSameSpeeds) {
    root.WriteXml("subject",
                  "<anim><default_fps value=\"12\"/><loop/><multi_frame value=\"SEQ%u.PNG\"/><frame/>"
                  "<file value=\"BROKEN.PNG\"/><multi_frame value=\"BROKEN%u.PNG\"/>"
                  "<frame/><duration value=\"0.3\"/><repeat value=\"1\"/></anim>");
    for (const char* name : {"subject", "die10"}) {
        // die10 is written only on its own pass. Its death-specific frame changes must come out
        // the same in both loads.
        if (std::string(name) == "die10") root.WriteXml("die10", "<anim><multi_frame value=\"SEQ%u.PNG\"/></anim>");
        SCOPED_TRACE(name);
        Anim full(name, 0), timing(name, 0);
        // With timingOnly set, the same file must give the same frames, speeds and looping, but no
        // pictures.
        timing.timingOnly = true;
        ASSERT_TRUE(full.Load());
        ASSERT_TRUE(timing.Load());
        ASSERT_EQ(full.FrameCount(), timing.FrameCount());
        for (uint32_t i = 0; i < full.FrameCount(); ++i) EXPECT_EQ(full.Frame(i)->speed, timing.Frame(i)->speed);
        EXPECT_EQ(full.Loops(), timing.Loops());
        for (uint32_t i = 0; i < timing.FrameCount(); ++i) EXPECT_FALSE(timing.Frame(i)->HasPicture());
    }
}

TEST_F(AnimFiles, InstancesCarryTheirOwnTimeAndTint) {
    Anim a("x", 0);
    ASSERT_TRUE(a.LoadText("<anim><frame/><file value=\"MIXED.PNG\"/><frame/><file value=\"MIXED.PNG\"/></anim>"));
    GAME::AnimInstance one, two;
    one.anim = two.anim = &a;
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::memcpy(one.tint, colour, sizeof colour);
    one.baseColour[3] = 0.5f;
    // Two frames at 20 fps and a twentieth of a second is one frame, so the clip has not ended
    // yet.
    EXPECT_TRUE(one.Advance(Fixed::FromRatio(1, 20)));            // one frame at 20 fps
    EXPECT_EQ(one.time, Fixed::FromInt(1) - Fixed::FromRaw(16));  // 3276 raw seconds * 20
    // The second instance shares the same Anim but its time is untouched, so time belongs to each
    // instance.
    EXPECT_EQ(two.time, Fixed());
    GAME::AnimDrawList list;
    ASSERT_TRUE(one.PrepareDraw(Fixed::FromInt(2), Fixed::FromInt(1), 6.0f, list));
    ASSERT_EQ(list.count, 2);
    // The colour quad takes the tint's green (0.5), and its alpha is tint alpha 1 times base alpha
    // 0.5.
    EXPECT_FLOAT_EQ(list.quads[1].colour[1], 0.5f);
    EXPECT_FLOAT_EQ(list.quads[1].colour[3], 0.5f);  // tint times base colour
    // The base quad takes the base colour's alpha as well.
    EXPECT_FLOAT_EQ(list.quads[0].colour[3], 0.5f);
    // Cell (2, 1) is pixel (80, 36), plus z = 6; frame offset 0, 8 x 8 picture at zoom 1.
    EXPECT_FLOAT_EQ(list.quads[0].x, 80 - 4);
    EXPECT_FLOAT_EQ(list.quads[0].y, 36 + 6 - 4);

    const uint8_t red[4] = {255, 0, 51, 255};
    std::unique_ptr<GAME::AnimInstance[]> set = GAME::Animations::Instance().MakeInstances(red);
    EXPECT_FLOAT_EQ(set[0].tint[0], 1.0f);
    // Tint channels are the bytes divided by 255, so 51 gives 0.2.
    EXPECT_NEAR(set[50].tint[2], 0.2f, 1e-6f);
    EXPECT_EQ(set[36].anim, GAME::Animations::Instance().Get(36));
    // Animations is a single shared instance, so it is reset before other tests run.
    GAME::Animations::Reset();
}

TEST_F(AnimFiles, SpriteNamesResolveWithoutCaseAndUnsafeNamesAreRefused) {
    GAME::SpriteFolder& sprites = GAME::SpriteFolder::Instance();
    struct Case {
        const char* name;
        bool found;
        const char* file;  // the file found
    };
    // Lookup ignores case and returns the file's real name under sprites/. Names with a parent
    // step, a slash, a backslash, a control character, or no characters at all are refused.
    const Case cases[] = {
        {"A.PNG", true, "A.PNG"}, {"a.png", true, "A.PNG"}, {"Small.Png", true, "SMALL.PNG"},
        {"NONE.PNG", false, ""},  {"../A.PNG", false, ""},  {"sub/A.PNG", false, ""},
        {"..\\A.PNG", false, ""}, {"A.PNG\n", false, ""},   {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvel::StringDynA path;
        EXPECT_EQ(sprites.Find(c.name, path), c.found);
        if (c.found) {
            EXPECT_EQ(std::string(path.CStr()), root.root + "sprites/" + c.file);
        }
    }
    // A picture added after the folder was listed is found once the listing is refreshed.
    Orvel::StringDynA path;
    // The folder listing is kept between lookups, so a picture added afterwards stays unknown
    // until Refresh.
    EXPECT_FALSE(sprites.Find("late.png", path));
    root.WritePicture("LATE.PNG", Box(0, 0, 7, 7, kYellow));
    sprites.Refresh();
    EXPECT_TRUE(sprites.Find("late.png", path));
}
