// The match screen and its messages, driven frame by frame through a game
// manager on a hand-moved clock, on the free data set: rounds that end in a
// draw or with a survivor, the two-second rule of the result message, the
// victory screen, pause, Escape, random worlds, human slots without their
// profile, two people on one keyboard, and the same match state as the
// headless simulation for the same seed, rules and inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/DisplayFacts.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "engine/core/Utf8.h"
#include "engine/input/Input.h"
#include "engine/input/InputBinding.h"
#include "engine/input/KeyTable.h"
#include "engine/render/RAL.h"
#include "engine/render/RAL_FrameRenderer.h"
#include "engine/render/RenderResources.h"
#include "game/legacy/Animations.h"
#include "game/legacy/Image.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/AnimTiming.h"
#include "game/match/FieldTypes.h"
#include "game/match/FrameStep.h"
#include "game/match/Match.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/Replay.h"
#include "game/match/ReplayPlayer.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "game/match/StateHash.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkRound.h"
#include "game/net/NetworkSessionMoves.h"
#include "game/profiles/Profiles.h"
#include "game/screens/BaseState.h"
#include "game/screens/Draw.h"
#include "game/screens/InGame.h"
#include "game/screens/Result.h"
#include "game/screens/ScreenNetworkListener.h"
#include "game/screens/Victory.h"
#include "game/view/MatchView.h"
#include "render/GLTestContext.h"
#include "screens/ScreenTestSupport.h"
#include "support/TestAssets.h"
#include "support/TestFiles.h"

namespace GAME {
// The test gives its own host a settings store of its own.
struct NetworkGameTestAccess {
    static void UseSettings(NetworkGame& g, Orvel::Settings* s) { g.settings = s; }
};
}  // namespace GAME

namespace {

namespace fs = std::filesystem;
using GAME::InGame;

using screentest::HandClock;

// Transitions that finish after a tenth of a second, so switches complete
// whatever the program's own transition files look like.
const char* const kQuickTransition =
    "<layout><coords value=\"0,0,640,480\"/><item id=\"t\"/><animation id=\"main\"><item value=\"t\">"
    "<key value=\"0\"/><key value=\"0.1\"><setvar id=\"finished\" value=\"1\"/></key></item></animation></layout>";

// The program's XML files, texts and the match layouts with the free data
// set's converted sprites (read through a link), in a resource folder of this
// process, made on first use. ctest runs each test in a process of its own:
// what takes seconds to make, the sprites, is made once per build
// (tests/support/TestAssets.h); the folder itself takes a few milliseconds,
// and a test may change it.
class MatchResources {
public:
    static MatchResources& Get() {
        static MatchResources r;
        return r;
    }
    bool Ok() const { return ok; }
    const std::string& Error() const { return error; }
    std::string dir;
    // The folder goes with the object at the program's end (an exit handler
    // registered while it was being made would run after it is gone).
    ~MatchResources() { fixtures::RemoveFolder(dir); }

private:
    MatchResources() {
        if (testassets::ConvertedSprites().empty() || testassets::FreeDataFolder().empty()) {
            error = "no free data set or converted sprites";
            return;
        }
        dir = fixtures::MakeTempFolder("matchscreens");
        if (dir.empty()) {
            error = "no temporary folder";
            return;
        }
        if (!testassets::TreeResources(dir, testassets::Sprites::Linked,
                                       {"locale_en.xml", "locale_de.xml", "layout_style.xml", "layout_ingame.xml",
                                        "layout_draw.xml", "layout_result.xml", "layout_victory.xml"},
                                       error))
            return;
        for (const char* name : {"layout_enter.xml", "layout_enter2.xml", "layout_exit.xml", "layout_exit2.xml",
                                 "layout_msg_enter.xml", "layout_msg_exit.xml"})
            std::ofstream(dir + "/" + name) << kQuickTransition;
        std::ofstream(dir + "/layout_stub.xml") << "<layout/>";
        ok = true;
    }
    bool ok = false;
    std::string error;
};

// Remembers the song playing (0 after a stop).
class SongLog : public Orvel::AudioOutput {
public:
    void LoadSound(Orvel::NameId) override {}
    void PlaySound(Orvel::NameId) override {}
    void StopAllSounds() override {}
    void PlayMusic(Orvel::NameId id) override { playing = id; }
    void StopMusic() override { playing = 0; }
    bool MusicPlaying() const override { return playing != 0; }
    void Update(float) override {}
    Orvel::NameId playing = 0;
};

// The level selection stands in for the screen the match returns to.
class LevelSelectStub : public GAME::BaseState {
public:
    LevelSelectStub() : GAME::BaseState(GAME::StateLevelSelect, "layout_stub.xml", -1) {}
};

// The settings a match reads, with the level selection's defaults.
struct Rules {
    const char* key;
    const char* value;
};
const Rules kDefaults[] = {
    {"world_index", "0"},       {"scheme_file", "0"},       {"games_to_win", "3"},   {"kills_win", "0"},
    {"match_time", "180"},      {"hurry_wall_size", "3"},   {"start_position", "2"}, {"team_mode", "0"},
    {"anihilation_mode", "0"},  {"get_ready", "0"},         {"bomb_countdown", "2"}, {"powerful_extras_delay", "0"},
    {"no_sleepy_players", "0"}, {"hockey_rink_slide", "2"},
};

class MatchScreens : public ::testing::Test {
protected:
    void SetUp() override {
        MatchResources& r = MatchResources::Get();
        ASSERT_TRUE(r.Ok()) << r.Error();
        Orvel::PathBuilder::SetResourceFolderOverride(r.dir.c_str());
        Orvel::PathBuilder::SetDataFolderOverride(testassets::FreeDataFolder().c_str());
        GAME::RegisterImageDecoders();
        GAME::SpriteFolder::Instance().Refresh();
        GAME::Schemes::Instance().Clear();
        GAME::BaseState::SetAttractMode(false);
        // These screens run without a renderer (as headless tests do); the
        // drawing test below starts one of its own.
        if (Orvel::RAL::IsStarted()) Orvel::RAL::Stop();

        Orvel::Settings& s = Orvel::Settings::Instance();
        for (const Rules& d : kDefaults) Set(d.key, d.value);
        char key[32];
        for (int i = 0; i < GAME::Players::kCount; ++i) {
            std::snprintf(key, sizeof key, "player_%d_mode", i);
            Set(key, "0");
            std::snprintf(key, sizeof key, "player_%d_profile", i);
            if (s.Exists(key)) s.Remove(key);
        }
        Set("ctrl_count", "3");
        Set("ctrl_0_name", "Anna");
        Set("ctrl_1_name", "Ben");
        Set("ctrl_2_name", "Cleo");

        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
        // As the game registers it: a network session's messages around the states.
        manager->SetFrameHook(&GAME::ScreenNetworkListener::Instance());
        input = Orvel::Input::Main();
        GAME::Profiles::Instance().Load();
        manager->RegisterState(level = new LevelSelectStub());
        manager->RegisterState(game = new InGame());
        manager->RegisterState(victory = new GAME::Victory());
        Frame();
        ASSERT_EQ(manager->Current(), level);
    }
    void TearDown() override {
        manager->SetAudio(nullptr);
        Orvel::GameManager::Destroy();
        // The settings are the process's: the next test starts without these.
        for (const std::string& key : keysSet) Orvel::Settings::Instance().Remove(key.c_str());
    }

    void Set(const char* key, const char* value) {
        Orvel::Settings& s = Orvel::Settings::Instance();
        s.Register(key, value, false);
        s.Set(key, value);
        keysSet.insert(key);
    }
    void SetInt(const char* key, int value) { Set(key, std::to_string(value).c_str()); }
    void Slot(int slot, GAME::PlayerMode mode, const char* profile = nullptr) {
        char key[32];
        std::snprintf(key, sizeof key, "player_%d_mode", slot);
        SetInt(key, static_cast<int>(mode));
        std::snprintf(key, sizeof key, "player_%d_profile", slot);
        if (profile) Set(key, profile);
    }

    // One frame of a 60th of a second with these keys held and this code
    // (the frame limiter's sleep at the end of each update makes up the rest).
    void Frame(Orvel::NavCode nav = Orvel::NavCode::None, const std::vector<uint32_t>& keys = {}) {
        for (uint32_t k : keys) {
            Orvel::InputBinding b;
            b.SetKey(k);
            input->Feed(b);
        }
        // Keys and navigation are activity, which keeps the idle countdown off.
        if (nav != Orvel::NavCode::None || !keys.empty()) manager->SetInputActivity();
        manager->Navigate(nav);
        clock.Advance(1.0 / 60.0 - 0.016);
        manager->Update();
        manager->Draw();
    }
    // Frames until the condition holds; false when it did not within `limit` frames.
    template <typename Condition>
    bool RunUntil(Condition done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Frames of the longest step a screen takes (0.05 s) without any input,
    // for `seconds` of the game's time.
    void LeftAlone(float seconds) {
        for (int i = 0; i * 0.05f < seconds; ++i) {
            manager->Navigate(Orvel::NavCode::None);
            clock.Advance(0.05);
            manager->Update();
            manager->Draw();
        }
    }
    // Escape in the match opens the leave question (once it is up: true).
    bool AskToLeave() {
        Frame(Orvel::NavCode::Back);
        return RunUntil([&] { return game->Asking(); }, 60);
    }
    // Escape, then "Yes" on the question: the match is left.
    void Leave() {
        ASSERT_TRUE(AskToLeave());
        Frame(Orvel::NavCode::Up);
        Frame(Orvel::NavCode::Confirm);
        ASSERT_TRUE(RunUntil([&] { return manager->Current() == level; }, 120));
    }
    // Enters the match and waits for its first round to be played.
    void StartMatch() {
        manager->SwitchState(GAME::StateInGame);
        ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhasePlaying; }, 120));
        ASSERT_EQ(manager->Current(), game);
        ASSERT_TRUE(game->Ready());
    }
    GAME::Players& Roster() { return GAME::Players::Instance(); }
    Orvel::GameState* Message() { return game->SubStates().Current(); }
    // Kills these players between two frames, as flames would in one frame.
    void Kill(std::initializer_list<int> slots) {
        for (int s : slots) Roster()[s].state = GAME::PlayerState::Dead;
    }
    // Waits until the message has been up for more than `seconds`.
    bool ShownFor(GAME::BaseState* m, float seconds) {
        return RunUntil([&] { return m->TimeInState() > seconds; }, 400);
    }

    HandClock clock;
    SongLog audio;
    Orvel::GameManager* manager = nullptr;
    Orvel::Input* input = nullptr;
    LevelSelectStub* level = nullptr;
    InGame* game = nullptr;
    GAME::Victory* victory = nullptr;
    std::set<std::string> keysSet;
};

}  // namespace

TEST_F(MatchScreens, LastTwoDyingInOneFrameShowTheDrawThenTheResult) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    // The world's song plays (world 0 names "green_acres.ogg"), the messages have theirs.
    EXPECT_STREQ(game->RoundMusic(), "green_acres");
    EXPECT_EQ(audio.playing, Orvel::HashName("green_acres"));
    Kill({0, 1});
    // The end countdown of two seconds, then the draw message.
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseDraw; }, 400));
    EXPECT_EQ(audio.playing, Orvel::HashName("draw"));
    EXPECT_EQ(Roster()[0].wins + Roster()[1].wins, 0);
    Frame();
    auto* draw = dynamic_cast<GAME::Draw*>(Message());
    ASSERT_NE(draw, nullptr);
    ASSERT_TRUE(ShownFor(draw, 2.0f));
    Frame(Orvel::NavCode::Confirm);
    Frame();
    // The result opens inside the draw message.
    auto* result = dynamic_cast<GAME::Result*>(draw->SubStates().Current());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Message(), draw);
    GAME::Result::Line lines[11];
    const int n = GAME::Result::MakeLines(Roster(), lines, 11);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(lines[0].text, "(Match winner must score 3 victories)");
    // Each slot's line names who plays it.
    EXPECT_STREQ(lines[1].text, "Player 1 (Anna)  score: 0  (kills: 0)");
    EXPECT_STREQ(lines[2].text, "Player 2 (Ben)  score: 0  (kills: 0)");
    GAME::Result::RoundWinnerLine(Roster(), lines[0]);
    EXPECT_STREQ(lines[0].text, "Nobody wins this round.");
    ASSERT_TRUE(ShownFor(result, 2.0f));
    Frame(Orvel::NavCode::Confirm);
    // Both messages close and the next round starts.
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhasePlaying && !Message(); }, 120));
    EXPECT_EQ(game->CurrentMatch()->RoundsPlayed(), 2);
    EXPECT_EQ(audio.playing, Orvel::HashName("green_acres"));
}

// A name that says no more than the slot's number ("Player 2", as a network
// player whose nick is not known is called) is not said twice.
TEST_F(MatchScreens, AResultLineNamesASlotOnce) {
    Set("ctrl_1_name", "Player 2");
    GAME::Profiles::Instance().Load();
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Player 2");
    Slot(2, GAME::PlayerMode::Computer, "");
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    GAME::Result::Line lines[11];
    ASSERT_EQ(GAME::Result::MakeLines(Roster(), lines, 11), 4);
    EXPECT_STREQ(lines[1].text, "Player 1 (Anna)  score: 0  (kills: 0)");
    EXPECT_STREQ(lines[2].text, "Player 2  score: 0  (kills: 0)");
    EXPECT_STREQ(lines[3].text, "Player 3 (AI 3)  score: 0  (kills: 0)");
}

TEST_F(MatchScreens, TimeRunningOutWithTwoAliveIsADraw) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    SetInt("match_time", 3);
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    ASSERT_TRUE(RunUntil([&] { return game->Phase() != InGame::PhasePlaying; }, 400));
    EXPECT_EQ(game->Phase(), InGame::PhaseDraw);
    EXPECT_TRUE(Roster()[0].IsAlive());
    EXPECT_TRUE(Roster()[1].IsAlive());
    EXPECT_EQ(Roster()[0].wins + Roster()[1].wins, 0);
}

TEST_F(MatchScreens, ResultIgnoresConfirmInItsFirstTwoSeconds) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    Kill({1});
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseResult; }, 400));
    EXPECT_EQ(Roster()[0].wins, 1);
    Frame();
    auto* result = dynamic_cast<GAME::Result*>(Message());
    ASSERT_NE(result, nullptr);
    // Pressed at about one second: nothing, neither now nor once two seconds are up.
    ASSERT_TRUE(ShownFor(result, 1.0f));
    Frame(Orvel::NavCode::Confirm);
    ASSERT_TRUE(ShownFor(result, 2.5f));
    EXPECT_FALSE(game->ResultDismissed());
    EXPECT_EQ(Message(), result);
    EXPECT_EQ(game->Phase(), InGame::PhaseResult);
    // After two seconds the press dismisses it; Escape there closes the
    // message only, the match goes on.
    Frame(Orvel::NavCode::Back);
    EXPECT_EQ(game->Phase(), InGame::PhaseStartRound);
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhasePlaying && !Message(); }, 120));
    EXPECT_FALSE(manager->IsSwitchPending());
    EXPECT_EQ(manager->Current(), game);
}

TEST_F(MatchScreens, WonMatchEndsInTheVictoryScreen) {
    struct Case {
        bool killsWin;
        bool teamMode;
        const char* picture;
        const char* roundWinner;
        int firstRow;  // the slot the victory table puts first
        const char* headline;
    };
    // The round goes to slot 2 (team 0); with "kills_win" nobody has a kill: a tie.
    const Case cases[] = {{false, false, "victory2", "Player 3 (Cleo) wins the round!", 2, "Cleo wins the match!"},
                          {true, false, "drawtex", "Player 3 (Cleo) wins the round!", 1, "The match ends in a draw!"},
                          {false, true, "team0", "Team 1 wins the round!", 2, "Team 1 wins the match!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        if (manager->Current() != level) {
            manager->SwitchState(GAME::StateLevelSelect);
            ASSERT_TRUE(RunUntil([&] { return manager->Current() == level; }, 120));
        }
        Slot(1, GAME::PlayerMode::Human, "Ben");
        Slot(2, GAME::PlayerMode::Human, "Cleo");
        SetInt("games_to_win", 1);
        SetInt("kills_win", c.killsWin);
        SetInt("team_mode", c.teamMode);
        ASSERT_NO_FATAL_FAILURE(StartMatch());
        Kill({1});
        ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseResult; }, 400));
        Frame();
        auto* result = dynamic_cast<GAME::Result*>(Message());
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(ShownFor(result, 2.0f));
        GAME::Result::Line winner;
        GAME::Result::RoundWinnerLine(Roster(), winner);
        EXPECT_STREQ(winner.text, c.roundWinner);
        if (c.teamMode) {
            // The round went to slot 2's team, which is team 1 on screen.
            GAME::Result::Line lines[11];
            ASSERT_EQ(GAME::Result::MakeLines(Roster(), lines, 11), 3);
            EXPECT_STREQ(lines[0].text, "(Match winner must score 1 victory)");
            EXPECT_STREQ(lines[1].text, "Team 1  score: 1  (kills: 0)");
            EXPECT_STREQ(lines[2].text, "Team 2  score: 0  (kills: 0)");
        }
        Frame(Orvel::NavCode::Confirm);
        // The won match keeps its message until the victory screen takes over.
        EXPECT_TRUE(game->ResultDismissed());
        EXPECT_EQ(Message(), result);
        ASSERT_TRUE(RunUntil([&] { return manager->Current() == victory; }, 120));
        Orvel::Layout* main = victory->GetLayout(Orvel::LayoutMain);
        ASSERT_NE(main, nullptr);
        EXPECT_STREQ(main->GetVariable("picture").CStr(), c.picture);
        // The winner by name, as the match called them.
        EXPECT_STREQ(main->GetVariable("winner").CStr(), c.headline);
        // A drawn match is no victory.
        EXPECT_STREQ(main->GetVariable("title_text").CStr(),
                     std::strcmp(c.picture, "drawtex") == 0 ? "Draw!" : "Victory!");
        // The table: both players, the best first.
        GAME::Victory::Row rows[10];
        ASSERT_EQ(GAME::Victory::MakeTable(Roster(), rows, 10), 2);
        EXPECT_EQ(rows[0].slot, c.firstRow);
        EXPECT_EQ(rows[c.firstRow == 2 ? 0 : 1].wins, 1);
        EXPECT_STREQ(InGame::PlayerName(2), "Cleo");
        // Leaving needs a press and three seconds on screen.
        Frame(Orvel::NavCode::Confirm);
        for (int i = 0; i < 60; ++i) Frame();
        EXPECT_EQ(manager->Current(), victory);
        ASSERT_TRUE(RunUntil([&] { return manager->Current() == level; }, 300));
        EXPECT_GT(victory->TimeInState(), GAME::Victory::kMinSeconds);
    }
}

TEST_F(MatchScreens, OnceThePeopleAreDeadTheRoundPlaysFasterOrSkipsToItsEnd) {
    // Two people and three computers; the people die early. The round then
    // ends the same whether it is watched, watched at 4x or skipped.
    struct End {
        uint64_t arena = 0, players = 0, rng = 0;
        int32_t rounds = 0;
    };
    enum How { Watch, Fast, Skip };
    auto play = [&](How how, End& end) {
        Slot(0, GAME::PlayerMode::Human, "Anna");
        Slot(1, GAME::PlayerMode::Human, "Ben");
        for (int i = 2; i < 5; ++i) Slot(i, GAME::PlayerMode::Computer);
        SetInt("match_time", 30);
        Orvel::RandomGenerator::Instance().Seed(777);
        for (int i = 0; i < GAME::Players::kCount; ++i) Roster()[i].position = GAME::GridPosition();
        ASSERT_NO_FATAL_FAILURE(StartMatch());
        for (int i = 0; i < 30; ++i) Frame();
        // While a person lives, F is no fast forward.
        const Orvel::Fixed before = game->CurrentMatch()->Arena()->timeLeft;
        Frame(Orvel::NavCode::None, {Orvel::Dik::F});
        EXPECT_EQ(before - game->CurrentMatch()->Arena()->timeLeft, GAME::FrameStep());
        EXPECT_FALSE(game->OnlyComputersLeft());
        Kill({0, 1});
        Frame();
        ASSERT_TRUE(game->OnlyComputersLeft());
        if (how == Skip) {
            Frame(Orvel::NavCode::Confirm);
            EXPECT_TRUE(game->Skipping() || game->Phase() != InGame::PhasePlaying);
        }
        if (how == Fast && game->Phase() == InGame::PhasePlaying) {
            const Orvel::Fixed left = game->CurrentMatch()->Arena()->timeLeft;
            Frame(Orvel::NavCode::None, {Orvel::Dik::F});
            EXPECT_EQ(left - game->CurrentMatch()->Arena()->timeLeft,
                      GAME::FrameStep() * Orvel::Fixed::FromInt(InGame::kFastForward));
        }
        ASSERT_TRUE(RunUntil(
            [&] {
                if (how == Fast && game->Phase() == InGame::PhasePlaying) Frame(Orvel::NavCode::None, {Orvel::Dik::F});
                return game->Phase() != InGame::PhasePlaying;
            },
            2500));
        EXPECT_FALSE(game->Skipping());
        end.arena = game->CurrentMatch()->Arena()->Hash(GAME::kHashSeed);
        end.players = Roster().Hash(GAME::kHashSeed);
        end.rng = game->CurrentMatch()->Random().StateHash();
        end.rounds = game->CurrentMatch()->RoundsPlayed();
    };
    End watched, fast, skipped;
    ASSERT_NO_FATAL_FAILURE(play(Watch, watched));
    for (auto [how, end] : {std::pair<How, End*>{Fast, &fast}, {Skip, &skipped}}) {
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(play(how, *end));
        SCOPED_TRACE(how == Fast ? "fast" : "skipped");
        EXPECT_EQ(end->arena, watched.arena);
        EXPECT_EQ(end->players, watched.players);
        EXPECT_EQ(end->rng, watched.rng);
        EXPECT_EQ(end->rounds, watched.rounds);
    }
}

TEST_F(MatchScreens, PauseFreezesTheGetReadyFade) {
    Slot(0, GAME::PlayerMode::Computer);
    Slot(1, GAME::PlayerMode::Computer);
    Set("get_ready", "1");
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    // Paused while the fade is on its way out.
    ASSERT_TRUE(RunUntil([&] { return game->GetReadyFade() < 0.9f; }, 300));
    const float fade = game->GetReadyFade();
    ASSERT_GT(fade, 0.0f);
    const Orvel::Fixed countdown = game->CurrentMatch()->Arena()->getReadyCountdown;
    const uint64_t hash = game->CurrentMatch()->StateHash();
    Frame(Orvel::NavCode::Pause);
    ASSERT_TRUE(game->Paused());
    for (int i = 0; i < 60; ++i) {
        Frame();
        ASSERT_EQ(game->GetReadyFade(), fade);
    }
    EXPECT_EQ(game->CurrentMatch()->Arena()->getReadyCountdown, countdown);
    EXPECT_EQ(game->CurrentMatch()->StateHash(), hash);
    Frame(Orvel::NavCode::Pause);
    EXPECT_FALSE(game->Paused());
    Frame();
    EXPECT_LT(game->CurrentMatch()->Arena()->getReadyCountdown, countdown);
}

TEST_F(MatchScreens, EscapeAsksFirstThenLeadsBackToTheLevelSelection) {
    Slot(0, GAME::PlayerMode::Computer);
    Slot(1, GAME::PlayerMode::Computer);
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    for (int i = 0; i < 30; ++i) Frame();
    // Asked, the match stands still; "No" (Return on the first choice, and
    // Escape) goes on with it.
    for (Orvel::NavCode answer : {Orvel::NavCode::Confirm, Orvel::NavCode::Back}) {
        ASSERT_TRUE(AskToLeave());
        const uint64_t hash = game->CurrentMatch()->StateHash();
        for (int i = 0; i < 60; ++i) Frame();
        EXPECT_EQ(game->CurrentMatch()->StateHash(), hash);
        Frame(answer);
        ASSERT_TRUE(RunUntil([&] { return game->SubStates().Current() == nullptr; }, 120));
        EXPECT_EQ(manager->Current(), game);
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_NE(game->CurrentMatch()->StateHash(), hash) << "the match goes on";
    }
    ASSERT_NO_FATAL_FAILURE(Leave());
    // The match went with the screen.
    EXPECT_EQ(game->CurrentMatch(), nullptr);
}

// Left alone for longer than the idle timeout of any menu or message, the
// match stays with its scores: no idle countdown runs under the leave
// question or a result message, in the pause, or in the match itself.
TEST_F(MatchScreens, NothingOnTheMatchScreenFallsIdle) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    // Anna wins the first round; the result is dismissed (after its two seconds).
    auto winRound = [&] {
        Kill({1});
        if (!RunUntil([&] { return game->Phase() == InGame::PhaseResult && Message(); }, 400)) return false;
        return ShownFor(static_cast<GAME::BaseState*>(Message()), 2.0f);
    };
    const struct {
        const char* what;
        std::function<bool()> open;
        std::function<bool()> stillOpen;
    } cases[] = {
        {"the leave question after a won round",
         [&] {
             if (!winRound()) return false;
             Frame(Orvel::NavCode::Confirm);
             if (!RunUntil([&] { return game->Phase() == InGame::PhasePlaying && !Message(); }, 120)) return false;
             return AskToLeave();
         },
         [&] { return game->Asking(); }},
        {"the result message", winRound,
         [&] { return game->Phase() == InGame::PhaseResult && dynamic_cast<GAME::Result*>(Message()); }},
        {"the pause",
         [&] {
             Frame(Orvel::NavCode::Pause);
             return game->Paused();
         },
         [&] { return game->Paused(); }},
        {"the match playing, nobody touching the keys", [] { return true; },
         [&] { return game->Phase() == InGame::PhasePlaying && !Message(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager->SwitchState(GAME::StateInGame);
        ASSERT_TRUE(RunUntil([&] { return manager->Current() == game && game->Phase() == InGame::PhasePlaying; }, 120));
        ASSERT_TRUE(c.open());
        const int wins = Roster()[0].wins;
        LeftAlone(70.0f);
        ASSERT_EQ(manager->Current(), game) << "the match was thrown away";
        EXPECT_FALSE(manager->IsSwitchPending());
        ASSERT_NE(game->CurrentMatch(), nullptr);
        EXPECT_TRUE(c.stillOpen());
        EXPECT_EQ(Roster()[0].wins, wins);
        // Every screen shown kept its whole timeout.
        for (Orvel::GameState* s = game; s; s = s->SubStates().Current()) {
            const auto* shown = dynamic_cast<GAME::BaseState*>(s);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shown->IdleCountdownRuns()) << "state " << s->Id();
            EXPECT_EQ(shown->IdleCountdown(), shown->IdleTimeout()) << "state " << s->Id();
        }
        manager->SwitchState(GAME::StateLevelSelect);
        ASSERT_TRUE(RunUntil([&] { return manager->Current() == level; }, 120));
    }
    // Where a menu waits, the countdown runs (the level selection has no match to lose).
    EXPECT_TRUE(level->IdleCountdownRuns());
    LeftAlone(1.0f);
    EXPECT_LT(level->IdleCountdown(), level->IdleTimeout());
}

TEST_F(MatchScreens, ALeftMatchIsKeptAsTheLastReplayAndPlaysBackTheSame) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    for (int i = 1; i < 4; ++i) Slot(i, GAME::PlayerMode::Computer);
    SetInt("match_time", 30);
    Set(GAME::Replay::kRecordSetting, "1");
    Orvel::StringDynA path, error;
    GAME::Replay::LastReplayPath(path);
    std::remove(path.CStr());
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    // Anna walks about and lays bombs while the computers play.
    const GAME::Profile* anna = GAME::Profiles::Instance().Get(0);
    const int actions[] = {GAME::ActionRight, GAME::ActionDown, GAME::ActionPrimary, GAME::ActionLeft, GAME::ActionUp};
    // Once she is dead she lets go (her fire button would skip the round).
    for (int f = 0; f < 600; ++f) {
        std::vector<uint32_t> held;
        if (!Roster()[0].IsDead()) held.push_back(anna->Trigger(actions[(f / 40) % 5])->binding.code);
        Frame(Orvel::NavCode::None, held);
    }
    ASSERT_NO_FATAL_FAILURE(Leave());

    GAME::Replay replay;
    ASSERT_TRUE(replay.Load(path.CStr(), error)) << error.CStr();
    GAME::ReplayPlayer player(replay);
    GAME::Scheme* scheme = player.FindScheme(GAME::Schemes::Instance(), error);
    ASSERT_NE(scheme, nullptr) << error.CStr();
    // The pieces the replay is played with, fresh.
    GAME::Players players;
    Orvel::RandomGenerator rng;
    GAME::SfxManager sfx;
    sfx.LoadTable();
    GAME::AnimatedWorldSource worlds;
    GAME::Match again(players, rng, sfx, game->Timing(), worlds);
    ASSERT_TRUE(player.Begin(again, *scheme, error)) << error.CStr();
    EXPECT_EQ(player.PlayToEnd(again), GAME::ReplayPlayer::Status::Finished) << player.Error().CStr();
    EXPECT_TRUE(player.EndMatches(again));
    EXPECT_GT(player.FramesPlayed(), 500);

    // With recording off, the last replay stays as it was.
    Set(GAME::Replay::kRecordSetting, "0");
    const auto written = std::filesystem::last_write_time(path.CStr());
    manager->SwitchState(GAME::StateInGame);
    ASSERT_TRUE(RunUntil([&] { return manager->Current() == game && game->Phase() == InGame::PhasePlaying; }, 120));
    for (int f = 0; f < 30; ++f) Frame();
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(std::filesystem::last_write_time(path.CStr()), written);
}

TEST_F(MatchScreens, WithoutASchemeNoRoundStartsAndEscapeStillLeaves) {
    Slot(0, GAME::PlayerMode::Computer);
    Slot(1, GAME::PlayerMode::Computer);
    SetInt("scheme_file", 9999);
    manager->SwitchState(GAME::StateInGame);
    ASSERT_TRUE(RunUntil([&] { return manager->Current() == game; }, 60));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(game->Ready());
    EXPECT_EQ(game->Phase(), InGame::PhaseStartRound);
    EXPECT_EQ(game->CurrentMatch()->Arena(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Leave());
}

// A scheme file that lost its rows or start positions would give a blank
// arena: the match does not start, the screen names the file and what is
// missing, and standard error says what --check-data says.
TEST_F(MatchScreens, ADamagedSchemeStartsNoMatchAndSaysWhy) {
    const std::string folder = MatchResources::Get().dir + "/damaged_schemes/";
    std::filesystem::create_directories(folder);
    std::string rows;
    for (int y = 0; y < 11; ++y) rows += "-R," + std::to_string(y) + ",:::::::::::::::\n";
    std::ofstream(folder + "CUT.SCH", std::ios::binary) << rows.substr(0, rows.find("-R,4"));
    ASSERT_TRUE(GAME::Schemes::Instance().BuildFrom(folder.c_str()));
    Slot(0, GAME::PlayerMode::Computer);
    Slot(1, GAME::PlayerMode::Computer);
    SetInt("scheme_file", 0);
    ::testing::internal::CaptureStderr();
    manager->SwitchState(GAME::StateInGame);
    const bool entered = RunUntil([&] { return manager->Current() == game; }, 60);
    for (int i = 0; entered && i < 30; ++i) Frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(entered);
    EXPECT_FALSE(game->Ready());
    EXPECT_EQ(game->CurrentMatch()->Arena(), nullptr);
    EXPECT_NE(err.find("the match cannot start: SCHEMES/CUT.SCH is truncated or damaged: 4 of 11 arena rows and 0 of "
                       "10 start positions"),
              std::string::npos)
        << err;
    EXPECT_STREQ(game->SchemeProblem().CStr(),
                 "The scheme CUT.SCH is damaged: 4 of 11 rows, 0 of 10 start positions. Esc: back");
    ASSERT_NO_FATAL_FAILURE(Leave());
    GAME::Schemes::Instance().Clear();
    std::filesystem::remove_all(folder);
}

TEST_F(MatchScreens, WorldIndexAboveTenPicksARandomWorldEveryRound) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    SetInt("world_index", 11);
    SetInt("games_to_win", 100);
    Orvel::RandomGenerator::Instance().Seed(5);
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    std::set<int32_t> worlds;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const int32_t w = game->RoundWorld();
        EXPECT_GE(w, 0);
        EXPECT_LE(w, 10);
        worlds.insert(w);
        Kill({0, 1});
        ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseDraw; }, 400));
        // The draw message, then the result inside it.
        GAME::BaseState* draw = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (draw = static_cast<GAME::BaseState*>(Message())) != nullptr; }, 10));
        ASSERT_TRUE(ShownFor(draw, 2.0f));
        Frame(Orvel::NavCode::Confirm);
        GAME::BaseState* result = nullptr;
        ASSERT_TRUE(RunUntil(
            [&] { return (result = static_cast<GAME::BaseState*>(draw->SubStates().Current())) != nullptr; }, 10));
        ASSERT_TRUE(ShownFor(result, 2.0f));
        Frame(Orvel::NavCode::Confirm);
        ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhasePlaying; }, 120));
    }
    EXPECT_GE(worlds.size(), 3u);
}

TEST_F(MatchScreens, HumanSlotWithoutItsProfileTakesNoPart) {
    Slot(0, GAME::PlayerMode::Human, "Nobody");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    Slot(2, GAME::PlayerMode::Human);  // no profile named at all
    Slot(3, GAME::PlayerMode::Computer);
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    EXPECT_FALSE(Roster()[0].IsActive());
    EXPECT_EQ(game->SlotProfile(0), nullptr);
    EXPECT_TRUE(Roster()[1].IsActive());
    ASSERT_NE(game->SlotProfile(1), nullptr);
    EXPECT_STREQ(game->SlotProfile(1)->Name().CStr(), "Ben");
    EXPECT_FALSE(Roster()[2].IsActive());
    EXPECT_TRUE(Roster()[3].IsActive());
    EXPECT_EQ(Roster().ActiveCount(), 2);
    // The one taking part is the last side once the computer player is gone.
    Kill({3});
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseResult; }, 400));
    EXPECT_EQ(Roster()[1].wins, 1);
}

TEST_F(MatchScreens, TwoPeopleOnOneKeyboardMoveTheirOwnPlayers) {
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    GAME::Profiles& profiles = GAME::Profiles::Instance();
    const GAME::Playfield& field = *game->CurrentMatch()->Arena();
    // A free direction next to each player's start, and its key in the player's profile.
    struct Way {
        int dx, dy, action;
    };
    const Way ways[] = {
        {0, -1, GAME::ActionUp}, {0, 1, GAME::ActionDown}, {-1, 0, GAME::ActionLeft}, {1, 0, GAME::ActionRight}};
    for (int mover = 0; mover < 2; ++mover) {
        SCOPED_TRACE(mover);
        const GAME::Player& p = Roster()[mover];
        const GAME::Player& other = Roster()[1 - mover];
        const Way* way = nullptr;
        for (const Way& w : ways)
            if (!field.IsBlocked(field.Cell(p.position.cellX + w.dx, p.position.cellY + w.dy))) way = &w;
        ASSERT_NE(way, nullptr) << "the player is walled in";
        const uint32_t key = profiles.Get(mover)->Trigger(way->action)->binding.code;
        const Orvel::Fixed x0 = p.position.x, y0 = p.position.y;
        const Orvel::Fixed ox = other.position.x, oy = other.position.y;
        for (int i = 0; i < 8; ++i) Frame(Orvel::NavCode::None, {key});
        const Orvel::Fixed dx = p.position.x - x0, dy = p.position.y - y0;
        EXPECT_EQ(dx > Orvel::Fixed(), way->dx > 0);
        EXPECT_EQ(dx < Orvel::Fixed(), way->dx < 0);
        EXPECT_EQ(dy > Orvel::Fixed(), way->dy > 0);
        EXPECT_EQ(dy < Orvel::Fixed(), way->dy < 0);
        EXPECT_EQ(other.position.x, ox);
        EXPECT_EQ(other.position.y, oy);
        for (int i = 0; i < 4; ++i) Frame();
    }
    // The first three profiles share no key.
    std::set<uint32_t> keys;
    for (int p = 0; p < 3; ++p)
        for (int a = 0; a < GAME::ActionCount; ++a) keys.insert(profiles.Get(p)->Trigger(a)->binding.code);
    EXPECT_EQ(keys.size(), 18u);
}

// The match state of the screen and of the headless match: phase, rounds,
// arena, players (scores, brains), the generator and the sound slots' cursors.
// The sound slots' variant lists are left out: every round shuffles them
// further, so they carry the history of the matches the program played before.
void ExpectSameMatch(GAME::Match& shown, GAME::Match& headless, GAME::Players& players, Orvel::RandomGenerator& rng,
                     GAME::SfxManager& sfx) {
    EXPECT_EQ(shown.Phase(), headless.Phase());
    EXPECT_EQ(shown.RoundsPlayed(), headless.RoundsPlayed());
    ASSERT_EQ(shown.Arena() != nullptr, headless.Arena() != nullptr);
    if (shown.Arena()) {
        EXPECT_EQ(shown.Arena()->Hash(GAME::kHashSeed), headless.Arena()->Hash(GAME::kHashSeed));
    }
    EXPECT_EQ(GAME::Players::Instance().Hash(GAME::kHashSeed), players.Hash(GAME::kHashSeed));
    EXPECT_EQ(shown.Random().StateHash(), rng.StateHash());
    for (int32_t s = 0; s < GAME::SoundSlotCount; ++s) {
        EXPECT_EQ(GAME::SfxManager::Instance().Slot(s).cursor, sfx.Slot(s).cursor) << "sound slot " << s;
        EXPECT_EQ(GAME::SfxManager::Instance().Slot(s).activeCount, sfx.Slot(s).activeCount) << "sound slot " << s;
    }
}

TEST_F(MatchScreens, MatchStateEqualsTheHeadlessSimulationFrameByFrame) {
    // Ten players, one of them a person pressing keys, over rounds and their messages.
    Slot(0, GAME::PlayerMode::Human, "Anna");
    for (int i = 1; i < GAME::Players::kCount; ++i) Slot(i, GAME::PlayerMode::Computer);
    SetInt("match_time", 20);
    SetInt("games_to_win", 100);
    SetInt("world_index", 12);
    const uint32_t seed = 4242;
    Orvel::RandomGenerator::Instance().Seed(seed);
    // The process-wide players as a fresh program has them: a computer
    // player's brain starts each round from where its player stood last.
    for (int i = 0; i < GAME::Players::kCount; ++i) Roster()[i].position = GAME::GridPosition();
    manager->SwitchState(GAME::StateInGame);
    ASSERT_TRUE(RunUntil([&] { return manager->Current() == game; }, 60));
    ASSERT_TRUE(game->Ready());

    // The headless side: the pieces --simulate builds a match from.
    GAME::Players players;
    // The shown match's own generator, from where the screen seeded it.
    Orvel::RandomGenerator rng(game->CurrentMatch()->Random().LastSeed());
    GAME::SfxManager sfx;
    sfx.LoadTable();
    GAME::AnimatedWorldSource worlds;
    GAME::Match headless(players, rng, sfx, game->Timing(), worlds);
    GAME::Match& shown = *game->CurrentMatch();
    ASSERT_TRUE(headless.Begin(shown.Rules(), GAME::Schemes::Instance().Get(0)));

    const GAME::Profile* anna = GAME::Profiles::Instance().Get(0);
    const uint32_t keys[] = {anna->Trigger(GAME::ActionUp)->binding.code, anna->Trigger(GAME::ActionLeft)->binding.code,
                             anna->Trigger(GAME::ActionDown)->binding.code,
                             anna->Trigger(GAME::ActionRight)->binding.code,
                             anna->Trigger(GAME::ActionPrimary)->binding.code};
    // The frame that entered the screen updated it twice: the round was
    // built and, with a step, played once.
    GAME::ProfileInput inputs[GAME::Players::kCount];
    ASSERT_EQ(shown.RoundsPlayed(), 1);
    ASSERT_TRUE(headless.StartRound());
    if (shown.Arena()->timeLeft != Orvel::Fixed::FromInt(20)) {
        inputs[0] = anna->LastInput();
        headless.Frame(GAME::FrameStep(), inputs);
    }
    ExpectSameMatch(shown, headless, players, rng, sfx);
    ASSERT_FALSE(HasFailure());

    uint32_t noise = 1;
    int frames = 0, rounds = 0;
    for (int f = 0; f < 4000 && rounds < 3; ++f) {
        const InGame::RoundPhase before = game->Phase();
        const int32_t roundsBefore = shown.RoundsPlayed();
        const GAME::MatchPhase matchBefore = shown.Phase();
        noise = noise * 1103515245u + 12345u;
        std::vector<uint32_t> held;
        // Only while she lives: a dead person's fire button skips the round.
        if ((noise >> 16) % 3 && !Roster()[0].IsDead()) held.push_back(keys[(noise >> 20) % 5]);
        // Messages are confirmed once they may be.
        Orvel::NavCode nav = Orvel::NavCode::None;
        for (Orvel::GameState* m = Message(); m; m = m->SubStates().Current())
            if (static_cast<GAME::BaseState*>(m)->TimeInState() > 2.1f && f % 2) nav = Orvel::NavCode::Confirm;
        Frame(nav, held);

        if (shown.RoundsPlayed() != roundsBefore) {
            ASSERT_TRUE(headless.StartRound());
        }
        if (before == InGame::PhasePlaying && matchBefore == GAME::MatchPhase::Playing) {
            inputs[0] = anna->LastInput();
            headless.Frame(GAME::FrameStep(), inputs);
            ++frames;
        }
        if (matchBefore != shown.Phase() &&
            (matchBefore == GAME::MatchPhase::RoundDraw || matchBefore == GAME::MatchPhase::RoundWon)) {
            headless.DismissResult();
            ++rounds;
        }
        SCOPED_TRACE(f);
        ExpectSameMatch(shown, headless, players, rng, sfx);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GE(rounds, 2);
    EXPECT_GT(frames, 1000);
}

// The arena drawn by the real render layer where the match layout places
// it, dimmed while the players get ready.
class MatchDrawing : public MatchScreens {
protected:
    void SetUp() override {
        MatchScreens::SetUp();
        if (HasFatalFailure()) return;
        gl = &rendertest::GLTestContext::Get();
        ASSERT_TRUE(gl->Ok()) << gl->Error();
        ASSERT_TRUE(Orvel::RAL::Start(gl, gl->Accelerated()));
        // The program's fonts and declarations (the fonts come with the build's resource folder).
        const std::string dir = MatchResources::Get().dir;
        std::error_code e;
        if (!fs::exists(dir + "/fonts")) {
            fs::copy(DETONAUT_BINARY_DIR "/res/fonts", dir + "/fonts", fs::copy_options::recursive, e);
            ASSERT_FALSE(e) << "the build's res/fonts (target runtime_res): " << e.message();
            fs::copy_file(DETONAUT_SOURCE_DIR "/res/res.xml", dir + "/res.xml", e);
            ASSERT_FALSE(e) << e.message();
        }
        Orvel::RegisterRenderResourceKinds();
        Orvel::Resources::Destroy();
        Orvel::DisplayFacts::Instance().surfaceWidth = rendertest::kWindowWidth;
        Orvel::DisplayFacts::Instance().surfaceHeight = rendertest::kWindowHeight;
        ASSERT_TRUE(Orvel::Resources::Instance().LoadDefinitions());
    }
    void TearDown() override {
        // The screens let go of their pictures while the context still exists.
        MatchScreens::TearDown();
        Orvel::Resources::Destroy();
        Orvel::RAL::SetBatch(nullptr);
        Orvel::RAL::Stop();
    }
    // The window pixel of a view point (the 640 x 480 view stretched over the window).
    uint32_t Pixel(float viewX, float viewY) const {
        return gl->PixelAtTop(static_cast<int>(viewX * rendertest::kWindowWidth / 640.0f),
                              static_cast<int>(viewY * rendertest::kWindowHeight / 480.0f));
    }
    uint32_t DrawnPixel(float viewX, float viewY) {
        Orvel::ViewportInputs in;
        in.windowWidth = in.virtualWidth = rendertest::kWindowWidth;
        in.windowHeight = in.virtualHeight = rendertest::kWindowHeight;
        Orvel::RAL::SetViewport(in, -1.0, false);
        Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
        manager->Draw();
        Orvel::RAL::FlushBatch();
        return Pixel(viewX, viewY);
    }
    static int Brightness(uint32_t rgba) { return (rgba >> 24) + ((rgba >> 16) & 0xFF) + ((rgba >> 8) & 0xFF); }

    rendertest::GLTestContext* gl = nullptr;
};

TEST_F(MatchDrawing, ArenaIsDrawnInItsPlaceAndDimmedWhileGettingReady) {
    Slot(0, GAME::PlayerMode::Computer);
    Slot(1, GAME::PlayerMode::Computer);
    Set("get_ready", "1");
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    ASSERT_GE(game->RoundWorld(), 0);
    // A solid block of the arena: it stays where it is whatever the players do.
    const GAME::Playfield& field = *game->CurrentMatch()->Arena();
    int cx = -1, cy = -1;
    for (int y = GAME::kBorder + 1; y < GAME::kBorder + GAME::kSchemeHeight - 1 && cx < 0; ++y)
        for (int x = GAME::kBorder + 1; x < GAME::kBorder + GAME::kSchemeWidth - 1 && cx < 0; ++x)
            if (field.Cell(x, y).kind == GAME::FieldKind::Solid) cx = x, cy = y;
    ASSERT_GE(cx, 0);
    const float vx = cx * 40.0f + 20.0f + GAME::MatchView::kShiftX, vy = cy * 36.0f + 18.0f + GAME::MatchView::kShiftY;
    Frame();
    ASSERT_GT(game->GetReadyFade(), 0.9f);
    const uint32_t dimmed = DrawnPixel(vx, vy);
    ASSERT_TRUE(RunUntil([&] { return game->GetReadyFade() == 0.0f; }, 300));
    Frame();
    const uint32_t plain = DrawnPixel(vx, vy);
    EXPECT_GT(Brightness(plain), 60) << std::hex << plain;
    // Dimmed by a third: 0.35 of black over it.
    EXPECT_NEAR(Brightness(dimmed), Brightness(plain) * 0.65, 12.0) << std::hex << dimmed << " " << plain;
    // Away from the match screen nothing of the arena is drawn.
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(DrawnPixel(vx, vy), rendertest::Rgba(0, 0, 0, 255));
}

// The match is a 4:3 picture: the screen takes the viewport of the "stretch"
// setting (4:3 centred between black bars, or the whole virtual screen), not
// the screen-format area the menus lay themselves out in.
TEST_F(MatchDrawing, TheMatchFollowsTheStretchSetting) {
    Slot(0, GAME::PlayerMode::Computer);
    Slot(1, GAME::PlayerMode::Computer);
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    manager->SetRenderer(&Orvel::RAL_FrameRenderer::Instance());
    const struct {
        int width, height;
        float aspect;
        int x, y, w, h;  // the viewport, GL's y counted from the bottom
    } cases[] = {
        {1920, 1080, Orvel::kDisplayAspectNormal, 240, 0, 1440, 1080},
        {1920, 1080, Orvel::kDisplayAspectStretch, 0, 0, 1920, 1080},
        // 5:4 is nearest to 4:3: both give the 4:3 area with bars above and below.
        {1280, 1024, Orvel::kDisplayAspectNormal, 0, 32, 1280, 960},
        {1280, 1024, Orvel::kDisplayAspectStretch, 0, 32, 1280, 960},
        {800, 1200, Orvel::kDisplayAspectNormal, 0, 300, 800, 600},
        {800, 1200, Orvel::kDisplayAspectStretch, 0, 300, 800, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", aspect " +
                     std::to_string(c.aspect));
        Orvel::SetDisplayAspect(c.aspect);
        manager->SetDisplaySize(c.width, c.height, c.aspect, 1.0f, 1.0f);
        const Orvel::RAL_Viewport& v = Orvel::RAL::CurrentViewport();
        EXPECT_EQ(v.glX, c.x);
        EXPECT_EQ(v.glY, c.y);
        EXPECT_EQ(v.glWidth, c.w);
        EXPECT_EQ(v.glHeight, c.h);
    }
    Orvel::SetDisplayAspect(Orvel::kDisplayAspectNormal);
    manager->SetRenderer(nullptr);
}

TEST_F(MatchDrawing, LongNamesAreCutAtAWholeCharacterToFitTheirRoom) {
    Orvel::Font* font = Orvel::Resources::Instance().GetByName<Orvel::Font>("font2");
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* name;
        float room;
        bool cut;
    };
    const Case cases[] = {
        {"Ann", 46.0f, false},
        {"Maximilian Müller-Lüdenscheidt", 46.0f, true},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC", 30.0f,
         true},
        {"Wide name", 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvel::StringDynA shown;
        GAME::MatchView::FitText(font, c.name, c.room, shown);
        const std::string s = shown.CStr();
        EXPECT_LE(font->MeasureWidth(shown.CStr()), c.room);
        if (!c.cut) {
            EXPECT_EQ(s, c.name);
            continue;
        }
        if (s.empty()) continue;  // not even one character and the ellipsis fit
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
        // What is left of the name is its own start, ending on a whole character.
        const std::string kept = s.substr(0, s.size() - 3);
        EXPECT_EQ(std::string(c.name).compare(0, kept.size(), kept), 0);
        EXPECT_EQ(Orvel::Utf8BytesWithin(kept.c_str(), static_cast<uint32_t>(kept.size()),
                                         static_cast<uint32_t>(kept.size())),
                  kept.size());
        if (!kept.empty()) {
            EXPECT_NE(static_cast<unsigned char>(c.name[kept.size()]) & 0xC0, 0x80u);
        }
    }
}

// A round decided while the last round's message is still fading out gets a
// message of its own, and the fading one cannot answer for it: one Escape
// there neither dismisses the new round's result unseen nor ends the match.
TEST_F(MatchScreens, ARoundDecidedWhileTheLastMessageFadesGetsItsOwnMessage) {
    MatchResources& r = MatchResources::Get();
    // A slow fade, so that the next round is decided while it still runs.
    const std::string exitFile = r.dir + "/layout_msg_exit.xml";
    std::ofstream(exitFile) << "<layout><coords value=\"0,0,640,480\"/><item id=\"t\"/><animation id=\"main\">"
                               "<item value=\"t\"><key value=\"0\"/><key value=\"4\"/><key value=\"0\"><setvar "
                               "id=\"finished\" value=\"1\"/></key></item></animation></layout>";
    Slot(0, GAME::PlayerMode::Human, "Anna");
    Slot(1, GAME::PlayerMode::Human, "Ben");
    SetInt("games_to_win", 2);
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    Kill({1});
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseResult; }, 400));
    Frame();
    auto* first = dynamic_cast<GAME::Result*>(Message());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ShownFor(first, 2.0f));
    Frame(Orvel::NavCode::Confirm);
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhasePlaying; }, 120));
    // Round 2 goes to Anna too, and is decided while the first box still fades.
    Kill({1});
    ASSERT_TRUE(RunUntil([&] { return game->Phase() == InGame::PhaseResult; }, 400));
    ASSERT_EQ(Message(), first) << "the first box should still be fading";
    EXPECT_EQ(Roster()[0].wins, 2);
    Frame(Orvel::NavCode::Back);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(manager->Current(), game) << "one Escape ended the match";
    EXPECT_FALSE(game->ResultDismissed());
    // Once the old box is gone the round's own result comes up (the same
    // screen, entered again), and it is dismissed as any result is: not in
    // its first two seconds.
    ASSERT_TRUE(RunUntil([&] { return Message() && !game->SubStates().IsSwitchPending(); }, 400));
    auto* second = dynamic_cast<GAME::Result*>(Message());
    ASSERT_NE(second, nullptr);
    EXPECT_LT(second->TimeInState(), 1.0f);
    Frame(Orvel::NavCode::Back);
    EXPECT_EQ(manager->Current(), game);
    ASSERT_TRUE(ShownFor(second, 2.0f));
    Frame(Orvel::NavCode::Confirm);
    ASSERT_TRUE(RunUntil([&] { return manager->Current() == victory; }, 120));
    std::ofstream(exitFile) << kQuickTransition;
}

// The goal line says one victory or kill in the singular, more in the plural, in both languages.
TEST_F(MatchScreens, TheGoalLineCountsInTheSingularAndThePlural) {
    struct Case {
        const char* language;
        bool killsWin;
        int goal;
        const char* line;
    };
    // clang-format off
    const Case cases[] = {
        {"en", false, 1, "(Match winner must score 1 victory)"},
        {"en", false, 2, "(Match winner must score 2 victories)"},
        {"en", true,  1, "(Match winner must score 1 kill)"},
        {"en", true,  5, "(Match winner must score 5 kills)"},
        {"de", false, 1, "(Für den Gesamtsieg ist 1 Sieg nötig)"},
        {"de", false, 3, "(Für den Gesamtsieg sind 3 Siege nötig)"},
        {"de", true,  1, "(Für den Gesamtsieg ist 1 Abschuss nötig)"},
        {"de", true,  2, "(Für den Gesamtsieg sind 2 Abschüsse nötig)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Set("language", c.language);
        Orvel::LocaleManager::Instance().Load();
        Roster().killsWin = c.killsWin;
        Roster().teamMode = false;
        Roster().gamesToWin = c.goal;
        GAME::Result::Line lines[11];
        ASSERT_GE(GAME::Result::MakeLines(Roster(), lines, 11), 1);
        EXPECT_STREQ(lines[0].text, c.line);
    }
    Set("language", "en");
    Orvel::LocaleManager::Instance().Load();
}

// "PAUSE" and "GET READY" take the clock's box in either language: centred
// in it, made smaller when the word is wider than the box, and never out
// over the fifth column of the score band (slots 9 and 10, from x 410).
TEST_F(MatchDrawing, PauseAndGetReadyStandInsideTheClockBoxInEitherLanguage) {
    Orvel::Font* font = Orvel::Resources::Instance().GetByName<Orvel::Font>("font1");
    ASSERT_NE(font, nullptr);
    using View = GAME::MatchView;
    const float left = View::kClockBoxLeft, right = View::kClockBoxLeft + View::kClockBoxWidth;
    std::vector<std::string> words = {"GEHT GLEICH LOS, MACHT EUCH BEREIT"};
    for (const char* language : {"en", "de"}) {
        Set("language", language);
        Orvel::LocaleManager::Instance().Load();
        for (const char* key : {"ingame_pause", "ingame_get_ready"})
            words.push_back(Orvel::LocaleManager::Instance().GetByKey(key).CStr());
    }
    Set("language", "en");
    Orvel::LocaleManager::Instance().Load();
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        ASSERT_FALSE(w.empty());
        const View::Placement p = View::PlaceInClockBox(font, w.c_str());
        EXPECT_GT(p.width, 0.0f);
        EXPECT_GE(p.x, left + 4.0f);
        EXPECT_LE(p.x + p.width, right - 4.0f);
        EXPECT_NEAR(p.x - left, right - (p.x + p.width), 1.0f) << "centred";
        EXPECT_LE(p.scale, 1.0f);
        EXPECT_GT(p.y, View::kClockBoxTop);
        EXPECT_LT(p.y, View::kClockBoxTop + View::kClockBoxHeight);
        // The width it says is the width drawn at its scale.
        const float saved = font->scale;
        font->scale = p.scale;
        EXPECT_NEAR(font->MeasureWidth(w.c_str()), p.width, 0.5f);
        font->scale = saved;
    }
    EXPECT_LT(View::PlaceInClockBox(font, words[0].c_str()).scale, 1.0f);
}

// The score band's texts: every slot's colour gets a dark outline it stands
// out from by 4.5:1 or more (white and light grey included, the two that
// were lost on the light band).
TEST(MatchTexts, EverySlotsColourStandsOutFromItsOutline) {
    auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    auto luminance = [&](const float c[4]) {
        return 0.2126f * linear(c[0]) + 0.7152f * linear(c[1]) + 0.0722f * linear(c[2]);
    };
    for (int slot = 0; slot < GAME::Players::kCount; ++slot) {
        SCOPED_TRACE(slot);
        float text[4], outline[4];
        GAME::MatchView::SlotTextColour(slot, text);
        GAME::MatchView::ContrastOutline(text, outline);
        const float a = luminance(text), b = luminance(outline);
        EXPECT_LT(b, a) << "a dark outline";
        EXPECT_GE((a + 0.05f) / (b + 0.05f), 4.5f);
        EXPECT_GT(outline[3], 0.8f);
    }
    // A dark text (the legend's and hints' white aside) gets a light one.
    const float dark[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    float outline[4];
    GAME::MatchView::ContrastOutline(dark, outline);
    EXPECT_GT(luminance(outline), 0.8f);
}
// ---------------------------------------------------------------------------
// A network match on this screen as host, with one client: a session of the
// test, answered between the host's frames (it takes every frame the host sends).

namespace {

class ClientEar : public GAME::NetworkGameListener {
public:
    void SwitchToState(int32_t id) override { switches.push_back(id); }
    GAME::ProfileInput ReadProfileInput(int32_t) override { return GAME::ProfileInput(); }
    void PlayerNotice(const GAME::NetworkPlayerNotice& n) override {
        Orvel::StringDynA line;
        n.Describe(line);
        notices.push_back(line.CStr());
    }
    // In the match, on its way to the last screen it was sent to.
    void StateIds(int32_t& c, int32_t& s, int32_t& n) const override {
        c = GAME::StateInGame;
        s = -1;
        n = switches.empty() ? -1 : switches.back();
    }
    std::vector<int32_t> switches;
    std::vector<std::string> notices;
};

class LobbyStub : public GAME::BaseState {
public:
    LobbyStub() : GAME::BaseState(GAME::StateNetLobby, "layout_stub.xml", -1) {}
};

class NetworkMatchScreen : public MatchScreens {
protected:
    void SetUp() override {
        MatchScreens::SetUp();
        if (HasFatalFailure()) return;
        manager->RegisterState(new LobbyStub());
        GAME::ScreenNetworkListener& ear = GAME::ScreenNetworkListener::Instance();
        ear.ClearMessages();
        GAME::NetworkGame& net = GAME::NetworkGame::Instance();
        net.Reset();
        net.SetListener(&ear);
        ASSERT_TRUE(net.Open(true, 0, "Detonaut", "", "", "Ann"));
        client.SetListener(&clientEar);
        client.SetVersion(net.Version());
        ASSERT_TRUE(client.Open(false, net.Port(), "Detonaut", "127.0.0.1", "", "Bob"));
        for (int i = 0; i < 100000 && !client.IsConnected(); ++i) {
            net.AcceptClients(GAME::NetworkGame::kMaxClients);
            client.ConnectToHost();
        }
        ASSERT_TRUE(client.IsConnected());
        client.Flush();  // the hello
        ASSERT_TRUE(RunUntilServed([&] { return net.ClientCount() == 1; }));
        // The lobby's list, as the client has it from the lobby.
        net.SendStateData(GAME::StateNetLobby, -1, -1);
        net.Flush();
        client.ReceiveAll();
        ASSERT_STREQ(client.HostNick().CStr(), "Ann");
        // Two players of the host's (the client watches).
        net.ClaimSlot(0, 0, "Anna");
        net.ClaimSlot(1, 1, "Ben");
        manager->SwitchState(GAME::StateInGame);
        ASSERT_TRUE(RunNetwork([&] { return game->Phase() == InGame::PhasePlaying && framesTaken > 0; }, 600))
            << "phase " << game->Phase() << ", current " << (manager->Current() ? manager->Current()->Id() : 999)
            << ", ready " << game->Ready() << ", frames " << framesTaken << ", client active " << client.IsActive()
            << ", host clients " << GAME::NetworkGame::Instance().ClientCount();
    }
    void TearDown() override {
        client.Reset();
        GAME::NetworkGame::Instance().Reset();
        GAME::NetworkGame::Instance().SetListener(nullptr);
        GAME::ScreenNetworkListener::Instance().ClearMessages();
        MatchScreens::TearDown();
    }
    template <typename Condition>
    bool RunUntilServed(Condition done) {
        for (int i = 0; i < 100000 && !done(); ++i) GAME::NetworkGame::Instance().AcceptClients(9);
        return done();
    }
    // A frame of the host's screen, then the client takes what came.
    void NetworkFrame(Orvel::NavCode nav = Orvel::NavCode::None) {
        Frame(nav);
        if (!client.IsActive() || !client.Transport().HostReadable(0)) return;
        client.ReceiveAll();
        for (;;) {
            Orvel::Fixed step;
            while (client.NextFrame(step, nullptr)) framesTaken += step > Orvel::Fixed() ? 1 : 0;
            // A round start next (nothing playable before it).
            if (client.QueuedFrames() == 0 || !client.TakeRoundStart()) break;
        }
        client.Flush();
    }
    template <typename Condition>
    bool RunNetwork(Condition done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) NetworkFrame();
        return done();
    }
    std::string Question() {
        Orvel::GameState* q = Message();
        Orvel::Layout* l = q ? q->GetLayout(Orvel::LayoutMain) : nullptr;
        return l ? l->GetVariable("question").CStr() : "";
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const auto& m : GAME::ScreenNetworkListener::Instance().Messages()) texts.push_back(m.text.CStr());
        return texts;
    }

    GAME::NetworkGame client;
    ClientEar clientEar;
    int framesTaken = 0;
};

// The host's Escape asks first, and the match goes on for the client behind
// the question; "Yes" ends it for everybody, and the client is told why.
TEST_F(NetworkMatchScreen, TheHostsEscapeAsksAndItsLeaveEndsTheMatchForAll) {
    NetworkFrame(Orvel::NavCode::Back);
    ASSERT_TRUE(RunNetwork([&] { return game->Asking(); }, 60));
    EXPECT_EQ(Question(), "End the match for everybody?");
    const int before = framesTaken;
    ASSERT_TRUE(RunNetwork([&] { return framesTaken >= before + 30; }, 600)) << "no frames behind the question";
    EXPECT_TRUE(client.IsConnected());
    NetworkFrame(Orvel::NavCode::Up);
    NetworkFrame(Orvel::NavCode::Confirm);
    ASSERT_TRUE(RunNetwork([&] { return manager->Current() == level; }, 120));
    EXPECT_TRUE(RunNetwork([&] { return !clientEar.switches.empty(); }, 120));
    EXPECT_EQ(clientEar.switches, std::vector<int32_t>{GAME::StateLevelSelect});
    EXPECT_EQ(clientEar.notices, std::vector<std::string>{"Ann has ended the match"});
}

// A client that leaves: the host's players are told who, and, with nobody
// else left, that they are alone; the host goes back to its lobby.
TEST_F(NetworkMatchScreen, AClientThatLeavesIsNamedAndAHostLeftAloneGoesToTheLobby) {
    client.Leave();
    ASSERT_TRUE(RunNetwork(
        [&] { return manager->Current() && manager->Current()->Id() == static_cast<uint32_t>(GAME::StateNetLobby); },
        600));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob has left the game", "Everybody else has left the game"}));
    // They stay a few seconds, then go.
    ASSERT_TRUE(RunNetwork([&] { return Shown().empty(); }, 60 * 10));
}

// ---------------------------------------------------------------------------
// A network match on this screen as a client that lags behind its host: the
// host is a session of the test's own, driven by the network round as the
// headless peer drives it (its result closed after one message frame), and
// the frames of both machines are interleaved in this thread.

class LaggingHost : public GAME::NetworkGameListener {
public:
    // Player 0 lays a bomb in this frame of the round and stays on it.
    static constexpr int32_t kBombFrame = 20;

    LaggingHost()
        : match(players, 1u, sfx, timing, worlds),
          round(session, match, match.Random()),
          step(Orvel::Fixed::FromRaw(Orvel::Fixed::kOne / 60)) {
        GAME::NetworkGameTestAccess::UseSettings(session, &settings);
        session.SetListener(this);
        for (const Rules& d : kDefaults) {
            settings.Register(d.key, d.value, false);
            settings.Set(d.key, d.value);
        }
        // One won round ends the match.
        settings.Set("games_to_win", "1");
        settings.Set("match_time", "60");
    }
    ~LaggingHost() override {
        session.Reset();
        session.SetListener(nullptr);
    }

    void SwitchToState(int32_t) override {}
    GAME::ProfileInput ReadProfileInput(int32_t profile) override {
        GAME::ProfileInput in;
        if (profile == 0 && round.Step().FramesInRound() + 1 == kBombFrame) in.bits = GAME::InputPrimary;
        return in;
    }
    void StateIds(int32_t& c, int32_t& sub, int32_t& n) const override {
        c = current;
        sub = -1;
        n = next;
    }

    // The host enters the match (its clients are there already).
    bool BeginMatch() {
        // The sound slots and the timing from the resource folder, as the match screen has them.
        sfx.LoadTable();
        GAME::Animations& animations = GAME::Animations::Instance();
        animations.Load(-1);
        GAME::AnimTiming::MakeDefaults(timing);
        animations.FillTiming(timing);
        GAME::MatchRules rules;
        GAME::NetworkSessionMoves::ReadMatchRules(session, settings, rules);
        GAME::Schemes& schemes = GAME::Schemes::Instance();
        return match.Begin(rules, schemes.Get(static_cast<uint32_t>(rules.schemeIndex)));
    }
    // One frame as the headless host plays it.
    void Frame() {
        session.BeginFrame();
        if (current == GAME::StateInGame) {
            const bool close = round.ResultShown();
            round.Frame(step, close);
            if (round.Over()) next = GAME::StateVictory;
        } else if (current == GAME::StateVictory) {
            GAME::NetworkSessionMoves::AfterMatchFrame(session, step);
        }
        session.EndFrame();
        if (next >= 0) {
            current = next;
            next = -1;
        }
    }
    // The host waits for its client's answer before it can go on.
    bool AwaitsAnswer() const {
        const GAME::NetworkTransport& t = session.Transport();
        return t.ClientCount() > 0 && t.Client(0).awaitingReply;
    }

    GAME::NetworkGame session;
    Orvel::Settings settings;
    GAME::Players players;
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::AnimatedWorldSource worlds;
    GAME::Match match;
    GAME::NetworkRound round;
    Orvel::Fixed step;
    int32_t current = GAME::StateInGame;
    int32_t next = -1;
};

class LaggingClientMatchScreen : public MatchScreens {
protected:
    void SetUp() override {
        MatchScreens::SetUp();
        if (HasFatalFailure()) return;
        GAME::NetworkGame& net = GAME::NetworkGame::Instance();
        net.Reset();
        net.SetListener(&GAME::ScreenNetworkListener::Instance());
        ASSERT_TRUE(GAME::Schemes::Instance().Build());
        GAME::NetworkGame& h = host.session;
        ASSERT_TRUE(h.Open(true, 0, "Detonaut", "", "", "Ann"));
        net.SetVersion(h.Version());
        ASSERT_TRUE(net.Open(false, h.Port(), "Detonaut", "127.0.0.1", "", "Bob"));
        for (int i = 0; i < 100000 && !net.IsConnected(); ++i) {
            h.AcceptClients(GAME::NetworkGame::kMaxClients);
            net.ConnectToHost();
        }
        ASSERT_TRUE(net.IsConnected());
        net.Flush();  // the hello
        for (int i = 0; i < 100000 && h.ClientCount() == 0; ++i) h.AcceptClients(GAME::NetworkGame::kMaxClients);
        ASSERT_EQ(h.ClientCount(), 1u);
        // What the menus would have told the client: the lobby (and the
        // schemes), the slots (both the host's), the rules.
        h.ClaimSlot(0, 0, "Anna");
        h.ClaimSlot(1, 1, "Ben");
        for (int32_t state : {GAME::StateNetLobby, GAME::StateColorSelect, GAME::StateLevelSelect}) {
            h.SendStateData(state, -1, -1);
            h.Flush();
            net.ReceiveAll();
            net.Flush();
            h.ReceiveAll();
        }
        ASSERT_TRUE(host.BeginMatch());
        // The client's screens go on to the match (the stand-in level
        // selection takes no part in the session: nothing is received yet).
        manager->SwitchState(GAME::StateInGame);
        ASSERT_TRUE(RunUntil([&] { return manager->Current() == game; }, 60));
    }
    void TearDown() override {
        GAME::NetworkGame::Instance().Reset();
        GAME::NetworkGame::Instance().SetListener(nullptr);
        MatchScreens::TearDown();
    }
    // The host plays on, at most `ahead` frames, as long as it waits for no
    // answer of the client (its first frame takes the client's answer to the
    // last); then the client's screen takes its frame and answers.
    void Step(int ahead) {
        host.Frame();
        for (int k = 1; k < ahead && !host.AwaitsAnswer(); ++k) host.Frame();
        Frame();
    }

    LaggingHost host;
};

// The client keeps a few of the host's frames in hand, and here it takes no
// frame at all while the host plays the round to its end (hundreds of
// frames, more than one receive takes): the host closes the result at once
// and leads on to the victory screen. The client plays what the host played
// before it left, in step, and its victory screen shows the host's scores.
TEST_F(LaggingClientMatchScreen, ALaggingClientReachesTheVictoryScreenWithTheHostsScores) {
    GAME::Players& hostPlayers = host.players;
    // In step until player 0 has laid its bomb (each host frame answered).
    for (int i = 0; i < 2000 && host.round.Step().FramesInRound() <= LaggingHost::kBombFrame; ++i) Step(3);
    ASSERT_GT(host.round.Step().FramesInRound(), LaggingHost::kBombFrame)
        << "host phase " << static_cast<int>(host.match.Phase()) << ", client phase " << game->Phase();
    // The client falls behind: only the host plays, to the end of the round
    // and the switch to the victory screen.
    for (int i = 0; i < 20000 && host.current == GAME::StateInGame; ++i) host.Frame();
    ASSERT_EQ(host.current, GAME::StateVictory) << "the host's round did not end";
    ASSERT_TRUE(hostPlayers.MatchWon());
    // The client takes in what came meanwhile (answering the host), then
    // both go on in step.
    Frame();
    for (int i = 0; i < 600 && manager->Current() != victory; ++i) Step(1);
    ASSERT_EQ(manager->Current(), victory) << "client phase " << game->Phase();
    for (int slot : {0, 1}) {
        const GAME::Player& h = hostPlayers[slot];
        const GAME::Player& c = Roster()[slot];
        EXPECT_EQ(c.wins, h.wins) << "slot " << slot;
        EXPECT_EQ(c.kills, h.kills) << "slot " << slot;
        EXPECT_EQ(c.selfKills, h.selfKills) << "slot " << slot;
    }
    EXPECT_EQ(hostPlayers[1].wins, 1);
    EXPECT_TRUE(Roster().MatchWon());
    EXPECT_EQ(GAME::NetworkGame::Instance().DesyncFrame(), -1);
    // The client stays with the host on its victory screen.
    for (int i = 0; i < 10; ++i) Step(1);
    EXPECT_EQ(manager->Current(), victory);
    EXPECT_TRUE(GAME::NetworkGame::Instance().IsConnected());
}
}  // namespace
