// The program on a resource folder with one damaged file each: it starts,
// standard error names the file and what is wrong, and where the screens
// would be left without words the frame says so in the letters built into
// the program. Needs an X display (the tests run under Xvfb).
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

// The fonts folder as a folder of its own with every font file damaged.
void DamageAllFonts(const std::string& res) {
    const fs::path link = fs::path(res) / "fonts";
    const fs::path source = fs::read_symlink(link);
    fs::remove(link);
    fs::create_directories(link);
    for (const fs::directory_entry& e : fs::directory_iterator(source))
        std::ofstream(link / e.path().filename(), std::ios::binary) << kGarbage;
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

TEST(DamagedResources, EachDamagedFileIsNamedAndTheScreensKeepTheirWords) {
    ASSERT_FALSE(testassets::FreeDataFolder().empty()) << "no free data set";
    const struct {
        const char* what;
        std::function<void(const std::string& res)> damage;
        const char* said;
        bool notice;  // the built-in letters say that the fonts cannot be read
    } cases[] = {
        {"nothing damaged", [](const std::string&) {}, "", false},
        {"every font but the fallback damaged",
         [](const std::string& res) {
             DamageAllFonts(res);
             fs::copy_file(fs::path(DETONAUT_BINARY_DIR) / "res/fonts/DejaVuSans.ttf", res + "/fonts/DejaVuSans.ttf",
                           fs::copy_options::overwrite_existing);
         },
         "cannot be read; the fallback font ", false},
        {"every font damaged", DamageAllFonts, "cannot be read, nor the fallback font ", true},
        {"res.xml garbage", [](const std::string& res) { Damage(res, "res.xml"); },
         "res.xml is damaged (it holds no elements)", true},
        {"English texts garbage", [](const std::string& res) { Damage(res, "locale_en.xml"); },
         "locale_en.xml: it holds no elements; the built-in English texts are used", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::TempFolder folder("damaged");
        ASSERT_FALSE(folder.path.empty());
        const std::string& dir = folder.path;
        std::string error;
        const std::string res = testassets::BuildResources(dir, testassets::Sprites::Copied, error);
        ASSERT_FALSE(res.empty()) << error;
        ASSERT_TRUE(fixtures::WriteSettings(dir, fixtures::kWindowedSettings));
        c.damage(res);
        const std::string shot = dir + "/shot.png";
        const int code =
            program_test::RunToEnd({kProgram, "--res", res, "--data", testassets::FreeDataFolder(),
                                    "--allow-software-gl", "--no-sound", "--screenshot", shot, "--frames", "120"},
                                   dir);
        const std::string err = ReadText(dir + "/stderr");
        EXPECT_EQ(code, 0) << err;
        if (*c.said) {
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
            EXPECT_EQ(err.find("cannot be read"), std::string::npos) << err;
        }
        program_test::Picture picture;
        ASSERT_TRUE(program_test::ReadPng(shot, picture));
        if (c.notice)
            EXPECT_GT(NoticePixels(picture), 3000);
        else
            EXPECT_LT(NoticePixels(picture), 300);
    }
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
