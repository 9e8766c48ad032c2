// "detonaut --layout" as a designer runs it: the demo layout alone in the
// game's window, saved at two frame counts. Needs an X display (the tests run
// under Xvfb).
#include <gtest/gtest.h>

#include "host/ProgramTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/GameProcess.h"
#include "support/TestAssets.h"

namespace {

using fixtures::ReadText;
using program_test::kProgram;

struct Shot : program_test::Picture {
    bool Read(const std::string& path) { return program_test::ReadPng(path, *this); }
    // Pixels of the window rectangle that pass the test.
    template <typename Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
};

// The program's resources (with the fonts the build copied) and the free
// data set, whose sprites the viewer converts for the demo's pictures.
class LayoutViewerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string made = fixtures::MakeTempFolder("viewer");
        if (made.empty()) return;
        dir = new std::string(made);
        if (testassets::FreeDataFolder().empty()) return;
        std::string error;
        if (testassets::BuildResources(*dir, testassets::Sprites::Copied, error).empty()) {
            ADD_FAILURE() << error;
            return;
        }
        ready = fixtures::WriteSettings(*dir, fixtures::kWindowedSettings);
    }
    static void TearDownTestSuite() {
        if (dir) fixtures::RemoveFolder(*dir);
        delete dir;
        dir = nullptr;
    }

    // Runs the program to its end (at most two minutes); the exit code, or -1.
    static int Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{
            kProgram, "--res", *dir + "/res", "--data", testassets::FreeDataFolder(), "--allow-software-gl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return program_test::RunToEnd(argv, *dir);
    }

    static bool Render(long frames, Shot& shot) {
        const std::string file = *dir + "/demo" + std::to_string(frames) + ".png";
        const int code =
            Run({"--layout", *dir + "/res/layout_demo.xml", "--screenshot", file, "--frames", std::to_string(frames)});
        EXPECT_EQ(code, 0) << ReadText(*dir + "/stderr");
        return code == 0 && shot.Read(file);
    }

    static std::string* dir;
    static bool ready;
};

std::string* LayoutViewerProgram::dir = nullptr;
bool LayoutViewerProgram::ready = false;

// Text pixels: light on the dark night sky.
bool Light(const uint8_t* p) { return p[0] + p[1] + p[2] > 3 * 70; }
// Sparkle pixels: the stars' warm light, red over blue (the sky is blue over red).
bool Warm(const uint8_t* p) { return p[0] > p[2] + 30; }

TEST_F(LayoutViewerProgram, TheDemoMovesFadesAndSparkles) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    Shot early, late;
    ASSERT_TRUE(Render(30, early));
    ASSERT_TRUE(Render(240, late));
    ASSERT_EQ(early.width, 1024);
    ASSERT_EQ(early.height, 768);
    ASSERT_EQ(late.width, 1024);
    // 640 x 480 layout units fill the 4:3 window, 1.6 pixels per unit.
    // "Quit" slides in from x = -320 and fades in from 1.2 s to 1.9 s; at
    // (120, 290) its box is x 192..672, y 464..522 on the window.
    EXPECT_EQ(early.Count(192, 464, 480, 522, Light), 0);
    EXPECT_GT(late.Count(192, 464, 480, 522, Light), 150);
    // The sparkle burns around (320, 110): warm stars rise above the title.
    // (Window rows above 136 hold no title letters yet.)
    EXPECT_GT(early.Count(380, 60, 650, 136, Warm), 20);
    EXPECT_GT(late.Count(380, 60, 650, 136, Warm), 20);
    // The sky stays where nothing is drawn.
    EXPECT_EQ(late.Count(20, 20, 200, 100, Warm) + late.Count(20, 20, 200, 100, Light), 0);
}

// A one-line text wider than its item: with fit_width it is drawn smaller,
// all of it within the item's width; without, it runs on past it.
TEST_F(LayoutViewerProgram, AFittedTextStaysWithinItsItem) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    Shot shots[2];
    for (int fit = 0; fit < 2; ++fit) {
        const std::string file = *dir + "/fit" + std::to_string(fit) + ".xml";
        std::ofstream(file)
            << "<?xml version=\"1.0\"?>\n<layout>\n<coords value=\"0,0,640,480\"/><screen_format/>\n"
               "<item id=\"wide\"><font value=\"menu_font\"/>"
               "<text value=\"[2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff]:65535\"/><size value=\"200,36\"/>"
            << (fit ? "<fit_width/>" : "")
            << "<halign value=\"left\"/><valign value=\"center\"/><color value=\"#FFFFFFFF\"/>"
               "<alpha value=\"1\"/></item>\n"
               "<animation id=\"main\"><item value=\"wide\"><key value=\"0\"><position value=\"100,200\"/>"
               "<alpha value=\"1\"/></key></item></animation>\n</layout>\n";
        const std::string png = *dir + "/fit" + std::to_string(fit) + ".png";
        ASSERT_EQ(Run({"--layout", file, "--screenshot", png, "--frames", "5"}), 0) << ReadText(*dir + "/stderr");
        ASSERT_TRUE(shots[fit].Read(png));
        ASSERT_EQ(shots[fit].width, 1024);
    }
    // 1.6 window pixels per layout unit: the item is x 160..480, y 320..378.
    EXPECT_GT(shots[0].Count(490, 300, 1024, 400, Light), 100) << "the text is not wider than its item";
    EXPECT_EQ(shots[1].Count(490, 300, 1024, 400, Light), 0);
    EXPECT_GT(shots[1].Count(160, 320, 480, 378, Light), 100);
    // Its first characters are where they were, smaller.
    EXPECT_GT(shots[1].Count(160, 320, 200, 378, Light), 0);
}

// The layout's pictures from the game's sprites are written again when they
// are cut short, as the game does at every start.
TEST_F(LayoutViewerProgram, DamagedPicturesAreConvertedAgainFirst) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    const std::string sprites = *dir + "/res/sprites";
    ASSERT_GT(program_test::CutEveryPicture(sprites), 400);
    Shot shot;
    ASSERT_TRUE(Render(240, shot));
    EXPECT_EQ(program_test::FirstDamagedPicture(sprites), "");
    const std::string err = ReadText(*dir + "/stderr");
    EXPECT_NE(err.find("converted pictures in " + sprites + "/ were cut short or damaged; they were converted again"),
              std::string::npos)
        << err;
    EXPECT_GT(shot.Count(380, 60, 650, 136, Warm), 20);
}

// With --no-sound no audio device is opened: with a sound system that has no
// device to offer, only a run with sound says it has none.
TEST_F(LayoutViewerProgram, NoSoundOpensNoAudioDevice) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound);
        std::vector<std::string> argv{kProgram,
                                      "--res",
                                      *dir + "/res",
                                      "--data",
                                      testassets::FreeDataFolder(),
                                      "--allow-software-gl",
                                      "--layout",
                                      *dir + "/res/layout_demo.xml",
                                      "--screenshot",
                                      *dir + "/quiet.png",
                                      "--frames",
                                      "2"};
        if (!sound) argv.push_back("--no-sound");
        ASSERT_EQ(program_test::RunToEnd(argv, *dir, {"ALSOFT_DRIVERS=no-such-driver"}), 0)
            << ReadText(*dir + "/stderr");
        const std::string err = ReadText(*dir + "/stderr");
        EXPECT_EQ(err.find("no audio device") != std::string::npos, sound) << err;
    }
}

// A missing or damaged layout stops before a window opens, and standard error
// names the file and says what is wrong with it.
TEST_F(LayoutViewerProgram, AFileThatIsNoLayoutFailsWithoutAWindowAndSaysWhy) {
    ASSERT_TRUE(ready) << "no test folder or free data set";
    struct Case {
        const char* file;
        std::string bytes;  // written unless empty
        const char* reason;
    } const cases[] = {
        {"no_such_layout.xml", "", "': cannot open '"},
        {"garbage.xml", std::string("\x89\x01\xfe garbage <<<", 16),
         "': the document ends before its elements are closed"},
        {"cut.xml", "<layout><item name=\"a\"><text value=\"x\"/>",
         "': the document ends before its elements are closed"},
        {"stray_end.xml", "<layout></item></layout>", "': </item> closes another element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = *dir + "/" + c.file;
        if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(Run({"--layout", path, "--screenshot", *dir + "/x.png", "--frames", "1"}), 1);
        const std::string err = ReadText(*dir + "/stderr");
        EXPECT_NE(err.find("cannot read the layout '" + path + "': "), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(*dir + "/x.png"));
    }
    EXPECT_EQ(Run({"--var", "a=1"}), 2);  // --var belongs to --layout
}

}  // namespace
