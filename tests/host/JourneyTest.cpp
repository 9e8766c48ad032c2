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
#include <thread>
#include <vector>

#include "game/match/MatchTypes.h"
#include "host/GameProcess.h"

namespace {

using program_test::Capture;
using program_test::FreeDataFolder;
using program_test::PrivateResources;
using program_test::Game;
using program_test::LogLine;
using program_test::ReadText;
using program_test::Press;
using program_test::Settle;
using program_test::WaitScreen;

namespace fs = std::filesystem;

bool HasSetting(const std::string& settings, const std::string& name, const std::string& value) {
    return settings.find("<" + name + " value=\"" + value + "\"/>") != std::string::npos;
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        if (Capture({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
        ASSERT_FALSE(FreeDataFolder().empty()) << "the free data set could not be made";
    }
};

TEST_F(Journey, FromTheFirstStartThroughAMatchToTheFarewell) {
    Game game("<settings><fullscreen value=\"0\"/></settings>");
    const std::string res = PrivateResources(game.dir);
    game.extraArgs = {"--res", res, "--data", FreeDataFolder()};
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Stderr();

    // The asset preparation shows first and converts; then the intro.
    LogLine setup, intro;
    ASSERT_TRUE(WaitScreen(game, GAME::StateSetup, -2, 30, &setup)) << game.Stderr();
    ASSERT_TRUE(WaitScreen(game, GAME::StateIntro, -2, 120, &intro)) << game.Stderr();
    EXPECT_TRUE(fs::exists(res + "/sprites/3"));
    const long firstStartFrames = intro.frame;
    std::printf("first start: the intro after %ld frames\n", firstStartFrames);

    // The intro is skipped with a key.
    Settle();
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2, 10)) << game.Stderr();

    // Options: the music a step quieter, the language German, back.
    Settle();
    Press(game, "Down", 3);
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateOptions, -2, 10));
    Settle();
    Press(game, "Down");
    Press(game, "Left");
    Press(game, "Down", 5);
    Press(game, "Right");
    Press(game, "Escape");
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2, 10));

    // Controls (through the options, which kept their selection): the
    // profile gets a name, back twice.
    Settle();
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateOptions, -2, 10));
    Settle();
    Press(game, "Up", 6);
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateControls, -2, 10));
    Settle();
    Press(game, "Down", 2);
    Press(game, "Return");
    game.EnsureFocus();
    Capture({"xdotool", "type", "--delay", "120", "Zed"});
    Settle(0.3);
    Press(game, "Return");
    Press(game, "Escape");
    ASSERT_TRUE(WaitScreen(game, GAME::StateOptions, -2, 10));
    Settle();
    Press(game, "Escape");
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2, 10));

    // Player selection: the person takes slot 1 with the fire button (Left
    // Ctrl), slots 2 to 4 become computer players; start.
    Settle();
    Press(game, "Up", 3);
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StatePlayerSelect, -2, 10));
    Settle();
    Press(game, "Control_L");
    for (int i = 0; i < 3; ++i) {
        Press(game, "Down");
        Press(game, "Right");
    }
    Press(game, "Up", 4);
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateLevelSelect, -2, 10));

    // Level selection: the next world, one round to win, a minute a round
    // (the hurry walls close in from the start and decide the round).
    Settle();
    Press(game, "Right");
    Press(game, "Down", 2);
    Press(game, "Left", 2);
    Press(game, "Down", 2);
    Press(game, "Left", 4);
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateInGame, -2, 20));

    // The match runs by itself (the person does nothing): each round ends in
    // a draw or a result, and a message goes with Return once it has stood
    // its two seconds (of game time: on a slow machine a press may come too
    // early and is made again), until the victory screen, which leads back
    // to the level selection the same way after its three seconds.
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::minutes(12);
        auto shownSince = Clock::now();
        int shown = -1;  // the message or screen waiting for Return
        int rounds = 0;
        bool victory = false, back = false;
        while (!back && Clock::now() < deadline) {
            LogLine l;
            if (!game.Latest(l)) {
                // The game stands still while its window has lost the keyboard
                // (another test program's window may take it).
                game.EnsureFocus();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            int waiting = -1;
            if (l.state == GAME::StateInGame && (l.sub == GAME::StateDraw || l.sub == GAME::StateResult)) waiting = l.sub;
            if (l.state == GAME::StateVictory) waiting = GAME::StateVictory;
            victory = victory || l.state == GAME::StateVictory;
            back = victory && l.state == GAME::StateLevelSelect;
            if (waiting != shown) {
                if (waiting == GAME::StateDraw || waiting == GAME::StateResult)
                    std::printf("round %d: %s\n", waiting == GAME::StateResult ? rounds++ : rounds,
                                waiting == GAME::StateDraw ? "draw" : "result");
                shown = waiting;
                shownSince = Clock::now();
            } else if (shown >= 0 && Clock::now() - shownSince > std::chrono::milliseconds(3500)) {
                Press(game, "Return");
                shownSince = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(victory) << "no victory after " << rounds << " rounds\n" << game.Stderr();
        ASSERT_TRUE(back) << "the victory screen stayed\n" << game.Stderr();
    }
    ASSERT_TRUE(WaitScreen(game, GAME::StateLevelSelect, -2, 10));
    Settle();
    Press(game, "Escape");
    ASSERT_TRUE(WaitScreen(game, GAME::StatePlayerSelect, -2, 10));
    Settle();
    Press(game, "Escape");
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2, 10));

    // Quit: the farewell ends the program by itself.
    Settle();
    Press(game, "Up");
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateBye, -2, 10));
    int code = -1;
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(game.pid, &status, WNOHANG) == game.pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            game.pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(code, 0) << game.Stderr();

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
    ASSERT_TRUE(game.Focus()) << game.Stderr();
    LogLine again;
    ASSERT_TRUE(WaitScreen(game, GAME::StateIntro, -2, 60, &again)) << game.Stderr();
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
    game.extraArgs = {"--res", PrivateResources(game.dir), "--data", FreeDataFolder()};
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Stderr();
    ASSERT_TRUE(WaitScreen(game, GAME::StateIntro, -2, 120)) << game.Stderr();
    Settle();
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateMenu, -2, 10));
    Settle();
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StatePlayerSelect, -2, 10));
    Settle();
    Press(game, "Up");  // to "Start"
    Press(game, "Return");
    ASSERT_TRUE(WaitScreen(game, GAME::StateLevelSelect, -2, 10));
    Settle();
    Press(game, "Return");
    LogLine start;
    ASSERT_TRUE(WaitScreen(game, GAME::StateInGame, -1, 20, &start));
    Settle(1.0);

    // Holds a key for a moment; the positions before and after.
    auto latest = [&](LogLine& l) {
        for (int i = 0; i < 100; ++i) {
            if (game.Latest(l) && l.pos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    auto hold = [&](const char* key, LogLine& before, LogLine& after) {
        latest(before);
        game.KeyDown(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        game.KeyUp(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        latest(after);
    };
    struct Person {
        int slot;
        const char* keys[4];
    };
    const Person people[] = {{0, {"Right", "Down", "Left", "Up"}}, {1, {"d", "s", "a", "w"}}};
    for (const Person& p : people) {
        SCOPED_TRACE(p.slot);
        const int other = 1 - p.slot;
        bool moved = false;
        // A wall may stand in one direction: the first way that is free.
        for (const char* key : p.keys) {
            LogLine before, after;
            hold(key, before, after);
            ASSERT_TRUE(before.pos && after.pos);
            EXPECT_EQ(after.x[other], before.x[other]) << key;
            EXPECT_EQ(after.y[other], before.y[other]) << key;
            if (after.x[p.slot] != before.x[p.slot] || after.y[p.slot] != before.y[p.slot]) {
                moved = true;
                break;
            }
        }
        EXPECT_TRUE(moved) << game.Stderr();
    }
    EXPECT_EQ(game.Close(), 0);
}

}  // namespace
