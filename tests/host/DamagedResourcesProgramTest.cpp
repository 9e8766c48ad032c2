// The program on a resource folder with one missing or damaged file each:
// standard error names the file and what is wrong; where the screens would
// be left without words (no font at all, no whole resource list) the game
// cannot start: the frame says so in the letters built into the program, the
// window's title names the file, and the program ends with its own code
// after a key or a few seconds. Needs an X display (the tests run under Xvfb).
#include <gtest/gtest.h>

#include "host/ProgramTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/GameProcess.h"
#include "support/TestAssets.h"

namespace {

namespace fs = std::filesystem;
using fixtures::ReadText;
using program_test::kProgram;

const std::string kGarbage("\x89\x01\xfe\x00 not a font, not XML <<<", 28);

// Replaces a linked file of the private resource folder by a damaged copy.
void Damage(const std::string& res, const std::string& name) {
    fs::remove(res + "/" + name);
    std::ofstream(res + "/" + name, std::ios::binary) << kGarbage;
}

// The fonts folder as a folder of its own, each font file of the build's
// passed to `make` (which writes it, damaged or whole, or leaves it out).
void RemakeFonts(const std::string& res, const std::function<void(const fs::path& from, const fs::path& to)>& make) {
    const fs::path link = fs::path(res) / "fonts";
    const fs::path source = fs::read_symlink(link);
    fs::remove(link);
    fs::create_directories(link);
    for (const fs::directory_entry& e : fs::directory_iterator(source)) make(e.path(), link / e.path().filename());
}

void DamageAllFonts(const std::string& res) {
    RemakeFonts(res, [](const fs::path&, const fs::path& to) { std::ofstream(to, std::ios::binary) << kGarbage; });
}

// The build's fonts but one.
void RemoveFont(const std::string& res, const std::string& name) {
    RemakeFonts(res, [&](const fs::path& from, const fs::path& to) {
        if (from.filename() != name) fs::copy_file(from, to);
    });
}

// The notice's letters: light cream blocks (the render layer's ink colour).
int NoticePixels(const program_test::Picture& shot) {
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            n += p[0] >= 252 && p[1] >= 233 && p[1] <= 241 && p[2] >= 200 && p[2] <= 208;
        }
    return n;
}

// A resource folder of the test's own in `dir`, damaged as told; empty with a failure.
std::string DamagedResources(const std::string& dir, const std::function<void(const std::string& res)>& damage) {
    std::string error;
    const std::string res = testassets::BuildResources(dir, testassets::Sprites::Copied, error);
    if (res.empty()) {
        ADD_FAILURE() << error;
        return res;
    }
    if (!fixtures::WriteSettings(dir, fixtures::kWindowedSettings)) ADD_FAILURE() << "no settings written";
    damage(res);
    return res;
}

const std::string kCannotStart = "the game cannot start: ";
const int kCannotStartCode = 3;  // GameManager::kCannotStartExitCode

TEST(DamagedResources, EachFileIsNamedAndWithoutWordsTheGameDoesNotStart) {
    ASSERT_FALSE(testassets::FreeDataFolder().empty()) << "no free data set";
    const struct {
        const char* what;
        std::function<void(const std::string& res)> damage;
        std::vector<std::string> said;  // on standard error, "RES/" standing for the resource folder
        bool starts;                    // false: the notice shows, the exit code says the game could not start
    } cases[] = {
        {"nothing damaged", [](const std::string&) {}, {}, true},
        {"every font but the fallback damaged",
         [](const std::string& res) {
             DamageAllFonts(res);
             fs::copy_file(fs::path(DETONAUT_BINARY_DIR) / "res/fonts/DejaVuSans.ttf", res + "/fonts/DejaVuSans.ttf",
                           fs::copy_options::overwrite_existing);
         },
         {"cannot be read; the fallback font "},
         true},
        {"one font file missing",
         [](const std::string& res) { RemoveFont(res, "Dosis-Bold.otf"); },
         {"the font file RES/fonts/Dosis-Bold.otf is missing; the fallback font RES/fonts/DejaVuSans.ttf stands in"},
         true},
        {"no fonts folder",
         [](const std::string& res) { fs::remove(fs::path(res) / "fonts"); },
         {kCannotStart + "no font can be read: RES/fonts/",
          " is missing, and the fallback font RES/fonts/DejaVuSans.ttf is missing too; install the game again"},
         false},
        {"every font damaged",
         DamageAllFonts,
         {"cannot be read, and the fallback font ", kCannotStart + "no font can be read: RES/fonts/"},
         false},
        {"res.xml garbage",
         [](const std::string& res) { Damage(res, "res.xml"); },
         {kCannotStart + "RES/res.xml is damaged (it holds no elements); install the game again"},
         false},
        {"res.xml missing",
         [](const std::string& res) { fs::remove(fs::path(res) / "res.xml"); },
         {kCannotStart + "RES/res.xml is missing; install the game again"},
         false},
        {"English texts garbage",
         [](const std::string& res) { Damage(res, "locale_en.xml"); },
         {"locale_en.xml: it holds no elements; the built-in English texts are used"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::TempFolder folder("damaged");
        ASSERT_FALSE(folder.path.empty());
        const std::string& dir = folder.path;
        const std::string res = DamagedResources(dir, c.damage);
        ASSERT_FALSE(res.empty());
        const std::string shot = dir + "/shot.png";
        const int code =
            program_test::RunToEnd({kProgram, "--res", res, "--data", testassets::FreeDataFolder(),
                                    "--allow-software-gl", "--no-sound", "--screenshot", shot, "--frames", "120"},
                                   dir);
        const std::string err = ReadText(dir + "/stderr");
        EXPECT_EQ(code, c.starts ? 0 : kCannotStartCode) << err;
        for (std::string said : c.said) {
            for (size_t at; (at = said.find("RES/")) != std::string::npos;) said.replace(at, 3, res);
            EXPECT_NE(err.find(said), std::string::npos) << said << "\n" << err;
        }
        if (c.said.empty()) {
            EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
            EXPECT_EQ(err.find("cannot be read"), std::string::npos) << err;
        }
        // Said once.
        EXPECT_EQ(err.find(kCannotStart), err.rfind(kCannotStart)) << err;
        program_test::Picture picture;
        ASSERT_TRUE(program_test::ReadPng(shot, picture));
        if (c.starts)
            EXPECT_LT(NoticePixels(picture), 300);
        else
            EXPECT_GT(NoticePixels(picture), 3000);
    }
}

// The notice can always be left: it ends by itself after a few seconds of
// the game's time (here on a clock ten times as fast), or at a key, with
// the code that says the game could not start; meanwhile the window's
// title names the file.
TEST(DamagedResources, TheNoticeEndsTheProgramAfterAKeyOrAFewSeconds) {
    ASSERT_FALSE(testassets::FreeDataFolder().empty()) << "no free data set";
    {
        const fixtures::TempFolder folder("notice-time");
        ASSERT_FALSE(folder.path.empty());
        const std::string res = DamagedResources(folder.path, [](const std::string& r) { Damage(r, "res.xml"); });
        ASSERT_FALSE(res.empty());
        const int code = program_test::RunToEnd(
            {kProgram, "--res", res, "--data", testassets::FreeDataFolder(), "--allow-software-gl", "--no-sound"},
            folder.path, {std::string(program_test::kTimeScaleVariable) + "=10"});
        EXPECT_EQ(code, kCannotStartCode) << ReadText(folder.path + "/stderr");
    }
    program_test::Game game(fixtures::kWindowedSettings);
    const std::string res = DamagedResources(game.dir, [](const std::string& r) { fs::remove(fs::path(r) / "fonts"); });
    ASSERT_FALSE(res.empty());
    game.extraArgs = {"--res", res, "--data", testassets::FreeDataFolder(), "--no-sound"};
    game.Start();
    // The title names the file once the notice is up.
    std::string window;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        window = fixtures::FirstOutputLine({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                            std::to_string(game.process.Pid()), "--name", "cannot start"});
        int code = 0;
        return !window.empty() || game.Ended(code);
    })) << game.Report();
    ASSERT_FALSE(window.empty()) << game.Report();
    const std::string title = fixtures::FirstOutputLine({"xdotool", "getwindowname", window});
    EXPECT_EQ(title.rfind("Detonaut cannot start: no font can be read: fonts/", 0), 0u) << title;
    EXPECT_NE(title.find("the fallback font fonts/DejaVuSans.ttf is missing too"), std::string::npos) << title;
    ASSERT_TRUE(game.Focus()) << game.Report();
    // Keys until one is taken (those in the notice's first half second are not).
    int code = -1;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        if (game.Ended(code)) return true;
        game.Tap("space");
        return false;
    })) << game.Report();
    EXPECT_EQ(code, kCannotStartCode) << game.Stderr();
}

// The program reads the language file more than once while it starts: a
// damaged one is named once all the same.
TEST(DamagedResources, ADamagedLanguageFileIsNamedOnce) {
    ASSERT_FALSE(testassets::FreeDataFolder().empty()) << "no free data set";
    const fixtures::TempFolder folder("damaged");
    ASSERT_FALSE(folder.path.empty());
    const std::string& dir = folder.path;
    std::string error;
    const std::string res = testassets::BuildResources(dir, testassets::Sprites::Copied, error);
    ASSERT_FALSE(res.empty()) << error;
    ASSERT_TRUE(fixtures::WriteSettings(dir, "<settings><fullscreen value=\"0\"/><language value=\"de\"/></settings>"));
    Damage(res, "locale_de.xml");
    const int code =
        program_test::RunToEnd({kProgram, "--res", res, "--data", testassets::FreeDataFolder(), "--allow-software-gl",
                                "--no-sound", "--screenshot", dir + "/shot.png", "--frames", "60"},
                               dir);
    const std::string err = ReadText(dir + "/stderr");
    EXPECT_EQ(code, 0) << err;
    const std::string said = "locale_de.xml: it holds no elements; the English texts are used";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << err;
}

}  // namespace
