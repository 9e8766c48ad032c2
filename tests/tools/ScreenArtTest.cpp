// The menu pictures of tools/make_screen_art: the same bytes every time, the
// sizes the layouts and res.xml count on, real content, and the plain middle
// strips that the layouts stretch (the highlight's three slices, the panel's nine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/legacy/Image.h"
#include "support/TestFiles.h"
#include "tools/make_screen_art/ScreenArt.h"

namespace {

using GAME::RgbaImage;

const uint8_t* At(const RgbaImage& img, uint32_t x, uint32_t y) { return &img.pixels[(size_t(y) * img.width + x) * 4]; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Expected {
    const char* file;
    int width, height;
    double minCovered;  // share of pixels with some alpha
};

class ScreenArtPictures : public ::testing::TestWithParam<Expected> {};

TEST_P(ScreenArtPictures, HaveTheirSizeAndContentAndComeOutTheSameTwice) {
    const Expected& e = GetParam();
    const ScreenArt::ArtPicture* art = nullptr;
    for (const ScreenArt::ArtPicture& a : ScreenArt::AllPictures())
        if (std::string(a.file) == e.file) art = &a;
    ASSERT_NE(art, nullptr) << e.file;
    const RgbaImage one = art->render(), two = art->render();
    ASSERT_EQ(int(one.width), e.width);
    ASSERT_EQ(int(one.height), e.height);
    ASSERT_EQ(one.pixels.size(), size_t(e.width) * e.height * 4);
    EXPECT_TRUE(one.pixels == two.pixels) << e.file << " differs between two runs";
    size_t covered = 0, opaque = 0;
    for (size_t i = 3; i < one.pixels.size(); i += 4) {
        covered += one.pixels[i] > 0;
        opaque += one.pixels[i] == 255;
    }
    const double share = double(covered) / (double(e.width) * e.height);
    EXPECT_GE(share, e.minCovered) << e.file;
    EXPECT_GT(opaque + covered / 4, 0u) << e.file;
}

INSTANTIATE_TEST_SUITE_P(
    Every, ScreenArtPictures,
    ::testing::Values(Expected{"logo.png", 1120, 360, 0.3}, Expected{"highlight.png", 192, 96, 0.5},
                      Expected{"panel.png", 96, 96, 0.8}, Expected{"arrow_left.png", 32, 48, 0.3},
                      Expected{"arrow_right.png", 32, 48, 0.3}, Expected{"sparkle.png", 64, 64, 0.2},
                      Expected{"victory0.png", 256, 256, 0.3}, Expected{"victory9.png", 256, 256, 0.3},
                      Expected{"team0.png", 256, 256, 0.3}, Expected{"team1.png", 256, 256, 0.3},
                      Expected{"drawtex.png", 256, 256, 0.2}, Expected{"backdrop.png", 704, 528, 1.0}),
    [](const ::testing::TestParamInfo<Expected>& info) {
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

TEST(ScreenArt, EveryPictureIsListedOnceWithItsSize) {
    const auto& all = ScreenArt::AllPictures();
    EXPECT_EQ(all.size(), 20u);  // logo, bar, panel, 2 arrows, star, 10 + 2 trophies, draw, backdrop
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_STRNE(all[i].file, all[j].file);
}

TEST(ScreenArt, StretchedMiddlesArePlain) {
    // The highlight is drawn as caps of its outer quarters and a middle half
    // stretched to any width: every column of the middle must be the same.
    const RgbaImage bar = ScreenArt::RenderHighlight();
    for (uint32_t y = 0; y < bar.height; ++y)
        for (uint32_t x = 48; x < 144; ++x)
            ASSERT_EQ(0, std::memcmp(At(bar, x, y), At(bar, 48, y), 4)) << "highlight column " << x << " row " << y;
    // The panel: nine slices of 32 pixels; the middle row and column stretch.
    const RgbaImage panel = ScreenArt::RenderPanel();
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 32; x < 64; ++x)
            ASSERT_EQ(0, std::memcmp(At(panel, x, y), At(panel, 32, y), 4)) << x << "," << y;
    for (uint32_t y = 32; y < 64; ++y)
        for (uint32_t x = 0; x < 96; ++x)
            ASSERT_EQ(0, std::memcmp(At(panel, x, y), At(panel, x, 32), 4)) << x << "," << y;
}

TEST(ScreenArt, VictoryPicturesWearTheSlotColour) {
    // Slot 2 is red, slot 3 blue, slot 4 green: the cup's body (left of the
    // centre, below the star) shows that colour.
    struct Case {
        int slot, strong;  // the channel that must dominate
    } cases[] = {{2, 0}, {3, 2}, {4, 1}};
    for (const Case& c : cases) {
        const RgbaImage img = ScreenArt::RenderVictory(c.slot);
        const uint8_t* p = At(img, 128, 148);
        ASSERT_EQ(p[3], 255) << "slot " << c.slot;
        for (int k = 0; k < 3; ++k) {
            if (k == c.strong) continue;
            EXPECT_GT(int(p[c.strong]), int(p[k]) + 60) << "slot " << c.slot << " channel " << k;
        }
    }
    EXPECT_FALSE(ScreenArt::RenderVictory(0).pixels == ScreenArt::RenderVictory(1).pixels);
    EXPECT_FALSE(ScreenArt::RenderTeamVictory(0).pixels == ScreenArt::RenderTeamVictory(1).pixels);
}

TEST(ScreenArt, WritesDecodablePngFilesWithTheSameBytesEachTime) {
    const fixtures::TempFolder folder("art");
    ASSERT_FALSE(folder.path.empty());
    const std::string a = folder / "a", b = folder / "b/menu";
    std::string error;
    ASSERT_TRUE(ScreenArt::WriteAll(a, error)) << error;
    ASSERT_TRUE(ScreenArt::WriteAll(b, error)) << error;
    for (const ScreenArt::ArtPicture& art : ScreenArt::AllPictures()) {
        const std::vector<uint8_t> one = ReadBytes(a + "/" + art.file), two = ReadBytes(b + "/" + art.file);
        ASSERT_FALSE(one.empty()) << art.file;
        EXPECT_TRUE(one == two) << art.file << " differs between two runs";
        RgbaImage decoded;
        ASSERT_TRUE(GAME::DecodePng(one.data(), one.size(), decoded)) << art.file;
        EXPECT_EQ(int(decoded.width), art.width);
        EXPECT_EQ(int(decoded.height), art.height);
    }
    // A folder that cannot be made is a failure with a message, not a crash.
    std::ofstream(folder / "file") << "x";
    error.clear();
    EXPECT_FALSE(ScreenArt::WriteAll(folder / "file/menu", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
