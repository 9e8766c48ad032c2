// Every screen rebuilt while it shows, as a language change or a new window
// size rebuilds it, looks as it did a frame before: "--gallery-reload" takes
// each screen of the gallery (both languages, the asset preparation on the
// way) once settled and once more right after the rebuild. Needs an X
// display (each test of this program gets its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/GameProcess.h"
#include "host/ProgramTestSupport.h"

namespace {

using fixtures::ReadText;
using program_test::kProgram;
using program_test::Picture;
using program_test::ReadPng;

// The mean difference of two pictures of one size, 0 (the same) to 1.
double MeanDifference(const Picture& a, const Picture& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return a.rgb.empty() ? 0.0 : sum / (255.0 * double(a.rgb.size()));
}

TEST(GalleryReload, EveryScreenLooksTheSameAfterItsLayoutsAreRebuilt) {
    const fixtures::TempFolder folder("gallery");
    ASSERT_FALSE(folder.path.empty());
    const std::string& dir = folder.path;
    ASSERT_FALSE(testassets::FreeDataFolder().empty());
    // The pictures converted already: the preparation only reads them, and
    // its screen is still up when the gallery takes it.
    std::string error;
    const std::string res = testassets::BuildResources(dir, testassets::Sprites::Copied, error);
    ASSERT_FALSE(res.empty()) << error;
    const std::string shots = dir + "/shots";
    // The gallery plays its own matches and sets its own options, and leaves
    // the player's settings and last replay as they were, byte for byte.
    const std::string settings =
        "<settings><games_to_win value=\"7\"/><player_0_mode value=\"0\"/>"
        "<player_0_profile value=\"Mine\"/><player_5_mode value=\"2\"/><network_port value=\"4711\"/></settings>";
    ASSERT_TRUE(fixtures::WriteSettings(dir, settings));
    const std::string replay = dir + "/xdg/Orvel/Detonaut/replays/last.replay";
    std::filesystem::create_directories(dir + "/xdg/Orvel/Detonaut/replays");
    std::ofstream(replay, std::ios::binary) << "the player's own last match";
    // The same frames on a faster clock: the screens settle without the waiting.
    const int code =
        program_test::RunToEnd({kProgram, "--res", res, "--data", testassets::FreeDataFolder(), "--no-sound",
                                "--gallery", shots, "--gallery-reload"},
                               dir, {std::string(program_test::kTimeScaleVariable) + "=10"}, std::chrono::seconds(900));
    ASSERT_EQ(code, 0) << fixtures::LastLines(ReadText(dir + "/stderr"), 20);
    EXPECT_EQ(ReadText(fixtures::SettingsPath(dir)), settings);
    EXPECT_EQ(ReadText(replay), "the player's own last match");

    // A screen whose layouts fell apart in the rebuild (items piled in a
    // corner over black) differs by 0.08 and more; a frame of movement (the
    // credits' roll, a highlight's glow) by less than 0.02.
    constexpr double kMost = 0.04;
    std::vector<std::string> screens;
    std::string report;
    bool allClose = true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(shots, ec)) {
        const std::string name = e.path().filename().string();
        const size_t at = name.find("_reloaded_");
        if (at == std::string::npos) continue;
        const std::string before = name.substr(0, at) + "_" + name.substr(at + 10);
        Picture a, b;
        ASSERT_TRUE(ReadPng(shots + "/" + before, a)) << before;
        ASSERT_TRUE(ReadPng(e.path().string(), b)) << name;
        ASSERT_EQ(a.width, b.width) << name;
        ASSERT_EQ(a.height, b.height) << name;
        const double d = MeanDifference(a, b);
        report += "  " + before + " " + std::to_string(d) + "\n";
        if (d >= kMost) allClose = false;
        screens.push_back(before);
    }
    std::sort(screens.begin(), screens.end());
    EXPECT_TRUE(allClose) << "mean difference after the rebuild (at most " << kMost << "):\n" << report;
    // Every screen of the gallery in both languages, with the preparation and the farewell.
    for (const char* name : {"setup_en.png",
                             "setup_de.png",
                             "menu_en.png",
                             "menu_de.png",
                             "options_de.png",
                             "controls_de.png",
                             "controls_binding_de.png",
                             "player_select_de.png",
                             "level_select_de.png",
                             "ingame_de.png",
                             "ingame_paused_de.png",
                             "ingame_result_de.png",
                             "victory_de.png",
                             "credits_de.png",
                             "network_lobby_de.png",
                             "network_slots_de.png",
                             "network_join_de.png",
                             "error_de.png",
                             "bye_en.png",
                             "bye_de.png"})
        EXPECT_TRUE(std::binary_search(screens.begin(), screens.end(), std::string(name)))
            << name << " was not taken twice";
}

}  // namespace
