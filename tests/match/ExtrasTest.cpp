// Extras: taking them, the exclusive pairs, returned and scattered extras,
// the powerful-extras delay; and the sound slots' draws.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ArenaFixture.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "support/TestFiles.h"

using namespace matchtest;

namespace {

// Each test starts from a two-player arena with player 0 on cell (5,5) and player 1 on (16,12).
// Tests that loop over cases rebuild this same setup for every case, so one case leaves nothing
// behind for the next.
class ExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
    }
    // Puts a shown extra straight onto a cell with no brick over it, so a player standing there
    // picks it up on the next Step.
    void Lay(int x, int y, ExtraKind k) {
        a.C(x, y).kind = FieldKind::ExtraShown;
        a.C(x, y).extra = k;
    }
    // Scans the whole 19 by 15 field, so it counts an extra wherever scattering or returning put
    // it, not only near the players.
    int Shown(ExtraKind k) {
        int n = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 19; ++x)
                if (a.C(x, y).kind == FieldKind::ExtraShown && a.C(x, y).extra == k) ++n;
        return n;
    }
    // The same index serves both as the slot in extraCounts and as the bit position in the extras
    // mask.
    static int I(ExtraKind k) { return static_cast<int>(k); }
    Arena a;
};

// The table implies a player starts at capacity 1, flame 3 and speed 4. Bomb raises capacity to 2,
// Flame raises flame to 4, Skate raises speed to 5, Gold sets flame to 19, and Kick changes none
// of the three.
TEST_F(ExtrasTest, TakingExtras) {
    const struct {
        ExtraKind kind;
        int capacity, flame;
        Fixed speed;
    } cases[] = {
        {ExtraKind::Bomb, 2, 3, Fixed::FromInt(4)},  {ExtraKind::Flame, 1, 4, Fixed::FromInt(4)},
        {ExtraKind::Skate, 1, 3, Fixed::FromInt(5)}, {ExtraKind::Gold, 1, 19, Fixed::FromInt(4)},
        {ExtraKind::Kick, 1, 3, Fixed::FromInt(4)},
    };
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        Lay(5, 5, c.kind);
        // One Step is enough: player 0 already stands on (5,5), so the pickup frees the cell.
        a.Step();
        EXPECT_EQ(a.C(5, 5).kind, FieldKind::Free);
        EXPECT_TRUE(a.P(0).HasExtra(c.kind));
        EXPECT_EQ(a.P(0).extraCounts[I(c.kind)], 1);
        EXPECT_EQ(a.P(0).bombCapacity, c.capacity);
        EXPECT_EQ(a.P(0).flameLength, c.flame);
        EXPECT_EQ(a.P(0).speed, c.speed);
    }
}

// Every one of the 12 rule entries except Flame is forbidden, so the random extra can only become
// Flame. Flame goes from 3 to 4, and no count is booked under Random itself.
TEST_F(ExtrasTest, RandomExtraBecomesARealKind) {
    for (int k = 0; k < 12; ++k)
        if (k != I(ExtraKind::Flame)) a.scheme.extraRules[k].forbidden = 1;
    Lay(5, 5, ExtraKind::Random);
    a.Step();
    EXPECT_EQ(a.P(0).flameLength, 4);
    EXPECT_EQ(a.P(0).extraCounts[I(ExtraKind::Random)], 0);
}

// Taking one extra of an exclusive pair makes the player lose the partner. "returned" is how many
// copies of the lost extra then lie shown on the field, and countAfter is what stays in its count.
TEST_F(ExtrasTest, ExclusivePairsReturnOneExtra) {
    const struct {
        ExtraKind owned;
        int ownedCount;
        ExtraKind taken;
        int returned;
        int countAfter;
    } cases[] = {
        {ExtraKind::Trigger, 1, ExtraKind::Punch, 1, 0},
        {ExtraKind::Trigger, 2, ExtraKind::Punch, 1, 1},  // the second stays counted
        {ExtraKind::Spooge, 1, ExtraKind::Grab, 1, 0},
        {ExtraKind::Grab, 1, ExtraKind::Spooge, 1, 0},
        {ExtraKind::Trigger, 1, ExtraKind::Jelly, 1, 0},
        {ExtraKind::Jelly, 1, ExtraKind::Trigger, 1, 0},
        {ExtraKind::Punch, 1, ExtraKind::Trigger, 1, 0},
        {ExtraKind::Punch, 0, ExtraKind::Trigger, 0, 0},  // a starting extra is dropped, not returned
    };
    for (const auto& c : cases) {
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        // The bit and the count are set separately. A set bit with a count of 0 stands for an
        // extra the player started with.
        a.P(0).extras |= 1u << I(c.owned);
        a.P(0).extraCounts[I(c.owned)] = c.ownedCount;
        Lay(5, 5, c.taken);
        a.Step();
        EXPECT_TRUE(a.P(0).HasExtra(c.taken));
        EXPECT_FALSE(a.P(0).HasExtra(c.owned)) << I(c.owned) << "/" << I(c.taken);
        EXPECT_EQ(Shown(c.owned), c.returned) << I(c.owned) << "/" << I(c.taken);
        EXPECT_EQ(a.P(0).extraCounts[I(c.owned)], c.countAfter);
    }
}

// A bomb laid while holding Trigger gets a nonzero triggerId. Taking Punch returns the Trigger,
// and the bomb already on the field must lose its trigger id as well.
TEST_F(ExtrasTest, ReturnedTriggerDefusesTriggerBombs) {
    a.P(0).extras |= 1u << I(ExtraKind::Trigger);
    a.P(0).extraCounts[I(ExtraKind::Trigger)] = 1;
    ASSERT_TRUE(a.pf->LayBombAt(a.C(8, 8), a.P(0)));
    ASSERT_NE(a.FirstBomb(8, 8)->triggerId, 0);
    Lay(5, 5, ExtraKind::Punch);
    a.Step();
    EXPECT_EQ(a.FirstBomb(8, 8)->triggerId, 0);
}

// Twenty seeds give twenty different draws. Each draw must leave between one and three diseases
// and a running disease timer.
TEST_F(ExtrasTest, EbolaGivesUpToThreeDiseases) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        a.rng.Seed(seed);
        a.Build({0, 1});
        a.PlaceCell(0, 5, 5);
        a.PlaceCell(1, 16, 12);
        Lay(5, 5, ExtraKind::Ebola);
        a.Step();
        int n = 0;
        // d &= d - 1 clears the lowest set bit. For example 0b1010 becomes 0b1000 and then 0, so
        // the loop counts 2 diseases.
        for (uint32_t d = a.P(0).diseases; d; d &= d - 1) ++n;
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 3);
        EXPECT_GT(a.P(0).diseaseTimer, Fixed());
    }
}

// The player holds 2 Bomb, 1 Kick, 4 DiseaseExtra and 1 Ebola. Only the Bomb and Kick extras may
// reach the floor.
TEST_F(ExtrasTest, ScatterSkipsDiseasesAndStopsWhenTheFloorIsFull) {
    a.P(0).extraCounts[I(ExtraKind::Bomb)] = 2;
    a.P(0).extraCounts[I(ExtraKind::Kick)] = 1;
    a.P(0).extraCounts[I(ExtraKind::DiseaseExtra)] = 4;
    a.P(0).extraCounts[I(ExtraKind::Ebola)] = 1;
    a.pf->ScatterExtras(a.P(0), a.players);
    EXPECT_EQ(Shown(ExtraKind::Bomb), 2);
    EXPECT_EQ(Shown(ExtraKind::Kick), 1);
    EXPECT_EQ(Shown(ExtraKind::DiseaseExtra), 0);
    EXPECT_EQ(Shown(ExtraKind::Ebola), 0);
    // Only two free cells left: the rest is lost.
    for (int y = 2; y <= 12; ++y)
        for (int x = 2; x <= 16; ++x) a.C(x, y).kind = FieldKind::Solid;
    a.C(8, 8).kind = FieldKind::Free;
    a.C(9, 8).kind = FieldKind::Free;
    // The solid fill also wiped the extras laid by the first scatter, so every count now comes
    // from this second scatter. The two bombs take both free cells, and the kick finds no room.
    a.pf->ScatterExtras(a.P(0), a.players);
    EXPECT_EQ(Shown(ExtraKind::Bomb), 2);
    EXPECT_EQ(Shown(ExtraKind::Kick), 0);
}

// Only cell (5,5) stays free inside the walls, and player 0 stands on it. The Grab therefore has
// nowhere to go, and the player keeps it.
TEST_F(ExtrasTest, ReturnWithNoFreeCellDoesNothing) {
    for (int y = 2; y <= 12; ++y)
        for (int x = 2; x <= 16; ++x)
            if (!(x == 5 && y == 5)) a.C(x, y).kind = FieldKind::Solid;
    a.P(0).extraCounts[I(ExtraKind::Grab)] = 1;
    a.pf->ReturnExtra(a.P(0), a.players, ExtraKind::Grab);  // the only free cell has a player
    EXPECT_EQ(a.P(0).extraCounts[I(ExtraKind::Grab)], 1);
    EXPECT_EQ(Shown(ExtraKind::Grab), 0);
}

// With a nonzero delay, revealing Gold or Trigger leaves its cell Free and moves the extra under a
// brick that hides nothing. The test expects the brick at (3,3) and never the one at (10,10).
TEST_F(ExtrasTest, PowerfulExtrasWaitUnderAnotherBrick) {
    a.pf->powerfulExtrasDelay = Fixed::FromInt(5);
    a.C(3, 3).kind = FieldKind::Brick;  // hides nothing: the first such brick
    a.C(10, 10).kind = FieldKind::Brick;
    for (ExtraKind k : {ExtraKind::Gold, ExtraKind::Trigger}) {
        a.C(8, 8).kind = FieldKind::Free;
        a.C(8, 8).extra = k;
        // Emptying (3,3) again makes it the first brick that hides nothing, so the second kind is
        // expected there too.
        a.C(3, 3).extra = ExtraKind::None;
        a.pf->RevealExtra(a.C(8, 8));
        EXPECT_EQ(a.C(8, 8).kind, FieldKind::Free);
        EXPECT_EQ(a.C(3, 3).extra, k);
        EXPECT_EQ(a.C(10, 10).extra, ExtraKind::None);
    }
    // Flame is not held back, so it shows in place even while the delay runs.
    a.C(8, 8).extra = ExtraKind::Flame;
    a.pf->RevealExtra(a.C(8, 8));
    EXPECT_EQ(a.C(8, 8).kind, FieldKind::ExtraShown);
    // With the delay at zero, Gold shows in place at once.
    a.pf->powerfulExtrasDelay = Fixed();
    a.C(9, 9).extra = ExtraKind::Gold;
    a.pf->RevealExtra(a.C(9, 9));
    EXPECT_EQ(a.C(9, 9).kind, FieldKind::ExtraShown);
}

TEST_F(ExtrasTest, BombCrushesAnExtraItSlidesOnto) {
    a.PlaceCell(0, 5, 7);
    Lay(8, 7, ExtraKind::Bomb);
    ASSERT_TRUE(a.pf->LayBombAt(a.C(6, 7), a.P(0)));
    // A fuse of 100 keeps the bomb from exploding during the 40 steps. Only its slide over (8,7)
    // can remove the Bomb extra.
    a.FirstBomb(6, 7)->fuse = Fixed::FromInt(100);
    ASSERT_TRUE(a.pf->KickBomb(a.P(0), 1, 0, a.players));
    a.StepArena(40);
    EXPECT_EQ(Shown(ExtraKind::Bomb), 0);
}

// --- Sound slots -----------------------------------------------------------

TEST(SfxSlots, PreparedCountsFollowThePlayers) {
    // Every slot gets 6 variants with distinct nonzero ids (1000*s+v+1). A prepared count below 6
    // therefore comes from the players or the world flags, not from a lack of variants. For
    // example, 10 players give 6 for Die, not 10.
    GAME::SfxManager sfx;
    for (int s = 0; s < GAME::SoundSlotCount; ++s)
        for (int v = 0; v < 6; ++v) sfx.AddVariant(s, static_cast<Orvel::NameId>(1000 * s + v + 1));
    const struct {
        int players;
        uint32_t flags;
        uint32_t die, suicide, holein, trampoline, alarm, explode;
    } cases[] = {
        {3, 0, 3, 1, 0, 0, 1, 6},
        {1, GAME::WorldTeleporters, 1, 0, 6, 0, 1, 6},
        {10, GAME::WorldTrampolines, 6, 5, 0, 6, 1, 6},
    };
    for (const auto& c : cases) {
        // Both generators start from seed 7. Advancing the copy once per prepared variant and then
        // comparing the next values shows that PrepareRound made exactly that many draws.
        Orvel::RandomGenerator rng(7), copy(7);
        sfx.PrepareRound(c.players, c.flags, rng);
        EXPECT_EQ(sfx.Slot(GAME::SoundDie).activeCount, c.die);
        EXPECT_EQ(sfx.Slot(GAME::SoundSuicide).activeCount, c.suicide);
        EXPECT_EQ(sfx.Slot(GAME::SoundHoleIn).activeCount, c.holein);
        EXPECT_EQ(sfx.Slot(GAME::SoundTrampoline).activeCount, c.trampoline);
        EXPECT_EQ(sfx.Slot(GAME::SoundAlarm).activeCount, c.alarm);
        EXPECT_EQ(sfx.Slot(GAME::SoundExplode).activeCount, c.explode);
        // Exactly one draw per prepared variant.
        uint32_t total = 0;
        for (int s = 0; s < GAME::SoundSlotCount; ++s) total += sfx.Slot(s).activeCount;
        for (uint32_t i = 0; i < total; ++i) copy.Next();
        EXPECT_EQ(rng.Next(), copy.Next());
    }
}

TEST(SfxSlots, PlayDrawsOnlyForPickupAndDiseaseSlots) {
    GAME::SfxManager sfx;
    // The loop runs two indices past the last slot, so Play is also called with slot numbers that
    // have no slot.
    for (int slot = 0; slot < GAME::SoundSlotCount + 2; ++slot) {
        Orvel::RandomGenerator rng(3), copy(3);
        sfx.Play(slot, rng);
        // Only these two index ranges consume a draw; every other slot must leave the generator
        // untouched.
        const bool draws = (slot >= 19 && slot <= 28) || (slot >= 30 && slot <= 38);
        if (draws) copy.Next();
        EXPECT_EQ(rng.Next(), copy.Next()) << slot;
    }
}

// Only SoundExtra and SoundDisease have variants. The bomb pickup slot must keep its cursor at 0
// after 50 plays, and disease slot 2 must prepare nothing.
TEST(SfxSlots, PickupWithoutVariantsFallsBackToExtra) {
    GAME::SfxManager sfx;
    sfx.AddVariant(GAME::SoundExtra, 42);
    sfx.AddVariant(GAME::SoundDisease, 43);
    Orvel::RandomGenerator rng(5);
    sfx.PrepareRound(2, 0, rng);
    for (int i = 0; i < 50; ++i) sfx.Play(GAME::SoundExtraBomb, rng);
    EXPECT_EQ(sfx.Slot(GAME::SoundExtraBomb).cursor, 0u);
    // Disease slots without variants stay silent when they do not fall back.
    for (int i = 0; i < 50; ++i) sfx.PlayDisease(2, rng);
    EXPECT_EQ(sfx.Slot(GAME::SoundDiseaseFirst + 2).activeCount, 0u);
}

// An unknown element name maps to -1, and "extra_ebola" maps to slot 39.
TEST(SfxSlots, VariantsCountOnlyWithASafeNameAndAReadableFile) {
    EXPECT_EQ(GAME::SfxManager::SlotForElement(Orvel::HashName("extra_ebola")), 39);
    EXPECT_EQ(GAME::SfxManager::SlotForElement(Orvel::HashName("nonsense")), -1);
    const fixtures::TempFolder folder("sfx");
    ASSERT_FALSE(folder.path.empty());
    const std::string data = folder.path + "/";
    ASSERT_EQ(mkdir((data + "SOUND").c_str(), 0700), 0);
    // A failed ASSERT inside the lambda returns only from the lambda, and the test goes on.
    auto write = [&](const char* name, const char* bytes) {
        FILE* f = fopen((data + "SOUND/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(bytes, f);
        fclose(f);
    };
    // BOOM1 has content, EMPTY is a zero-byte file, and DIR.RSS is a directory. Together they let
    // the test tell apart a readable file, an empty one and a non-file.
    write("BOOM1.RSS", "xx");
    write("EMPTY.RSS", "");
    ASSERT_EQ(mkdir((data + "SOUND/DIR.RSS").c_str(), 0700), 0);
    // Resource lookups now resolve inside the temporary folder until the override is cleared at
    // the end of the test.
    Orvel::PathBuilder::SetDataFolderOverride(data.c_str());

    GAME::SfxManager sfx;
    for (const char* name : {"BOOM1", "MISSING", "EMPTY", "DIR", "../../etc/passwd", "a/b", "BOOM1"})
        sfx.OnValue(Orvel::HashName("explode"), Orvel::StringDynA(name));
    // BOOM1 twice (each element adds one) and the empty file, which registers
    // like any other and fails only when it is loaded.
    EXPECT_EQ(sfx.Slot(GAME::SoundExplode).VariantCount(), 3u);
    EXPECT_NE(Orvel::Resources::Instance().Find(Orvel::HashName("BOOM1")), nullptr);
    EXPECT_EQ(Orvel::Resources::Instance().Find(Orvel::HashName("MISSING")), nullptr);
    // The round's draws follow the variants that exist.
    Orvel::RandomGenerator rng(9), copy(9);
    sfx.PrepareRound(2, 0, rng);
    // The three explode variants are the only variants registered, so preparing the round must
    // draw exactly three times.
    for (int i = 0; i < 3; ++i) copy.Next();
    EXPECT_EQ(rng.Next(), copy.Next());

    Orvel::PathBuilder::SetDataFolderOverride("");
}

}  // namespace
