// The program's own res/xml files on the free data set: every animation file
// names pictures the generator makes, the timing is sensible and the same with
// or without pictures, the worlds name pictures that exist, and sounds.xml
// gives every slot a sound that exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "game/legacy/Anim.h"
#include "game/legacy/Animations.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/FieldTypes.h"
#include "game/match/SfxManager.h"
#include "game/match/WorldFile.h"
#include "game/match/XML.h"
#include "tools/make_free_data/FreeData.h"
#include "tools/make_free_data/Sounds.h"

using AnimTest::ResourceRoot;
using GAME::Animations;
using Orvel::Fixed;

namespace {

// Seconds until a clip reports its end, advancing in steps of 1/120 s; -1 when
// it has not ended after 10 s.
double Lasts(const GAME::AnimClip& clip) {
    // Fixed starts at zero. Advance moves it along by each step.
    Fixed time;
    const Fixed step = Fixed::FromRatio(1, 120);
    for (int i = 1; i <= 1200; ++i)
        if (!clip.Advance(time, step)) return i / 120.0;
    return -1.0;
}

// Collects every non-empty value from an XML file whose root is sounds. OnRoot returns false for
// any other root.
class ValueCollector : public GAME::XMLInterface {
public:
    bool OnRoot(Orvel::NameId id) override { return id == Orvel::HashName("sounds"); }
    bool OnValue(Orvel::NameId, const Orvel::StringDynA& value) override {
        if (!value.IsEmpty()) values.push_back(value.CStr());
        return true;
    }
    std::vector<std::string> values;
};

}  // namespace

class ProgramXml : public AnimTest::ConvertedFreeSet {};

TEST_F(ProgramXml, EveryAnimationSetLoadsTheFramesTheGeneratorMakes) {
    // Load(-1) is followed by Get on every index from 0 to 50, so it must fill every set.
    ASSERT_TRUE(Animations::Instance().Load(-1));
    struct Group {
        int first, last;
        uint32_t frames;
        bool loop;
        int colour;  // 1 some frame has a team-colour layer, 0 none has, -1 either
    };
    // Each group covers indexes first to last with the same frame count and looping. A colour of
    // -1 means the team-colour layer is not checked.
    const Group groups[] = {
        {0, 12, 8, false, -1}, {13, 13, 8, false, 0}, {14, 16, 8, false, -1}, {17, 24, 8, true, 1},
        {25, 32, 6, false, 1}, {33, 35, 8, true, 0},  {36, 44, 5, false, 0},  {45, 50, 6, true, 1},
    };
    for (const Group& g : groups) {
        for (int i = g.first; i <= g.last; ++i) {
            SCOPED_TRACE(Animations::Name(i));
            const GAME::Anim* a = Animations::Instance().Get(i);
            // ASSERT here so the frame loop below never walks past a shorter list than expected.
            ASSERT_EQ(a->FrameCount(), g.frames);
            EXPECT_EQ(a->Loops(), g.loop);
            bool anyColour = false;
            for (uint32_t f = 0; f < a->FrameCount(); ++f) {
                EXPECT_TRUE(a->Frame(f)->HasPicture()) << "frame " << f;
                anyColour = anyColour || a->Frame(f)->colourPicture;
            }
            // Players wear the team colour; die13, bombs and flames keep their own.
            if (g.colour >= 0) {
                EXPECT_EQ(anyColour, g.colour == 1);
            }
        }
    }
    // A second load request reads nothing again.
    EXPECT_TRUE(Animations::Instance().Load(17));
    EXPECT_EQ(Animations::Instance().Get(17)->FrameCount(), 8u);
}

TEST_F(ProgramXml, TimingWithoutPicturesEqualsTheFullLoad) {
    // Both timings start from the same defaults. Any difference can then only come from the load
    // without pictures (LoadTiming) versus the load with them (FillTiming).
    GAME::AnimTiming headless, full;
    GAME::AnimTiming::MakeDefaults(headless);
    GAME::AnimTiming::MakeDefaults(full);
    ASSERT_TRUE(Animations::LoadTiming(headless));
    ASSERT_TRUE(Animations::Instance().Load(-1));
    Animations::Instance().FillTiming(full);
    for (int i = 0; i < Animations::kCount; ++i) {
        SCOPED_TRACE(Animations::Name(i));
        const GAME::AnimClip& a = headless.player[i];
        const GAME::AnimClip& b = full.player[i];
        ASSERT_EQ(a.frameCount, b.frameCount);
        EXPECT_EQ(a.loop, b.loop);
        // Compares the speed of every frame, not just the totals, so a frame with a wrong speed
        // cannot be hidden by one that makes up for it.
        for (int f = 0; f < a.frameCount; ++f) EXPECT_EQ(a.SpeedOf(f), b.SpeedOf(f)) << "frame " << f;
    }
}

TEST_F(ProgramXml, DeathsFlamesAndActionsLastSensiblyAndBombsLoop) {
    GAME::AnimTiming t;
    GAME::AnimTiming::MakeDefaults(t);
    ASSERT_TRUE(Animations::LoadTiming(t));
    // Every death lasts between 1 and 1.5 s. Lasts returns -1 for a clip that never ends, which
    // fails the lower bound.
    for (int i = GAME::AnimDieFirst; i <= GAME::AnimDieLast; ++i) {
        SCOPED_TRACE(Animations::Name(i));
        const double s = Lasts(t.player[i]);
        EXPECT_GE(s, 1.0);
        EXPECT_LE(s, 1.5);
    }
    for (int i = GAME::AnimExpCenter; i <= GAME::AnimExpRightEnd; ++i) {
        SCOPED_TRACE(Animations::Name(i));
        EXPECT_NEAR(Lasts(t.player[i]), 0.5, 0.02);
    }
    // Covers every index from AnimKickUp up to but not including AnimBomb, which relies on the
    // enum's order.
    for (int i = GAME::AnimKickUp; i < GAME::AnimBomb; ++i) EXPECT_NEAR(Lasts(t.player[i]), 0.25, 0.02);
    // Bombs are only checked for looping, because a looping clip has no end for Lasts to time.
    for (int i : {GAME::AnimBomb, GAME::AnimJellyBomb, GAME::AnimTriggerBomb}) EXPECT_TRUE(t.player[i].loop);
}

TEST_F(ProgramXml, PlayersStandWithTheirFeetInTheLowerMiddleOfTheirCell) {
    ASSERT_TRUE(Animations::Instance().Load(-1));
    for (int i = GAME::AnimWalkUp; i <= GAME::AnimWalkUp + 7; ++i) {
        SCOPED_TRACE(Animations::Name(i));
        GAME::AnimInstance instance;
        instance.anim = Animations::Instance().Get(i);
        GAME::AnimDrawList list;
        // The centre of cell (0, 0) is pixel (20, 18); the cell spans 0..40 x 0..36.
        ASSERT_TRUE(instance.PrepareDrawAt(0.5f, 0.5f, list));
        float lowest = -1e9f, leftmost = 1e9f, rightmost = -1e9f;
        for (int q = 0; q < list.count; ++q) {
            const GAME::AnimQuad& quad = list.quads[q];
            const GAME::AnimPicture* p = quad.picture;
            // Converts picture pixels to drawn units, so each opaque pixel can be placed in cell
            // coordinates.
            const float sx = quad.width / p->width, sy = quad.height / p->height;
            for (uint32_t y = 0; y < p->height; ++y)
                for (uint32_t x = 0; x < p->width; ++x) {
                    // Only pixels with non-zero alpha count toward the feet and the horizontal
                    // extent.
                    if (p->pixels[(static_cast<size_t>(y) * p->width + x) * 4 + 3] == 0) continue;
                    // y + 1 gives the bottom edge of the pixel, not its top.
                    lowest = std::max(lowest, quad.y + (y + 1) * sy);
                    leftmost = std::min(leftmost, quad.x + x * sx);
                    rightmost = std::max(rightmost, quad.x + (x + 1) * sx);
                }
        }
        // The lowest opaque edge must lie more than 4 px below the cell centre at 18, and at or
        // above the cell's bottom at 36.
        EXPECT_GT(lowest, 18.0f + 4.0f);  // below the centre ...
        EXPECT_LE(lowest, 36.0f);         // ... and inside the cell
        // The middle of the opaque span must lie within 6 px of the cell's horizontal centre at
        // 20.
        EXPECT_NEAR((leftmost + rightmost) / 2, 20.0f, 6.0f);
    }
}

TEST_F(ProgramXml, WorldsNamePicturesThatExistAndMixTheFloorSpecials) {
    uint32_t flagsSeen = 0;
    for (int32_t w = 0; w < GAME::WorldFile::kWorldCount; ++w) {
        SCOPED_TRACE(testing::Message() << "world " << w);
        GAME::WorldFile world;
        ASSERT_TRUE(world.Load(w));
        EXPECT_FALSE(world.name.IsEmpty());
        EXPECT_FALSE(world.music.IsEmpty());
        EXPECT_TRUE(LegacyTest::Exists(testassets::FreeDataFolder() + "/RES/" + world.background.CStr() + ".PCX"));
        Orvel::StringDynA path;
        EXPECT_TRUE(GAME::SpriteFolder::Instance().Find(world.solid.CStr(), path)) << world.solid.CStr();
        EXPECT_TRUE(GAME::SpriteFolder::Instance().Find(world.brick.CStr(), path)) << world.brick.CStr();
        // The brick animation is loaded with mode 2 and must have six frames.
        GAME::Anim brick(world.brickAnimation.CStr(), 2);
        ASSERT_TRUE(brick.Load());
        EXPECT_EQ(brick.FrameCount(), 6u);
        GAME::AnimatedWorldSource source;
        GAME::WorldInfo info;
        // The world source loads the same world index. Its flags must match the world file, and
        // its brick-break clip must have six frames lasting about 0.5 s.
        ASSERT_TRUE(source.LoadWorld(w, info));
        EXPECT_EQ(info.flags, world.flags);
        EXPECT_EQ(info.brickBreak.frameCount, 6);
        EXPECT_NEAR(Lasts(info.brickBreak), 0.5, 0.02);
        flagsSeen |= world.flags;
    }
    // Every special flag must be used by at least one world, checked through the OR of all flags
    // collected above.
    for (uint32_t flag :
         {GAME::WorldIce, GAME::WorldTeleporters, GAME::WorldTrampolines, GAME::WorldArrows, GAME::WorldConveyors})
        EXPECT_TRUE(flagsSeen & flag) << "flag " << flag;
}

TEST_F(ProgramXml, TheArenaPictureNamesOfTheGameResolve) {
    for (const char* name :
         {"OPENHOLE.png", "TRAMP1.png", "EXTARRE.png", "CONL12.png", "POWBOMB.png", "POWFLAME.png", "POWDISEA.png",
          "POWKICK.png", "POWSKATE.png", "POWPUNCH.png", "POWGRAB.png", "PWSPOOGE.png", "POWGOLD.png", "POWTRIG.png",
          "POWJELLY.png", "POWEBOLA.png", "PWRANDOM.png"}) {
        Orvel::StringDynA path;
        // Names use a lowercase .png ending. The sprite folder's case-insensitive lookup must
        // still find the files.
        EXPECT_TRUE(GAME::SpriteFolder::Instance().Find(name, path)) << name;
    }
}

TEST_F(ProgramXml, SoundsXmlIsTheGeneratorsTableAndEverySlotHasSoundsThatExist) {
    std::vector<uint8_t> bytes = LegacyTest::ReadBytes(root->root + "xml/sounds.xml");
    // The file on disk must be exactly the generator's text, byte for byte.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FreeData::SoundsXml());

    GAME::SfxManager sfx;
    ASSERT_TRUE(sfx.LoadTable());
    // Every sound slot needs at least one variant after the table loads.
    for (int32_t s = 0; s < GAME::SoundSlotCount; ++s)
        EXPECT_GE(sfx.Slot(s).VariantCount(), 1u) << GAME::SfxManager::SlotElementName(s);

    ValueCollector names;
    ASSERT_TRUE(GAME::XML::Instance().Load("sounds.xml", &names));
    // At least 40 sound names, and each one must have its RSS file in the SOUND folder.
    EXPECT_GE(names.values.size(), 40u);
    for (const std::string& n : names.values)
        EXPECT_TRUE(LegacyTest::Exists(testassets::FreeDataFolder() + "/SOUND/" + n + ".RSS")) << n;
}
