// A person's way through the game, with real key presses in the running
// program's window (xdotool under Xvfb): the first start converts the
// pictures, the intro is skipped, the options and controls are changed, one
// person and three computer players play a short match to its end, and the
// farewell ends the program. The input log names the screen shown in every
// frame, so each step waits for its screen. A second start goes straight
// past the conversion.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/match/MatchTypes.h"
#include "game/screens/BaseState.h"
#include "game/screens/Question.h"
#include "host/GameProcess.h"

namespace {

using fixtures::FirstOutputLine;
using fixtures::PrivateResources;
using fixtures::ReadText;
using program_test::Game;
using program_test::LogLine;
using program_test::Press;
using program_test::TypeText;
using program_test::WaitReady;
using program_test::WaitScreen;
using testassets::FreeDataFolder;

namespace fs = std::filesystem;

// The journeys run the game's clock this many times faster: the frames are
// the same, their waits shorter, and a minute's round takes seconds. Slow
// enough that a person's key still meets the eight seconds of the intro and
// no menu falls idle into the attract mode between two keys.
constexpr int kTimeScale = 8;

bool HasSetting(const std::string& settings, const std::string& name, const std::string& value) {
    return settings.find("<" + name + " value=\"" + value + "\"/>") != std::string::npos;
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        if (FirstOutputLine({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
        ASSERT_FALSE(FreeDataFolder().empty()) << "the free data set could not be made";
    }
};

TEST_F(Journey, FromTheFirstStartThroughAMatchToTheFarewell) {
    Game game("<settings><fullscreen value=\"0\"/></settings>");
    game.timeScale = kTimeScale;
    const std::string res = PrivateResources(game.dir);
    game.extraArgs = {"--res", res, "--data", FreeDataFolder()};
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Report();

    // The asset preparation shows first and converts; then the intro.
    LogLine setup, intro;
    ASSERT_TRUE(WaitScreen(game, GAME::StateSetup, -2, &setup));
    ASSERT_TRUE(WaitScreen(game, GAME::StateIntro, -2, &intro));
    EXPECT_TRUE(fs::exists(res + "/sprites/3"));
    const long firstStartFrames = intro.frame;
    std::printf("first start: the intro after %ld frames\n", firstStartFrames);

    // The intro is skipped with a key.
    ASSERT_TRUE(WaitReady(game));
    LogLine skipped;
    ASSERT_TRUE(Press(game, "Return", 1, &skipped));
    EXPECT_EQ(skipped.state, GAME::StateIntro) << "the intro ended before the key reached it";
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2));

    // Options: the music a step quieter, the language German, back.
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Down", 3));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateOptions, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Down"));
    ASSERT_TRUE(Press(game, "Left"));
    ASSERT_TRUE(Press(game, "Down", 5));
    ASSERT_TRUE(Press(game, "Right"));
    ASSERT_TRUE(Press(game, "Escape"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2));

    // Controls (through the options, which kept their selection): the
    // profile gets a name, back twice.
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateOptions, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Up", 6));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateControls, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Down", 2));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(TypeText(game, "Zed"));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(Press(game, "Escape"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateOptions, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Escape"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2));

    // Player selection: the person takes slot 1 with the fire button (Left
    // Ctrl), slots 2 to 4 become computer players; start.
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Up", 3));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StatePlayerSelect, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Control_L"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Press(game, "Down"));
        ASSERT_TRUE(Press(game, "Right"));
    }
    ASSERT_TRUE(Press(game, "Up", 4));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateLevelSelect, -2));

    // Level selection: the next world, one round to win, a minute a round
    // (the hurry walls close in from the start and decide the round).
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Right"));
    ASSERT_TRUE(Press(game, "Down", 2));
    ASSERT_TRUE(Press(game, "Left", 2));
    ASSERT_TRUE(Press(game, "Down", 2));
    ASSERT_TRUE(Press(game, "Left", 4));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateInGame, -2));

    // The match runs by itself (the person does nothing): each round ends in
    // a draw or a result, and a message goes with Return once it has stood
    // its two seconds of the game's time (a press it does not take yet is
    // made again a second later), until the victory screen, which leads back
    // to the level selection the same way after its three seconds.
    {
        constexpr double kMessageSeconds = GAME::BaseState::kMinMessageSeconds + 0.5;
        constexpr double kPressAgainSeconds = 1.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(12);
        int shown = -1;          // the message or screen waiting for Return
        double nextPress = 0.0;  // when to press Return for it, in the game's time
        int rounds = 0;
        bool victory = false, back = false;
        while (!back) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "no way back from the match after " << rounds << " rounds" << game.Report();
            LogLine l;
            ASSERT_TRUE(game.WaitFor([](const LogLine&) { return true; }, &l))
                << "after " << rounds << " rounds" << game.Report();
            int waiting = -1;
            if (l.state == GAME::StateInGame && (l.sub == GAME::StateDraw || l.sub == GAME::StateResult))
                waiting = l.sub;
            if (l.state == GAME::StateVictory) waiting = GAME::StateVictory;
            victory = victory || l.state == GAME::StateVictory;
            back = victory && l.state == GAME::StateLevelSelect;
            if (waiting != shown) {
                if (waiting == GAME::StateDraw || waiting == GAME::StateResult)
                    std::printf("round %d: %s\n", waiting == GAME::StateResult ? rounds++ : rounds,
                                waiting == GAME::StateDraw ? "draw" : "result");
                shown = waiting;
                nextPress = l.gameSeconds + kMessageSeconds;
            } else if (shown >= 0 && l.gameSeconds >= nextPress) {
                LogLine taken;
                ASSERT_TRUE(Press(game, "Return", 1, &taken));
                nextPress = taken.gameSeconds + kPressAgainSeconds;
            }
        }
        ASSERT_TRUE(victory) << "no victory after " << rounds << " rounds" << game.Report();
    }
    ASSERT_TRUE(WaitScreen(game, GAME::StateLevelSelect, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Escape"));
    ASSERT_TRUE(WaitScreen(game, GAME::StatePlayerSelect, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Escape"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2));

    // Quit, and "Yes" to the question (one up from the "No" it starts on):
    // the farewell ends the program by itself.
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Up"));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, static_cast<int>(GAME::Question::kStateId)));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Up"));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateBye, -2));
    EXPECT_EQ(game.WaitForEnd(), 0) << game.Stderr();

    // Everything chosen was saved.
    const std::string settings = ReadText(game.SettingsPath());
    EXPECT_TRUE(HasSetting(settings, "language", "de")) << settings;
    EXPECT_TRUE(HasSetting(settings, "ctrl_0_name", "Zed")) << settings;
    EXPECT_TRUE(HasSetting(settings, "player_0_mode", "2")) << settings;
    EXPECT_TRUE(HasSetting(settings, "player_0_profile", "Zed")) << settings;
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_TRUE(HasSetting(settings, "player_" + std::to_string(slot) + "_mode", "1")) << settings;
    EXPECT_TRUE(HasSetting(settings, "world_index", "1")) << settings;
    EXPECT_TRUE(HasSetting(settings, "games_to_win", "1")) << settings;
    EXPECT_TRUE(HasSetting(settings, "match_time", "60")) << settings;
    const size_t music = settings.find("<music value=\"");
    ASSERT_NE(music, std::string::npos) << settings;
    EXPECT_NEAR(std::strtod(settings.c_str() + music + 14, nullptr), 0.95, 0.001) << settings;

    // The next start finds the converted pictures and goes straight on: not
    // one of them is written again.
    std::vector<std::pair<std::string, fs::file_time_type>> pictures;
    for (const fs::directory_entry& e : fs::directory_iterator(res + "/sprites"))
        if (e.path().extension() == ".PNG") pictures.emplace_back(e.path().string(), e.last_write_time());
    ASSERT_GT(pictures.size(), 100u);
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Report();
    LogLine again;
    ASSERT_TRUE(WaitScreen(game, GAME::StateIntro, -2, &again));
    std::printf("later start: the intro after %ld frames\n", again.frame);
    EXPECT_LT(again.frame, intro.frame + 10);
    for (const auto& p : pictures) EXPECT_EQ(fs::last_write_time(p.first), p.second) << p.first;
    EXPECT_EQ(game.Close(), 0);
}

// Two people on one keyboard: Ann steers with the arrows, Bob with W/A/S/D.
// Each one's keys move their own player and leave the other's standing.
TEST_F(Journey, TwoPeopleOnOneKeyboardEachMoveTheirOwnPlayer) {
    Game game(
        "<settings><fullscreen value=\"0\"/><ctrl_count value=\"2\"/><ctrl_0_name value=\"Ann\"/>"
        "<ctrl_1_name value=\"Bob\"/><player_0_mode value=\"2\"/><player_0_profile value=\"Ann\"/>"
        "<player_1_mode value=\"2\"/><player_1_profile value=\"Bob\"/><match_time value=\"0\"/>"
        "<get_ready value=\"0\"/></settings>");
    game.timeScale = kTimeScale;
    game.extraArgs = {"--res", PrivateResources(game.dir), "--data", FreeDataFolder()};
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Report();
    ASSERT_TRUE(WaitScreen(game, GAME::StateIntro, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StatePlayerSelect, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Up"));  // to "Start"
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateLevelSelect, -2));
    ASSERT_TRUE(WaitReady(game));
    ASSERT_TRUE(Press(game, "Return"));
    ASSERT_TRUE(WaitScreen(game, GAME::StateInGame, -1));
    ASSERT_TRUE(WaitReady(game));

    struct Person {
        int slot;
        const char* keys[4];
    };
    const Person people[] = {{0, {"Right", "Down", "Left", "Up"}}, {1, {"d", "s", "a", "w"}}};
    // The input each key gives, in the order of the keys above.
    const int directions[4] = {program_test::kRight, program_test::kDown, program_test::kLeft, program_test::kUp};
    for (const Person& p : people) {
        SCOPED_TRACE(p.slot);
        const int other = 1 - p.slot;
        bool moved = false;
        // A wall may stand in one direction: the first way that is free.
        for (int k = 0; k < 4 && !moved; ++k) {
            const char* key = p.keys[k];
            // The positions with everybody standing, before and after the key
            // is held for half a second of the game's time.
            LogLine before, after;
            ASSERT_TRUE(program_test::SettledPositions(game, before));
            ASSERT_TRUE(program_test::Hold(game, key, p.slot, directions[k], 0.5));
            ASSERT_TRUE(program_test::SettledPositions(game, after));
            EXPECT_EQ(after.x[other], before.x[other]) << key;
            EXPECT_EQ(after.y[other], before.y[other]) << key;
            moved = after.x[p.slot] != before.x[p.slot] || after.y[p.slot] != before.y[p.slot];
        }
        EXPECT_TRUE(moved) << game.Stderr();
    }
    EXPECT_EQ(game.Close(), 0);
}

}  // namespace
