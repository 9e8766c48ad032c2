// "detonaut --simulate --watch" as a person runs it: ten computer players on
// a world of the free data set in the game's window, saved as a screenshot.
// Needs an X display (the tests run under Xvfb).
#include <gtest/gtest.h>

#include "host/ProgramTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestAssets.h"

namespace {

using fixtures::FirstOutputLine;
using fixtures::ReadText;
using program_test::kProgram;
using program_test::Picture;
using program_test::ReadPng;

// A resource folder with the program's XML files, the free data set beside
// it, and a user data folder whose settings ask for a window (not full screen).
class WatchProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string made = fixtures::MakeTempFolder("watch");
        if (made.empty()) return;
        dir = new std::string(made);
        if (testassets::FreeDataFolder().empty()) return;
        std::string error;
        if (!testassets::TreeResources(*dir + "/res", testassets::Sprites::Copied, {"res.xml"}, error)) {
            ADD_FAILURE() << error;
            return;
        }
        // The match's words need the fonts (the build's; a game without any cannot start).
        std::error_code ec;
        std::filesystem::create_directory_symlink(DETONAUT_BINARY_DIR "/res/fonts", *dir + "/res/fonts", ec);
        if (ec) {
            ADD_FAILURE() << "no fonts: " << ec.message();
            return;
        }
        ready = fixtures::WriteSettings(*dir, fixtures::kWindowedSettings);
    }
    static void TearDownTestSuite() {
        if (dir) fixtures::RemoveFolder(*dir);
        delete dir;
        dir = nullptr;
    }

    // Runs the program to its end (at most two minutes) on a clock ten times
    // faster: the same frames, shorter waits between them. The exit code, or -1.
    static int Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kProgram,
                                      "--simulate",
                                      "--watch",
                                      "--res",
                                      *dir + "/res",
                                      "--data",
                                      testassets::FreeDataFolder(),
                                      "--allow-software-gl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return program_test::RunToEnd(argv, *dir, {std::string(program_test::kTimeScaleVariable) + "=10"});
    }

    static std::string* dir;
    static bool ready;
};

std::string* WatchProgram::dir = nullptr;
bool WatchProgram::ready = false;

TEST_F(WatchProgram, TenPlayersOnTheArenaInTheWindow) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    const std::string shot = *dir + "/watch.png";
    ASSERT_EQ(Run({"--players", "10", "--world", "0", "--screenshot", shot, "--frames", "20"}), 0)
        << ReadText(*dir + "/stderr");
    const std::string out = ReadText(*dir + "/stdout");
    EXPECT_NE(out.find("watch: 20 arena frames"), std::string::npos) << out;
    EXPECT_NE(out.find("state hash: "), std::string::npos) << out;

    Picture pic;
    ASSERT_TRUE(ReadPng(shot, pic));
    ASSERT_EQ(pic.width, 1024);
    ASSERT_EQ(pic.height, 768);
    // The 640 x 480 arena fills the 4:3 window, 1.6 screen pixels per view
    // pixel. The solid block of grid cell (3, 3) lies at view (80, 122)
    // (40 x 36 pixel cells, the arena shifted by (-60, -4)); its middle shows
    // the middle of the world's block picture.
    Picture solid;
    ASSERT_TRUE(ReadPng(*dir + "/res/sprites/SOLID00.PNG", solid));
    const uint8_t* expected = solid.At(20, 18);
    const uint8_t* got = pic.At(static_cast<int>((3.5f * 40 - 60) * 1.6f), static_cast<int>((3.5f * 36 - 4) * 1.6f));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 24) << "channel " << k;
    // Ten players stand on their start cells in their ten colours: somewhere
    // in the picture each slot colour's strongest channels show up, e.g. the
    // pure blue of slot 3 and the magenta of slot 7.
    int blue = 0, magenta = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* p = pic.At(x, y);
            if (p[2] > 150 && p[0] < 40 && p[1] < 40) ++blue;
            if (p[0] > 150 && p[2] > 150 && p[1] < 40) ++magenta;
        }
    EXPECT_GT(blue, 50);
    EXPECT_GT(magenta, 50);
}

// Watching reads the player's settings and writes nothing of the player's:
// the saved match setup and the last replay stay byte for byte; what the
// watching itself keeps goes to the viewer folder.
TEST_F(WatchProgram, WatchingLeavesThePlayersSettingsAndReplayAlone) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    const std::string settings =
        "<settings><fullscreen value=\"0\"/><games_to_win value=\"7\"/><match_time value=\"150\"/>"
        "<world_index value=\"2\"/><scheme_file value=\"1\"/><player_0_mode value=\"2\"/>"
        "<player_1_mode value=\"0\"/><team_mode value=\"1\"/><network_port value=\"4711\"/></settings>";
    ASSERT_TRUE(fixtures::WriteSettings(*dir, settings));
    const std::string replay = *dir + "/xdg/Orvel/Detonaut/replays/last.replay";
    std::filesystem::create_directories(*dir + "/xdg/Orvel/Detonaut/replays");
    std::ofstream(replay, std::ios::binary) << "the player's own last match";
    const std::string shot = *dir + "/watch-apart.png";
    const int code = Run({"--no-sound", "--screenshot", shot, "--frames", "50"});
    EXPECT_EQ(ReadText(fixtures::SettingsPath(*dir)), settings);
    EXPECT_EQ(ReadText(replay), "the player's own last match");
    EXPECT_TRUE(std::filesystem::exists(*dir + "/xdg/Orvel/Detonaut/viewer/dat/settings.dat"));
    ASSERT_TRUE(fixtures::WriteSettings(*dir, fixtures::kWindowedSettings));
    ASSERT_EQ(code, 0) << ReadText(*dir + "/stderr");
}

// Converted pictures cut short are written again before the match, as the
// game does at every start, and the watched arena shows its players.
TEST_F(WatchProgram, DamagedPicturesAreConvertedAgainFirst) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    const std::string sprites = *dir + "/res/sprites";
    const std::string shot = *dir + "/watch-repaired.png";
    const struct {
        const char* mode;
        std::vector<std::string> args;
    } cases[] = {
        {"--simulate", {"--players", "10", "--rounds", "1"}},
        {"--simulate --watch", {"--players", "10", "--world", "0", "--screenshot", shot, "--frames", "20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_GT(program_test::CutEveryPicture(sprites), 400);
        std::vector<std::string> argv{kProgram,      "--simulate", "--res",
                                      *dir + "/res", "--data",     testassets::FreeDataFolder()};
        if (c.args.size() > 4) argv.insert(argv.end(), {"--watch", "--allow-software-gl", "--no-sound"});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(program_test::RunToEnd(argv, *dir, {std::string(program_test::kTimeScaleVariable) + "=10"}), 0)
            << ReadText(*dir + "/stderr");
        EXPECT_EQ(program_test::FirstDamagedPicture(sprites), "");
        const std::string err = ReadText(*dir + "/stderr");
        EXPECT_NE(
            err.find("converted pictures in " + sprites + "/ were cut short or damaged; they were converted again"),
            std::string::npos)
            << err;
    }
    Picture pic;
    ASSERT_TRUE(ReadPng(shot, pic));
    int blue = 0, magenta = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* p = pic.At(x, y);
            if (p[2] > 150 && p[0] < 40 && p[1] < 40) ++blue;
            if (p[0] > 150 && p[2] > 150 && p[1] < 40) ++magenta;
        }
    EXPECT_GT(blue, 50);
    EXPECT_GT(magenta, 50);
}

TEST_F(WatchProgram, AMatchThatCannotStartFailsWithoutAWindow) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    // A scheme index with no scheme: the match cannot begin, no window opens.
    EXPECT_EQ(Run({"--scheme-index", "999"}), 1);
    EXPECT_NE(ReadText(*dir + "/stdout").find("the match cannot start"), std::string::npos);
}

}  // namespace
