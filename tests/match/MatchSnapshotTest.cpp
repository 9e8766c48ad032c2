// The match as a value: a snapshot taken at any moment and restored plays
// on exactly as the match did (the same state hash every frame, the same
// snapshot at the end), on every scheme of the free data set under extreme
// rules, in every phase, with computer players and carried bombs; and one of
// another match, or a damaged one, is refused without changing anything.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PeopleInputs.h"
#include "engine/core/NameId.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Bomb.h"
#include "game/match/Match.h"
#include "game/match/MatchSnapshot.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/Scheme.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "support/TestAssets.h"

namespace {

using GAME::MatchPhase;
using GAME::MatchSnapshot;
using GAME::PlayerMode;
using Orvel::Fixed;

// The schemes of the free data set: a test per scheme, made before the set is read.
constexpr uint32_t kFreeSchemes = 12;

// World index 0 plain, 1 every special, the rest one special each; the
// brick timing differs from world to world.
class Worlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        static const uint32_t kFlags[] = {GAME::WorldTrampolines, GAME::WorldTeleporters, GAME::WorldArrows,
                                          GAME::WorldConveyors, GAME::WorldIce};
        if (index < 0 || index > 10) return false;
        out.flags = index == 0   ? 0u
                    : index == 1 ? (GAME::WorldTrampolines | GAME::WorldTeleporters | GAME::WorldArrows |
                                    GAME::WorldConveyors | GAME::WorldIce)
                                 : kFlags[index % 5];
        out.arrowVariant = index % 3;
        out.brickBreak.SetUniform(6 + index, Fixed::FromInt(20), false);
        return true;
    }
};

// Sound slots with a few variants each (names only: nothing is heard).
void FillSounds(GAME::SfxManager& sfx) {
    for (int32_t slot = 0; slot < GAME::SoundSlotCount; ++slot)
        for (int v = 0; v < 1 + slot % 4; ++v) {
            char name[40];
            std::snprintf(name, sizeof name, "snapshot_sound_%d_%d", static_cast<int>(slot), v);
            sfx.AddVariant(slot, Orvel::HashName(name));
        }
}

using matchtest::FrameInputs;

// Recorded inputs of people in every slot (the computer players' slots
// ignore theirs).
std::vector<FrameInputs> RecordedInputs(int32_t frames, uint32_t seed) {
    return matchtest::PeopleInputs(static_cast<size_t>(frames), GAME::Players::kCount, seed, matchtest::PeopleHabits());
}

// A match on its own generator, sound slots, players, timing and worlds.
struct Kit {
    Orvel::RandomGenerator rng{1};
    GAME::SfxManager sfx;
    GAME::Players players;
    GAME::AnimTiming timing;
    Worlds worlds;
    GAME::Scheme scheme;
    std::unique_ptr<GAME::Match> match;
    std::vector<FrameInputs> inputs;
    int32_t step = 0;  // steps driven so far

    Kit(const GAME::Scheme& s, const GAME::MatchRules& rules, uint32_t seed) : scheme(s) {
        GAME::AnimTiming::MakeDefaults(timing);
        FillSounds(sfx);
        rng.Seed(seed);
        match = std::make_unique<GAME::Match>(players, rng, sfx, timing, worlds);
        inputs = RecordedInputs(30000, seed);
        EXPECT_TRUE(match->Begin(rules, &scheme));
    }

    // One step of what a screen does: start a round, play a frame (now and
    // then a longer or a shorter one), dismiss a result.
    void Step() {
        switch (match->Phase()) {
            case MatchPhase::StartRound: match->StartRound(); break;
            case MatchPhase::Playing: {
                const Fixed dt = step % 97 == 13 ? Fixed::FromRaw(2184) : Fixed::FromRaw(1092);
                match->Frame(dt, inputs[static_cast<size_t>(step) % inputs.size()].data());
                break;
            }
            case MatchPhase::RoundDraw:
            case MatchPhase::RoundWon: match->DismissResult(); break;
            case MatchPhase::Over: break;
        }
        ++step;
    }

    // The state hash after each of n steps.
    std::vector<uint64_t> Play(int n) {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < n; ++i) {
            Step();
            hashes.push_back(match->StateHash());
        }
        return hashes;
    }
};

// Takes a snapshot, plays n steps, restores it and plays the same steps
// again: the same hashes and the same snapshot at the end; and once more
// from the same snapshot. The kit ends where the first play ended.
void ExpectRestorePlaysOn(Kit& kit, int n, const std::string& what) {
    MatchSnapshot taken, after, again;
    kit.match->TakeSnapshot(taken);
    const uint64_t hashAtTake = kit.match->StateHash();
    const int32_t stepAtTake = kit.step;
    const std::vector<uint64_t> first = kit.Play(n);
    kit.match->TakeSnapshot(after);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(kit.match->RestoreSnapshot(taken)) << what;
        kit.step = stepAtTake;
        EXPECT_EQ(kit.match->StateHash(), hashAtTake) << what;
        kit.match->TakeSnapshot(again);
        EXPECT_TRUE(again == taken) << what << ": the snapshot of the restored match differs";
        const std::vector<uint64_t> second = kit.Play(n);
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(second[i], first[i]) << what << ": step " << i + 1 << " after the restore, pass " << round;
        kit.match->TakeSnapshot(again);
        EXPECT_TRUE(again == after) << what << ": the match ended elsewhere, pass " << round;
        EXPECT_EQ(again.Hash(), after.Hash()) << what;
    }
}

GAME::MatchRules Modes(GAME::MatchRules rules, int humans, int computers) {
    for (int i = 0; i < GAME::Players::kCount; ++i)
        rules.playerModes[i] = static_cast<int32_t>(i < humans               ? PlayerMode::Human
                                                    : i < humans + computers ? PlayerMode::Computer
                                                                             : PlayerMode::Off);
    return rules;
}

// The rule table at its ends, one set after another over the schemes.
struct RuleSet {
    const char* name;
    void (*set)(GAME::MatchRules&);
};
const RuleSet kRuleSets[] = {
    {"every special, hurry walls from the start",
     [](GAME::MatchRules& r) {
         r.worldIndex = 1;
         r.matchTime = 60;
         r.hurryRings = 6;
         r.iceSlide = 100;
         r.startPosition = 4;
     }},
    {"annihilation in teams, instant bombs, no clock, random worlds",
     [](GAME::MatchRules& r) {
         r.worldIndex = 11;
         r.matchTime = 0;
         r.annihilation = true;
         r.teamMode = true;
         r.killsWin = true;
         r.bombCountdown = 0;
         r.noSleepyPlayers = true;
         r.startPosition = 3;
     }},
    {"get ready, late powerful extras, a short clock",
     [](GAME::MatchRules& r) {
         r.worldIndex = 4;
         r.matchTime = 3;
         r.hurryRings = 0;
         r.getReady = true;
         r.powerfulExtrasDelay = 30000;
         r.bombCountdown = 30000;
         r.iceSlide = 0;
         r.gamesToWin = 1;
         r.startPosition = 0;
     }},
};

class SnapshotOnAScheme : public ::testing::TestWithParam<uint32_t> {
protected:
    static void SetUpTestSuite() {
        schemes = new GAME::Schemes();
        const std::string& data = testassets::FreeDataFolder();
        if (!data.empty()) schemes->BuildFrom((data + "/SCHEMES/").c_str());
    }
    static void TearDownTestSuite() {
        delete schemes;
        schemes = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(schemes->Count(), kFreeSchemes) << "a test for each scheme of the free data set";
    }

    static GAME::Schemes* schemes;
};

GAME::Schemes* SnapshotOnAScheme::schemes = nullptr;

// Ten players, people with recorded inputs and computer players, on each
// scheme under each set of rules: a snapshot every 150 steps of a stretch
// of the match (round starts, busy play, results) restores to a match that
// plays on as the original.
TEST_P(SnapshotOnAScheme, RestoredMatchPlaysOnAsTheOriginal) {
    const uint32_t s = GetParam();
    const GAME::Scheme& scheme = *schemes->Get(s);
    for (const RuleSet& rules : kRuleSets) {
        GAME::MatchRules r;
        rules.set(r);
        Kit kit(scheme, Modes(r, 5, 5), 100 + s);
        const std::string what = std::string(scheme.fileName.CStr()) + ", " + rules.name;
        for (int k = 0; k < 6; ++k) {
            kit.Play(k == 0 ? 2 : 150);
            ASSERT_NO_FATAL_FAILURE(ExpectRestorePlaysOn(kit, 20, what + ", step " + std::to_string(kit.step)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, SnapshotOnAScheme, ::testing::Range(0u, kFreeSchemes));

// A scheme of our own: pillars, bricks, ten starts.
GAME::Scheme ClassicScheme() {
    GAME::Scheme s;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x)
            s.cells[y * 15 + x].kind =
                static_cast<uint8_t>((x % 2 && y % 2) ? GAME::FieldKind::Solid : GAME::FieldKind::Brick);
    s.brickDensity = 80;
    s.CountBricks();
    const GAME::SchemeStart starts[10] = {{0, 0},  {14, 10}, {14, 0}, {0, 10}, {6, 0},
                                          {8, 10}, {0, 4},   {14, 6}, {6, 4},  {8, 6}};
    for (int i = 0; i < 10; ++i) s.startPositions[i] = starts[i];
    s.fileName = "CLASSIC";
    return s;
}

// Computer players to the end of a match with a clock: a snapshot taken in
// each phase the first time it is seen restores to that phase and plays on.
TEST(MatchSnapshot, EveryPhaseRestoresToItself) {
    GAME::MatchRules r;
    r.matchTime = 60;  // the hurry walls from the start
    r.hurryRings = 6;
    r.gamesToWin = 1;
    Kit kit(ClassicScheme(), Modes(r, 0, 4), 7);
    struct Seen {
        MatchSnapshot snapshot;
        int32_t step = -1;
        std::vector<uint64_t> next;  // the hashes of the steps after it
    };
    Seen seen[5];
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 60 * 60 * 5 && kit.match->Phase() != MatchPhase::Over; ++i) {
        const int p = static_cast<int>(kit.match->Phase());
        if (seen[p].step < 0) {
            kit.match->TakeSnapshot(seen[p].snapshot);
            seen[p].step = kit.step;
        }
        hashes.push_back(kit.match->StateHash());
        kit.Step();
    }
    ASSERT_EQ(kit.match->Phase(), MatchPhase::Over) << "the match did not end";
    kit.match->TakeSnapshot(seen[static_cast<int>(MatchPhase::Over)].snapshot);
    seen[static_cast<int>(MatchPhase::Over)].step = kit.step;
    hashes.push_back(kit.match->StateHash());
    for (int i = 0; i < 30; ++i) hashes.push_back(kit.Play(1)[0]);  // Over stays Over

    const struct {
        const char* name;
        MatchPhase phase;
        bool withoutArena;  // restored into the match before its first round (no arena yet)
    } cases[] = {{"round start", MatchPhase::StartRound, false},
                 {"playing", MatchPhase::Playing, false},
                 {"result shown", MatchPhase::RoundWon, false},
                 {"match over", MatchPhase::Over, false},
                 {"playing, into a match without an arena", MatchPhase::Playing, true}};
    Seen& first = seen[static_cast<int>(MatchPhase::StartRound)];
    for (const auto& c : cases) {
        Seen& s = seen[static_cast<int>(c.phase)];
        ASSERT_GE(s.step, 0) << c.name << " was never seen";
        if (c.withoutArena) {
            ASSERT_TRUE(kit.match->RestoreSnapshot(first.snapshot));
            ASSERT_EQ(kit.match->Arena(), nullptr);
        }
        ASSERT_TRUE(kit.match->RestoreSnapshot(s.snapshot)) << c.name;
        EXPECT_EQ(kit.match->Phase(), c.phase) << c.name;
        kit.step = s.step;
        EXPECT_EQ(kit.match->StateHash(), hashes[static_cast<size_t>(s.step)]) << c.name;
        for (int i = 1; i <= 30; ++i) {
            kit.Step();
            ASSERT_EQ(kit.match->StateHash(), hashes[static_cast<size_t>(s.step + i)]) << c.name << ", step " << i;
        }
    }
}

// Records which sounds are loaded, as the sound manager would hold them.
class LoadedSounds : public GAME::SfxPlayer {
public:
    Orvel::NameId Load(Orvel::NameId id) override {
        loaded.insert(id);
        return id;
    }
    void Unload(Orvel::NameId id) override { loaded.erase(id); }
    void Play(Orvel::NameId) override {}
    std::set<Orvel::NameId> loaded;
};

// A snapshot of an earlier round brings back that round's sounds: the slots
// give up the later round's and load the earlier's; within a round nothing
// is loaded or given up.
TEST(MatchSnapshot, SoundsOfTheRestoredRoundAreLoaded) {
    GAME::MatchRules r;
    r.worldIndex = 11;
    r.matchTime = 2;
    r.gamesToWin = 100;
    Kit kit(ClassicScheme(), Modes(r, 2, 0), 3);
    LoadedSounds sounds;
    kit.sfx.SetPlayer(&sounds);
    kit.Play(10);
    MatchSnapshot first;
    kit.match->TakeSnapshot(first);
    const std::set<Orvel::NameId> firstSounds = sounds.loaded;
    ASSERT_FALSE(firstSounds.empty());
    while (kit.match->RoundsPlayed() < 3) kit.Step();
    ASSERT_NE(sounds.loaded, firstSounds) << "another round should have drawn other sounds";
    ASSERT_TRUE(kit.match->RestoreSnapshot(first));
    EXPECT_EQ(sounds.loaded, firstSounds);
    kit.Play(30);
    const std::set<Orvel::NameId> later = sounds.loaded;
    MatchSnapshot withinRound;
    kit.match->TakeSnapshot(withinRound);
    kit.Play(5);
    ASSERT_TRUE(kit.match->RestoreSnapshot(withinRound));
    EXPECT_EQ(sounds.loaded, later);
    kit.sfx.SetPlayer(nullptr);
}

// Taking a snapshot into one that has grown reuses its storage.
TEST(MatchSnapshot, TakingAgainReusesTheStorage) {
    GAME::MatchRules r;
    r.annihilation = true;
    r.matchTime = 0;
    Kit kit(ClassicScheme(), Modes(r, 6, 4), 11);
    kit.Play(400);
    MatchSnapshot s;
    kit.match->TakeSnapshot(s);
    ASSERT_GT(s.objects.size(), 10u) << "a busy round";
    const MatchSnapshot::ObjectState* objects = s.objects.data();
    const uint32_t* sounds = s.soundIds.data();
    const size_t size = s.SizeBytes();
    kit.match->TakeSnapshot(s);
    EXPECT_EQ(s.objects.data(), objects);
    EXPECT_EQ(s.soundIds.data(), sounds);
    EXPECT_EQ(s.SizeBytes(), size);
}

// A snapshot of another match, of a match not begun, or a damaged one is
// refused, and the match stays as it was.
TEST(MatchSnapshot, ForeignOrDamagedSnapshotsAreRefused) {
    GAME::MatchRules r;
    r.annihilation = true;
    r.matchTime = 0;
    const GAME::MatchRules rules = Modes(r, 6, 4);
    Kit kit(ClassicScheme(), rules, 5);
    // A bomb carried: its record sits after the cells' objects.
    int32_t carrier = -1;
    for (int i = 0; i < 3000 && carrier < 0; ++i) {
        kit.Step();
        for (int p = 0; p < GAME::Players::kCount; ++p)
            if (kit.players[p].heldBomb) carrier = p;
    }
    ASSERT_GE(carrier, 0) << "nobody grabbed a bomb";
    MatchSnapshot good;
    kit.match->TakeSnapshot(good);
    ASSERT_GE(good.players[carrier].heldBomb, 0);
    kit.Play(5);

    GAME::Scheme otherScheme = ClassicScheme();
    otherScheme.brickDensity = 50;
    GAME::MatchRules otherRules = rules;
    otherRules.bombCountdown = 3;
    Kit otherMatch(otherScheme, rules, 5), otherRulesMatch(ClassicScheme(), otherRules, 5);
    MatchSnapshot foreignScheme, foreignRules;
    otherMatch.match->TakeSnapshot(foreignScheme);
    otherRulesMatch.match->TakeSnapshot(foreignRules);

    auto damaged = [&](const std::function<void(MatchSnapshot&)>& change) {
        MatchSnapshot s = good;
        change(s);
        return s;
    };
    const size_t cellObjects = static_cast<size_t>(good.players[carrier].heldBomb);
    ASSERT_GT(cellObjects, 0u);
    const struct {
        const char* name;
        MatchSnapshot snapshot;
    } cases[] = {
        {"another scheme", foreignScheme},
        {"other rules", foreignRules},
        {"another identity", damaged([](MatchSnapshot& s) { s.match.identity ^= 1; })},
        {"a phase beyond the last", damaged([](MatchSnapshot& s) { s.match.phase = 5; })},
        {"a world beyond the last", damaged([](MatchSnapshot& s) { s.match.roundWorld = 11; })},
        {"a generator past its words", damaged([](MatchSnapshot& s) { s.random.remaining = 625; })},
        {"a cell kind that does not exist", damaged([](MatchSnapshot& s) { s.cells[40].kind = 6; })},
        {"cell objects beyond the list", damaged([](MatchSnapshot& s) { s.cells[40].objectCount += 1000; })},
        {"an object of no class", damaged([](MatchSnapshot& s) { s.objects[0].objectClass = 0; })},
        {"an owner beyond the players", damaged([](MatchSnapshot& s) { s.objects[0].owner = 10; })},
        {"a bomb that says it is a flame",
         damaged([&](MatchSnapshot& s) { s.objects[cellObjects].kind = GAME::KindFlame; })},
        {"a bomb animation beyond the table",
         damaged([&](MatchSnapshot& s) { s.objects[cellObjects].anim = GAME::AnimCount; })},
        {"an object off the arena", damaged([](MatchSnapshot& s) { s.objects[0].position.SetCell(19, 3); })},
        {"a position and cell that disagree", damaged([](MatchSnapshot& s) { s.objects[0].position.cellX += 1; })},
        {"a carried bomb that lies in a cell", damaged([&](MatchSnapshot& s) { s.players[carrier].heldBomb = 0; })},
        {"a carried bomb nobody holds", damaged([&](MatchSnapshot& s) { s.players[carrier].heldBomb = -1; })},
        {"a bomb carried twice",
         damaged([&](MatchSnapshot& s) { s.players[(carrier + 1) % 10].heldBomb = s.players[carrier].heldBomb; })},
        {"an animation beyond the table", damaged([](MatchSnapshot& s) { s.players[2].animIndex = GAME::AnimCount; })},
        {"a player state that does not exist", damaged([](MatchSnapshot& s) { s.players[2].state = 7; })},
        {"a brain aiming at nobody", damaged([](MatchSnapshot& s) { s.players[7].brain.target = 10; })},
        {"a sound slot with other variants", damaged([](MatchSnapshot& s) { s.sounds[3].variantLength += 1; })},
        {"sound lists longer than the ids", damaged([](MatchSnapshot& s) { s.soundIds.pop_back(); })},
        {"no arena but objects", damaged([](MatchSnapshot& s) { s.match.hasArena = 0; })},
    };
    for (const auto& c : cases) {
        MatchSnapshot before, after;
        kit.match->TakeSnapshot(before);
        EXPECT_FALSE(kit.match->RestoreSnapshot(c.snapshot)) << c.name;
        kit.match->TakeSnapshot(after);
        EXPECT_TRUE(after == before) << c.name << ": the refused snapshot changed the match";
    }
    // A match that has not begun takes none, not even its own.
    GAME::Match idle(kit.players, kit.rng, kit.sfx, kit.timing, kit.worlds);
    MatchSnapshot none;
    idle.TakeSnapshot(none);
    EXPECT_EQ(none.match.identity, 0u);
    EXPECT_FALSE(idle.RestoreSnapshot(none));
    EXPECT_FALSE(idle.RestoreSnapshot(good));
    // The good one still restores, carried bomb and all.
    ASSERT_TRUE(kit.match->RestoreSnapshot(good));
    EXPECT_NE(kit.players[carrier].heldBomb, nullptr);
}

// What the next frames read and the snapshot keeps, the state hash sees too:
// a carried bomb whole, where the generator's sequence stands, the world's
// brick timing.
TEST(MatchSnapshot, StateHashSeesWhatTheNextFramesRead) {
    GAME::MatchRules r;
    r.annihilation = true;
    r.matchTime = 0;
    Kit kit(ClassicScheme(), Modes(r, 2, 0), 9);
    kit.Play(3);
    GAME::Playfield& pf = *kit.match->Arena();
    GAME::Player& p = kit.players[0];
    ASSERT_TRUE(pf.LayBomb(p));
    p.heldBomb = pf.TakeBomb(pf.CellAt(p.position));
    ASSERT_NE(p.heldBomb, nullptr);
    MatchSnapshot base;
    kit.match->TakeSnapshot(base);
    const uint64_t hash = kit.match->StateHash();
    const struct {
        const char* name;
        void (*change)(Kit&);
    } cases[] = {
        {"the carried bomb's owner", [](Kit& k) { k.players[0].heldBomb->owner = &k.players[1]; }},
        {"the carried bomb's flame", [](Kit& k) { ++k.players[0].heldBomb->flameLength; }},
        {"the carried bomb's motion", [](Kit& k) { k.players[0].heldBomb->motionX = 1; }},
        {"the carried bomb's jelly", [](Kit& k) { k.players[0].heldBomb->jelly = !k.players[0].heldBomb->jelly; }},
        {"the carried bomb's kind", [](Kit& k) { k.players[0].heldBomb->kind = GAME::KindFlyingBomb; }},
        {"the generator's count of draws",
         [](Kit& k) {
             Orvel::RandomGenerator::State s;
             k.rng.SaveState(s);
             ++s.draws;
             k.rng.LoadState(s);
         }},
        {"the generator's seed",
         [](Kit& k) {
             Orvel::RandomGenerator::State s;
             k.rng.SaveState(s);
             s.lastSeed ^= 2;
             k.rng.LoadState(s);
         }},
        {"the brick timing",
         [](Kit& k) {
             GAME::WorldInfo w = k.match->Arena()->World();
             w.brickBreak.SetUniform(w.brickBreak.frameCount + 1, Fixed::FromInt(20), false);
             k.match->Arena()->SetWorld(w);
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kit.match->RestoreSnapshot(base)) << c.name;
        ASSERT_EQ(kit.match->StateHash(), hash) << c.name;
        c.change(kit);
        EXPECT_NE(kit.match->StateHash(), hash) << c.name;
    }
}

}  // namespace
