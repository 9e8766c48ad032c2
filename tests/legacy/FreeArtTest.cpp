// The free player art through the game's own loading: every player frame is
// split into its base and player-colour layers as a match shows it, and the
// base layer must not keep any of the green team colour (it would show as a
// green seam on every player whose colour is not green).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "game/legacy/Anim.h"
#include "game/legacy/Animations.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/AnimTiming.h"
#include "tools/make_free_data/FreeData.h"

using AnimTest::ResourceRoot;
using GAME::Animations;

namespace {

// Greenish: green clearly above both red and blue (by 24 of 255 or more), a
// saturation (max - min) / max of at least 1/4, and a hue between 75 and 165
// degrees (|b - r| at most 3/4 of max - min). Dark outlines, greys, skin,
// yellows and sky blues are not; the team green and its darker shades are.
bool Greenish(int r, int g, int b) {
    const int high = std::max(r, b), low = std::min(r, b);
    if (g < high + 24) return false;
    const int chroma = g - low;
    return chroma * 4 >= g && std::abs(b - r) * 4 <= chroma * 3;
}

size_t GreenishPixels(const GAME::AnimPicture& p) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < p.pixels.size(); i += 4)
        if (p.pixels[i + 3] != 0 && Greenish(p.pixels[i], p.pixels[i + 1], p.pixels[i + 2])) ++n;
    return n;
}

bool IsPlayerSprite(const std::string& name) {
    for (const char* prefix : {"WALK", "WB", "KICK", "PUN", "TRAP", "DIE"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(GreenishColour, TellsTheTeamGreenFromTheFiguresOtherColours) {
    const struct {
        int r, g, b;
        bool greenish;
    } cases[] = {
        {40, 205, 40, true},     // the team colour
        {24, 150, 24, true},     // its dark shade
        {21, 77, 27, true},      // the old seam: outline and team green averaged
        {90, 140, 60, true},     // olive green
        {60, 180, 150, true},    // sea green
        {16, 16, 24, false},     // the dark rim
        {8, 24, 10, false},      // nearly black
        {255, 210, 60, false},   // the buckle
        {255, 212, 172, false},  // skin
        {150, 205, 250, false},  // frozen
        {200, 255, 200, false},  // pale highlight
        {255, 255, 120, false},  // lightning
        {40, 200, 210, false},   // cyan
    };
    for (const auto& c : cases) EXPECT_EQ(Greenish(c.r, c.g, c.b), c.greenish) << c.r << "," << c.g << "," << c.b;
}

class FreePlayerArt : public AnimTest::ConvertedFreeSet {};

TEST_F(FreePlayerArt, NoBaseLayerOfAnyPlayerFrameKeepsGreen) {
    ASSERT_TRUE(Animations::Instance().Load(-1));
    size_t frames = 0, withColour = 0;
    std::vector<std::string> seams;
    for (int i = 0; i < Animations::kCount; ++i) {
        if (i >= GAME::AnimBomb && i <= GAME::AnimExpRightEnd) continue;  // bombs and flames
        const GAME::Anim* a = Animations::Instance().Get(i);
        ASSERT_GT(a->FrameCount(), 0u) << Animations::Name(i);
        for (uint32_t f = 0; f < a->FrameCount(); ++f) {
            const GAME::AnimFrame* frame = a->Frame(f);
            ++frames;
            if (frame->colourPicture) ++withColour;
            if (!frame->basePicture) continue;
            const size_t n = GreenishPixels(*frame->basePicture);
            if (n)
                seams.push_back(std::string(Animations::Name(i)) + " frame " + std::to_string(f) + ": " +
                                std::to_string(n));
        }
    }
    // Every player picture of the set was looked at, and most wear the team colour.
    size_t sprites = 0;
    for (const std::string& name : FreeData::ListFiles(root->root + "sprites")) sprites += IsPlayerSprite(name);
    EXPECT_EQ(frames, sprites);
    EXPECT_GT(withColour, frames * 3 / 4);
    std::string list;
    for (size_t k = 0; k < seams.size() && k < 12; ++k) list += "\n  " + seams[k];
    EXPECT_TRUE(seams.empty()) << seams.size() << " of " << frames << " frames keep greenish base pixels:" << list;
}

}  // namespace
