// The arena as it is drawn, checked pixel by pixel on the free data set:
// blocks and bricks where the round's grid has them, each player's colour
// layer in its slot colour (and in the team colour), and the arc of a
// thrown bomb.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GLTestContext.h"
#include "engine/core/DisplayFacts.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/render/Font.h"
#include "engine/render/RAL.h"
#include "engine/render/RenderResources.h"
#include "game/legacy/Anim.h"
#include "game/legacy/Animations.h"
#include "game/legacy/Image.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/Bomb.h"
#include "game/match/Match.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "game/view/MatchView.h"
#include "game/view/SpriteDraw.h"
#include "support/TestAssets.h"
#include "support/TestFiles.h"

namespace {

using rendertest::Rgba;

// A resource folder of this process with the program's own XML files and the
// free data set's converted sprites (read through a link), made on first use.
// ctest runs each test in a process of its own: what takes seconds to make,
// the sprites, is made once per build (tests/support/TestAssets.h); the
// folder itself takes a few milliseconds.
class FreeResources {
public:
    static FreeResources& Get() {
        static FreeResources r;
        return r;
    }
    bool Ok() const { return ok; }
    const std::string& Error() const { return error; }
    ~FreeResources() { fixtures::RemoveFolder(dir); }

    std::string dir;

private:
    FreeResources() {
        if (testassets::ConvertedSprites().empty() || testassets::FreeDataFolder().empty()) {
            error = "no free data set or converted sprites";
            return;
        }
        dir = fixtures::MakeTempFolder("matchview");
        if (dir.empty()) {
            error = "no temporary folder";
            return;
        }
        ok = testassets::TreeResources(dir, testassets::Sprites::Linked, {}, error);
    }
    bool ok = false;
    std::string error;
};

class MatchViewTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        FreeResources& r = FreeResources::Get();
        ASSERT_TRUE(r.Ok()) << r.Error();
        Orvel::PathBuilder::SetResourceFolderOverride(r.dir.c_str());
        Orvel::PathBuilder::SetDataFolderOverride(testassets::FreeDataFolder().c_str());
        GAME::RegisterImageDecoders();
        GAME::SpriteFolder::Instance().Refresh();
    }
    // The colour of a sprite picture's pixel (straight RGBA, as in the file).
    static uint32_t SpritePixel(const char* name, uint32_t x, uint32_t y) {
        std::vector<uint8_t> bytes;
        GAME::RgbaImage image;
        if (!GAME::SpriteFolder::Instance().Read(name, bytes) ||
            !GAME::DecodeImage(bytes.data(), bytes.size(), GAME::ImageKindPng, image) || x >= image.width ||
            y >= image.height)
            return 0;
        const uint8_t* p = &image.pixels[(y * image.width + x) * 4];
        return Rgba(p[0], p[1], p[2], p[3]);
    }
    // Starts drawing with one screen pixel per view pixel, the view moved so
    // that view point (x, y) of the shifted arena lies at window point (wx, wy).
    static void BeginAt(float x, float y, float wx, float wy) {
        Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
        Orvel::RAL::SetPixelProjection(rendertest::kWindowWidth, rendertest::kWindowHeight);
        GAME::BeginSprites();
        Orvel::RAL::SetMatrixMode(Orvel::RAL::MatrixModelView);
        Orvel::RAL::Translate(wx - x, wy - y);
    }
    static void End() {
        GAME::EndSprites();
        Orvel::RAL::LoadIdentity();
    }
};

TEST_F(MatchViewTest, BlocksAndBricksLieWhereTheRoundHasThem) {
    GAME::Schemes schemes;
    ASSERT_TRUE(schemes.BuildFrom(Orvel::PathBuilder::Instance().BuildData("SCHEMES/").CStr()));
    GAME::Players players;
    GAME::MatchRules rules;
    for (int i = 0; i < GAME::MatchRules::kPlayers; ++i)
        rules.playerModes[i] = static_cast<int32_t>(GAME::PlayerMode::Computer);
    Orvel::RandomGenerator rng(7);
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::AnimTiming::MakeDefaults(timing);
    GAME::AnimatedWorldSource worlds;
    GAME::Match match(players, rng, sfx, timing, worlds);
    ASSERT_TRUE(match.Begin(rules, schemes.Get(0)));
    ASSERT_TRUE(match.StartRound());
    const GAME::Playfield& field = *match.Arena();

    GAME::MatchView view;
    ASSERT_TRUE(view.LoadWorld(0));
    // The world's pictures are 40 x 36, drawn one to one: a cell's middle
    // pixel is the picture's middle pixel.
    const uint32_t solid = SpritePixel("SOLID00.PNG", 20, 18), brick = SpritePixel("BRICK00.PNG", 20, 18);
    ASSERT_NE(solid, brick);
    int solids = 0, bricks = 0, free = 0;
    // The played area is 600 x 396 pixels; six windows of 256 x 256 cover it.
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            const float left = 80.0f + tx * 240.0f, top = 72.0f + ty * 216.0f;
            BeginAt(left, top, 0.0f, 0.0f);
            view.DrawBlocks(field);
            End();
            for (int y = GAME::kBorder; y < GAME::kBorder + GAME::kSchemeHeight; ++y)
                for (int x = GAME::kBorder; x < GAME::kBorder + GAME::kSchemeWidth; ++x) {
                    const float cx = x * 40.0f + 20.0f - left, cy = y * 36.0f + 18.0f - top;
                    if (cx < 0 || cy < 0 || cx >= 240 || cy >= 216) continue;  // another window's cell
                    const uint32_t px = gl->PixelAtTop(static_cast<int>(cx), static_cast<int>(cy));
                    const GAME::FieldKind kind = field.Cell(x, y).kind;
                    SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
                    if (kind == GAME::FieldKind::Solid) {
                        EXPECT_EQ(px, solid);
                        ++solids;
                    } else if (kind == GAME::FieldKind::Brick) {
                        EXPECT_EQ(px, brick);
                        ++bricks;
                    } else {
                        EXPECT_EQ(px, Rgba(0, 0, 0, 255));
                        ++free;
                    }
                }
        }
    EXPECT_EQ(solids + bricks + free, GAME::kSchemeWidth * GAME::kSchemeHeight);
    EXPECT_GT(solids, 0);
    EXPECT_GT(bricks, 0);
}

// A pixel of the walking player's colour layer alone, in the middle of others
// like it (so filtering takes nothing from its neighbours), and the window
// pixel it lands on when the player stands in the middle of cell (4, 4) and
// the view is placed with BeginAt(px, py, wx, wy).
struct LonePixel {
    float grey = 0.0f;  // its grey level in the colour layer
    int sx = -1, sy = -1;
    static constexpr float px = 4.5f * 40.0f, py = 4.5f * 36.0f, wx = 128.0f, wy = 128.0f;
};

bool FindLoneColourPixel(LonePixel& out) {
    GAME::Anim* walk = GAME::Animations::Instance().Get(GAME::AnimWalkDown);
    if (!walk || walk->FrameCount() == 0) return false;
    const GAME::AnimFrame* frame = walk->Frame(0);
    if (!frame->colourPicture || !frame->basePicture) return false;
    const GAME::AnimPicture& colour = *frame->colourPicture;
    const GAME::AnimPicture& base = *frame->basePicture;
    if (colour.width != base.width) return false;
    int mx = -1, my = -1;
    for (uint32_t y = 1; y + 1 < colour.height && mx < 0; ++y)
        for (uint32_t x = 1; x + 1 < colour.width && mx < 0; ++x) {
            bool alone = true;
            for (int dy = -1; dy <= 1 && alone; ++dy)
                for (int dx = -1; dx <= 1 && alone; ++dx) {
                    const size_t i = ((y + dy) * colour.width + (x + dx)) * 4;
                    alone = colour.pixels[i + 3] == 255 && base.pixels[i + 3] == 0 &&
                            colour.pixels[i] == colour.pixels[(y * colour.width + x) * 4];
                }
            if (alone) {
                mx = static_cast<int>(x);
                my = static_cast<int>(y);
            }
        }
    if (mx < 0) return false;
    out.grey = colour.pixels[(my * colour.width + mx) * 4] / 255.0f;
    const float left =
        LonePixel::px + frame->offset[0] - frame->pictureSize[0] * frame->scale[0] + frame->cropOffset[0];
    const float top = LonePixel::py + frame->offset[1] - frame->pictureSize[1] * frame->scale[1] + frame->cropOffset[1];
    out.sx = static_cast<int>(LonePixel::wx + left - LonePixel::px) + mx;
    out.sy = static_cast<int>(LonePixel::wy + top - LonePixel::py) + my;
    return true;
}

void StandInCellFour(GAME::Player& p) {
    p.mode = static_cast<int32_t>(GAME::PlayerMode::Computer);
    p.position.cellX = p.position.cellY = 4;
    p.position.x = Orvel::Fixed::FromRaw(4 * 65536 + 32768);
    p.position.y = p.position.x;
    p.animIndex = GAME::AnimWalkDown;
}

TEST_F(MatchViewTest, EachPlayerWearsItsSlotColourAndTeamsTheirTeamColour) {
    GAME::MatchView view;
    ASSERT_TRUE(view.PrepareAnimations());
    LonePixel lone;
    ASSERT_TRUE(FindLoneColourPixel(lone)) << "no pixel of the colour layer alone";
    for (int team = 0; team < 2; ++team)
        for (int slot = 0; slot < GAME::Players::kCount; ++slot) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << (team ? " in team colours" : ""));
            GAME::Players players;
            players.teamColours = team == 1;
            GAME::Player& p = players[slot];
            StandInCellFour(p);
            BeginAt(lone.px, lone.py, lone.wx, lone.wy);
            view.DrawPlayers(players);
            End();
            float expected[4];
            if (team)
                GAME::MatchView::TeamColour(p.Team(), expected);
            else
                GAME::MatchView::SlotColour(slot, expected);
            const uint32_t got = gl->PixelAtTop(lone.sx, lone.sy);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(static_cast<int>((got >> (24 - 8 * k)) & 0xFF), expected[k] * lone.grey * 255.0f, 2.0)
                    << "channel " << k;
        }
}

TEST_F(MatchViewTest, AFadingPlayerLetsTheGroundShowThrough) {
    // Over a white ground a fading player must turn pale, not dark: colour and
    // coverage fade together.
    GAME::MatchView view;
    ASSERT_TRUE(view.PrepareAnimations());
    LonePixel lone;
    ASSERT_TRUE(FindLoneColourPixel(lone)) << "no pixel of the colour layer alone";
    float slot[4];
    GAME::MatchView::SlotColour(2, slot);
    for (float alpha : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha);
        GAME::Players players;
        GAME::Player& p = players[2];
        StandInCellFour(p);
        p.alpha = Orvel::Fixed::FromRaw(static_cast<int32_t>(alpha * 65536.0f));
        BeginAt(lone.px, lone.py, lone.wx, lone.wy);
        Orvel::RAL::SetClearColour(1.0f, 1.0f, 1.0f, 1.0f);
        Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
        view.DrawPlayers(players);
        End();
        const uint32_t got = gl->PixelAtTop(lone.sx, lone.sy);
        for (int k = 0; k < 3; ++k) {
            const float expected = slot[k] * lone.grey * alpha + (1.0f - alpha);
            EXPECT_NEAR(static_cast<int>((got >> (24 - 8 * k)) & 0xFF), expected * 255.0f, 3.0) << "channel " << k;
        }
    }
}

TEST_F(MatchViewTest, ClockAndHurrySitInsideTheClockBox) {
    // The program's own fonts and declarations, as the game reads them.
    Orvel::PathBuilder::SetResourceFolderOverride(DETONAUT_BINARY_DIR "/res/");
    Orvel::RegisterRenderResourceKinds();
    Orvel::Resources::Destroy();
    Orvel::DisplayFacts::Instance().surfaceWidth = 640;
    Orvel::DisplayFacts::Instance().surfaceHeight = 480;
    ASSERT_TRUE(Orvel::Resources::Instance().LoadDefinitions());
    Orvel::Font* font = Orvel::Resources::Instance().GetByName<Orvel::Font>("font1");
    ASSERT_NE(font, nullptr) << "font1 of res.xml";
    // The box of the free backgrounds: x 500..631, y 8..35, its rim included.
    const int boxLeft = 501, boxTop = 9, boxRight = 630, boxBottom = 34;
    const float red[4] = {1.0f, 0.25f, 0.25f, 1.0f}, white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const struct {
        const char* text;
        const float* colour;
    } cases[] = {{"HURRY", red}, {"10:00", white}, {"0:59", white}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
        Orvel::RAL::SetPixelProjection(rendertest::kWindowWidth, rendertest::kWindowHeight);
        Orvel::RAL::SetMatrixMode(Orvel::RAL::MatrixModelView);
        Orvel::RAL::LoadIdentity();
        Orvel::RAL::Translate(-480.0f, 0.0f);  // view x 480 at window x 0
        GAME::MatchView::DrawTextAt(font, c.text, 520.0f, 17.0f, c.colour);
        Orvel::RAL::LoadIdentity();
        int lit = 0, outside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint32_t p = gl->PixelAtTop(x, y);
                if (((p >> 24) & 0xFF) < 40 && ((p >> 16) & 0xFF) < 40 && ((p >> 8) & 0xFF) < 40) continue;
                ++lit;
                const int vx = x + 480;
                if (vx < boxLeft || vx > boxRight || y < boxTop || y > boxBottom) ++outside;
            }
        EXPECT_GT(lit, 40);
        EXPECT_EQ(outside, 0);
    }
    Orvel::Resources::Destroy();
    Orvel::DisplayFacts::Instance().Reset();
}

TEST(MatchViewPlacement, ThrownBombsFlyInAnArcAboveTheirShadow) {
    struct Case {
        int32_t motionX, motionY;
        float progress, height;
        float spriteX, spriteY, shadowX, shadowY, shadowScale;
    };
    const float r = 3.0f * std::sin(3.14159265f / 4.0f);  // half-way: sin(c / 2) with c = pi / 2
    const Case cases[] = {
        // Thrown right, half-way: moved on, and lifted by half the flight height.
        {3, 0, 0.5f, 3.0f, 5.5f + r, 4.0f, 5.5f + r, 5.5f, 1.0f},
        // Thrown left at the start: still in place, the shadow not yet grown.
        {-3, 0, 0.0f, 3.0f, 5.5f, 5.5f, 5.5f, 5.5f, 0.0f},
        // Thrown up, half-way: sprite and shadow travel together, nothing lifts.
        {0, -3, 0.5f, 3.0f, 5.5f, 5.5f - r, 5.5f, 5.5f - r, 1.0f},
        // A bounce of one cell, nearly done: the shadow shrinks again.
        {1, 0, 0.75f, 1.0f, 5.5f + std::sin(0.375f * 3.14159265f), 5.5f - 0.5f * std::sin(0.75f * 3.14159265f),
         5.5f + std::sin(0.375f * 3.14159265f), 5.5f, std::sin(0.75f * 3.14159265f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.motionX << "," << c.motionY << " at " << c.progress);
        GAME::Bomb bomb;
        bomb.kind = GAME::KindFlyingBomb;
        bomb.position.cellX = bomb.position.cellY = 5;
        bomb.position.x = bomb.position.y = Orvel::Fixed::FromRaw(5 * 65536 + 32768);
        bomb.motionX = c.motionX;
        bomb.motionY = c.motionY;
        bomb.flightProgress = Orvel::Fixed::FromRaw(static_cast<int32_t>(c.progress * 65536.0f));
        bomb.flightHeight = Orvel::Fixed::FromRaw(static_cast<int32_t>(c.height * 65536.0f));
        const GAME::MatchView::BombPlacement p = GAME::MatchView::PlaceBomb(bomb);
        EXPECT_NEAR(p.spriteX, c.spriteX, 1e-3);
        EXPECT_NEAR(p.spriteY, c.spriteY, 1e-3);
        EXPECT_NEAR(p.shadowX, c.shadowX, 1e-3);
        EXPECT_NEAR(p.shadowY, c.shadowY, 1e-3);
        EXPECT_NEAR(p.shadowScale, c.shadowScale, 1e-3);
    }
    // A bomb on the ground is drawn where it lies, with no grown shadow.
    GAME::Bomb ground;
    ground.kind = GAME::KindBomb;
    ground.position.x = Orvel::Fixed::FromInt(3);
    ground.position.y = Orvel::Fixed::FromInt(2);
    ground.motionX = 1;
    const GAME::MatchView::BombPlacement g = GAME::MatchView::PlaceBomb(ground);
    EXPECT_FLOAT_EQ(g.spriteX, 3.0f);
    EXPECT_FLOAT_EQ(g.spriteY, 2.0f);
    EXPECT_FLOAT_EQ(g.shadowScale, 0.0f);
}

}  // namespace
