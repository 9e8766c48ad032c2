// The game program as a person starts it: its command line, a screenshot run,
// closing the window, and switching to full screen and back with F11. Needs an
// X display (the tests run under Xvfb).
#include <gtest/gtest.h>

#include "host/ProgramTestSupport.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fixtures::FirstOutputLine;
using fixtures::ReadText;
using program_test::kProgram;
using program_test::Picture;
using program_test::ReadPng;

// A private user data folder and output files for one run of the program.
class Sandbox {
public:
    std::string SettingsPath() const { return fixtures::SettingsPath(dir); }
    // Tests call this before making a Program, since the run reads its settings as it starts; a
    // sandbox left without it has no settings file at all.
    void WriteSettings(const std::string& text) const { fixtures::WriteSettings(dir, text); }
    // Read after Wait has returned, this holds what the run stored as it quit.
    std::string Settings() const { return ReadText(SettingsPath()); }

    // The folder is made when the Sandbox is made; dir binds to folder.path, so it must stay
    // declared after folder, because members are set up in the order they are declared.
    const fixtures::TempFolder folder{"host"};
    const std::string& dir = folder.path;
};

// One run of the program in the background.
class Program {
public:
    // The process starts in the constructor, so one Program is one run; a second run needs a
    // second Program over the same Sandbox. `box` is held by reference and must outlive the
    // Program.
    Program(const Sandbox& box, const std::vector<std::string>& args, bool withDisplay = true) : box(box) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        fixtures::Launch launch;
        launch.argv = argv;
        // Anything the program keeps under XDG_DATA_HOME lands inside the sandbox, apart from
        // other runs.
        launch.environment = {"XDG_DATA_HOME=" + box.dir + "/xdg"};
        // These three names carry no '=' and no value, unlike the XDG entry;
        // WithoutADisplayFailsClearly expects the run then to end with code 1 and the words "no
        // display".
        if (!withDisplay)
            launch.environment.insert(launch.environment.end(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        // Standard output and error go to files in the sandbox, which Stdout and Stderr read back
        // whole.
        launch.stdoutFile = box.dir + "/stdout";
        launch.stderrFile = box.dir + "/stderr";
        // The result of Start is not looked at here; a run that never began shows up in the tests'
        // later checks.
        process.Start(launch);
    }
    // Exit code, or -1 when the program did not end within the limit (the
    // caller's message shows its standard error).
    int Wait() { return process.Wait(); }
    // Asks the program to close, as the window's close button does.
    void Close() { process.Signal(SIGTERM); }
    // Each call reads the file anew, so text read before Wait may be cut short.
    std::string Stdout() const { return ReadText(box.dir + "/stdout"); }
    std::string Stderr() const { return ReadText(box.dir + "/stderr"); }

    // The program's window, found by its process id. Every wait here has one
    // deadline, so a window that never appears fails the test instead of
    // hanging it.
    std::string WindowId() {
        // The search runs again on every call, even when `window` already holds an id. It has no
        // --onlyvisible, so a window counts as soon as it exists, mapped or not.
        fixtures::WaitUntil([&] {
            window = FirstOutputLine(
                {"xdotool", "search", "--all", "--pid", std::to_string(process.Pid()), "--name", "^Detonaut"});
            return !window.empty();
        });
        // Empty when the limit ran out; WaitUntil's own result is dropped, and callers test for
        // empty instead.
        return window;
    }
    // Waits until the caption reads `expected`; returns the last caption seen.
    std::string WaitForCaption(const std::string& expected) {
        std::string name;
        // Each poll calls WindowId, which may itself wait up to the limit when the window is gone;
        // a run that has ended therefore costs at most two limits, not a hang.
        fixtures::WaitUntil([&] {
            const std::string id = WindowId();
            if (!id.empty()) name = FirstOutputLine({"xdotool", "getwindowname", id});
            // An empty id ends the wait at once, and the caller's comparison with `expected` then
            // fails with the last caption seen.
            return id.empty() || name == expected;
        });
        return name;
    }
    // Waits until the X server has the window at (x, y); false when it does not within the limit.
    bool WaitForPosition(int x, int y) {
        // For (40, 50) this is "Position: 40,50"; it is matched with find, because the line goes
        // on with " (screen: 0)".
        const std::string expected = "Position: " + std::to_string(x) + "," + std::to_string(y);
        return fixtures::WaitUntil([&] {
            // "Window 123", then "  Position: 40,50 (screen: 0)".
            const std::string where =
                FirstOutputLine({"sh", "-c", "xdotool getwindowgeometry " + WindowId() + " | sed -n 2p"});
            return where.find(expected) != std::string::npos;
        });
    }
    // The key goes to the window by its id (--window) rather than through the keyboard focus; the
    // F11 tests use it.
    void Key(const char* key) { FirstOutputLine({"xdotool", "key", "--window", WindowId(), key}); }

private:
    const Sandbox& box;
    fixtures::ChildProcess process;
    // The last id WindowId found, or empty.
    std::string window;
};

// The caption the program shows in full screen, built from the display's size: "1280 1024" gives
// "Detonaut (1280 x 1024)".
std::string ScreenCaption() {
    // "1280 1024"
    std::string g = FirstOutputLine({"xdotool", "getdisplaygeometry"});
    // With no blank in the answer, sp is npos and sp + 1 wraps to 0, so both halves are the whole
    // text.
    const size_t sp = g.find(' ');
    return "Detonaut (" + g.substr(0, sp) + " x " + g.substr(sp + 1) + ")";
}

// A plain text search for the exact element form: HasValue(s, "fullscreen", "0") looks for
// <fullscreen value="0"/>, so other spacing or more attributes do not match.
bool HasValue(const std::string& settings, const char* name, const std::string& value) {
    return settings.find(std::string("<") + name + " value=\"" + value + "\"/>") != std::string::npos;
}

}  // namespace

// The command lines of every mode: what each answers, and the words of its refusals.
TEST(HostCommandLine, AnswersAndRefusals) {
    // The expected exit code and a piece of text for each stream; an empty piece matches any
    // output, because find of "" returns 0.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;  // expected in standard output
        const char* err;  // expected in standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: detonaut", ""},
        {{"--version"}, 0, "Detonaut 0.", ""},
        {{"--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"-x"}, 2, "", "Usage: detonaut"},
        {{"--res"}, 2, "", "--res needs a value"},
        {{"--res", "/no/such/folder"}, 2, "", "is not a folder"},
        {{"--data", ""}, 2, "", "--data needs a value"},
        {{"--screenshot", "a.png"}, 2, "", "--screenshot needs --frames"},
        {{"--frames", "5"}, 2, "", "--frames needs --screenshot"},
        {{"--screenshot", "a.png", "--frames", "0"}, 2, "", "from 1 to 100000"},
        {{"--screenshot", "a.png", "--frames", "100001"}, 2, "", "from 1 to 100000"},
        {{"--screenshot", "a.png", "--frames", "5x"}, 2, "", "from 1 to 100000"},
        {{"--screenshot", "a.png", "--frames", "-3"}, 2, "", "from 1 to 100000"},
        {{"--screenshot", "a.png", "--frames", "99999999999999999999"}, 2, "", "from 1 to 100000"},
        {{"--screenshot", "a.png", "--frames"}, 2, "", "--frames needs a value"},
        {{"--bind-controls"}, 2, "", "--bind-controls: '' is not a profile number from 0 to 63"},
        {{"--bind-controls", "64"}, 2, "", "--bind-controls: '64' is not a profile number from 0 to 63"},
        {{"--var", "=1", "--layout", "x"}, 2, "", "--var: '=1' is not name=value"},
        {{"--var", "a=1"}, 2, "", "--var needs --layout FILE"},
        {{"--gallery-reload"}, 2, "", "--gallery-reload needs --gallery DIR"},
        {{"--version", "--bogus"}, 0, "Detonaut 0.", ""},
        // The value of an option is never taken for a mode.
        {{"--res", "--simulate"}, 2, "", "--res: '--simulate' is not a folder"},
        {{"--bind-controls", "--simulate"}, 2, "", "--bind-controls: '--simulate' is not a profile number"},
        {{"--no-sound", "--net-peer", "host"}, 2, "", "unknown option '--net-peer'"},
        // --simulate
        {{"--simulate", "--simulate", "--help"}, 0, "Usage: detonaut --simulate", ""},
        {{"--simulate", "--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"--simulate", "--version"}, 2, "", "--version cannot be used with --simulate"},
        {{"--simulate", "--quiet", "--quiet"}, 2, "", "--quiet given twice"},
        {{"--simulate", "--seed"}, 2, "", "--seed needs a value"},
        {{"--simulate", "--players", "11"}, 2, "", "--players: '11' is not a number from 2 to 10"},
        {{"--simulate", "--world", "x"}, 2, "", "--world: 'x' is not a 32-bit whole number"},
        {{"--simulate", "--team-mode", "2"}, 2, "", "--team-mode: '2' is not 0 or 1"},
        {{"--simulate", "--scheme", "A", "--all-schemes"}, 2, "", "exclude each other"},
        {{"--simulate", "--frames", "3"}, 2, "", "--allow-software-gl, --screenshot and --frames need --watch"},
        // --replay
        {{"--replay", "x", "--bogus", "--help"}, 0, "Usage: detonaut --replay FILE", ""},
        {{"--replay", "x", "--bogus"}, 2, "", "unknown option '--bogus' for --replay"},
        {{"--replay", "x", "--replay", "y"}, 2, "", "--replay given twice"},
        {{"--replay", "x", "--frames", "0"}, 2, "", "--frames: '0' is not a number from 1 to 100000"},
        {{"--replay", "x", "--simulate", "--no-sound"}, 2, "", "need the window (no --simulate)"},
        // --net-peer
        {{"--net-peer", "--help"}, 0, "Usage: detonaut --net-peer", ""},
        {{"--net-peer", "serve"}, 2, "", "--net-peer needs 'host' or 'join'"},
        {{"--net-peer", "host", "--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"--net-peer", "join", "--address", "127.0.0.1", "--rounds", "2"}, 2, "", "--rounds is for the host"},
        {{"--net-peer", "join", "--address", "127.0.0.1", "--team-mode", "1"}, 2, "", "--team-mode is for the host"},
        {{"--net-peer", "host", "--test-pause-at", "5"}, 2, "", "--test-pause-at is for joining"},
        {{"--net-peer", "host", "--port", "-1"}, 2, "", "--port: '-1' is not a whole number from 0 to 65535"},
        {{"--net-peer", "join", "--address", "127.0.0.1", "--port", "0"},
         2,
         "",
         "'0' is not a whole number from 1 to 65535"},
        {{"--net-peer", "host", "--team-mode", "2"}, 2, "", "--team-mode: '2' is not a whole number from 0 to 1"},
        {{"--net-peer", "host", "--slots", "0,0"}, 2, "", "'0,0' is not a list of different slots 0 to 9 such as 0,4"},
        {{"--net-peer", "host", "--nick", std::string(1025, 'a')}, 2, "", "--nick: the value is too long"},
        {{"--net-peer", "host", "--world", "1", "--world", "1"}, 2, "", "--world given twice"},
        {{"--net-peer", "host", "--data", "/no/such"}, 2, "", "--data: '/no/such' is not a folder"},
        {{"--net-peer", "host", "--game", "g"}, 2, "", "a listed game needs --pass P"},
    };
    // Each case gets a fresh sandbox and run, so no settings carry over between cases; the trace
    // names the arguments, each followed by a blank.
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Sandbox box;
        Program p(box, c.args);
        EXPECT_EQ(p.Wait(), c.code);
        // The whole stream is printed on a mismatch, so a changed message shows in full.
        EXPECT_NE(p.Stdout().find(c.out), std::string::npos) << p.Stdout();
        EXPECT_NE(p.Stderr().find(c.err), std::string::npos) << p.Stderr();
    }
}

// The frame clock's pace from the environment: a value that is not a whole
// number from 1 to 100 is named on standard error and the clock keeps its
// pace; one in range is taken without a word.
TEST(HostProgram, TimeScaleOutsideItsRangeIsRefused) {
    // `refused`: whether standard error must name the value; the run must end with code 0 either
    // way.
    const struct {
        const char* value;
        bool refused;
    } cases[] = {{"0", true}, {"101", true}, {"abc", true}, {" 5", true}, {"", true}, {"1", false}, {"100", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "'");
        Sandbox box;
        box.WriteSettings("<settings><fullscreen value=\"0\"/></settings>");
        // The variable goes into the child's environment only; a two-frame screenshot run ends by
        // itself.
        const int code = program_test::RunToEnd(
            {kProgram, "--allow-software-gl", "--screenshot", box.dir + "/out.png", "--frames", "2"}, box.dir,
            {std::string(program_test::kTimeScaleVariable) + "=" + c.value});
        const std::string err = ReadText(box.dir + "/stderr");
        EXPECT_EQ(code, 0) << err;
        // The message quotes the value exactly as given, so " 5" with its leading blank is named
        // as refused even though 5 is in range.
        EXPECT_EQ(err.find("DETONAUT_TIME_SCALE '" + std::string(c.value) + "' is not a whole number from 1 to 100") !=
                      std::string::npos,
                  c.refused)
            << err;
    }
}

// Made without a display (the third argument), the run must end with code 1.
TEST(HostProgram, WithoutADisplayFailsClearly) {
    Sandbox box;
    Program p(box, {"--allow-software-gl"}, false);
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Stderr().find("no display"), std::string::npos) << p.Stderr();
}

// Stored settings say window mode and hold no placement, so the window takes its default size of
// 1024 x 768.
TEST(HostProgram, ScreenshotOfAWindowIsTheFirstScreenAtTheWindowSize) {
    Sandbox box;
    box.WriteSettings("<settings><fullscreen value=\"0\"/></settings>");
    const std::string png = box.dir + "/out.png";
    Program p(box, {"--allow-software-gl", "--screenshot", png, "--frames", "30"});
    ASSERT_EQ(p.Wait(), 0) << p.Stderr();
    Picture pic;
    ASSERT_TRUE(ReadPng(png, pic));
    EXPECT_EQ(pic.width, 1024);
    EXPECT_EQ(pic.height, 768);
    // The asset preparation is on screen: most of the picture is drawn.
    size_t lit = 0;
    // Counts lit bytes, not pixels: each channel of each pixel is one entry of rgb.
    for (uint8_t v : pic.rgb) lit += v != 0;
    EXPECT_GT(lit, pic.rgb.size() / 2);
    // Quitting stored where the window was.
    const std::string s = box.Settings();
    // Right and bottom equal the window's width and height here.
    EXPECT_TRUE(HasValue(s, "window_right", "1024")) << s;
    EXPECT_TRUE(HasValue(s, "window_bottom", "768")) << s;
    EXPECT_TRUE(HasValue(s, "fullscreen", "0")) << s;
}

// Full screen has to fill the display, so the picture's size, written as a caption, must equal the
// caption ScreenCaption builds from the display geometry.
TEST(HostProgram, ScreenshotInFullScreenHasTheScreenSize) {
    Sandbox box;
    const std::string png = box.dir + "/full.png";
    // No settings file: full screen is the default.
    Program p(box, {"--allow-software-gl", "--screenshot", png, "--frames", "60"});
    ASSERT_EQ(p.Wait(), 0) << p.Stderr();
    Picture pic;
    ASSERT_TRUE(ReadPng(png, pic));
    EXPECT_EQ("Detonaut (" + std::to_string(pic.width) + " x " + std::to_string(pic.height) + ")", ScreenCaption());
}

// The screenshot's folder does not exist, so writing it fails at the end and the run ends with
// code 1.
TEST(HostProgram, UnwritableScreenshotIsAFailure) {
    Sandbox box;
    Program p(box, {"--allow-software-gl", "--screenshot", box.dir + "/no/such/dir/x.png", "--frames", "2"});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Stderr().find("cannot write the screenshot"), std::string::npos) << p.Stderr();
}

// 100000 frames is the most the command line takes, so the run cannot end by itself before Close.
TEST(HostProgram, ScreenshotRunEndedEarlyIsAFailure) {
    Sandbox box;
    const std::string png = box.dir + "/never.png";
    Program p(box, {"--allow-software-gl", "--screenshot", png, "--frames", "100000"});
    // Waiting for the window makes sure the close request arrives while frames are running.
    ASSERT_FALSE(p.WindowId().empty());
    p.Close();
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Stderr().find("no screenshot written"), std::string::npos) << p.Stderr();
    // access succeeds only if the file exists, so nonzero here means nothing was written.
    EXPECT_NE(access(png.c_str(), F_OK), 0);
}

// The run starts in a window, is moved by the display server, and is closed; the stored edges must
// follow the move.
TEST(HostProgram, ClosingStoresTheWindowPlacement) {
    Sandbox box;
    box.WriteSettings("<settings><fullscreen value=\"0\"/></settings>");
    Program p(box, {"--allow-software-gl"});
    ASSERT_FALSE(p.WindowId().empty());
    // Waiting for the windowed caption makes sure the window is up at its default size before it
    // is moved.
    ASSERT_EQ(p.WaitForCaption("Detonaut (1024 x 768)"), "Detonaut (1024 x 768)");
    FirstOutputLine({"xdotool", "windowmove", p.WindowId(), "40", "50"});
    // Once the server has moved the window, the program's next look at its
    // events finds the move before the request to close that comes after it.
    ASSERT_TRUE(p.WaitForPosition(40, 50)) << "the window did not move to (40, 50)";
    p.Close();
    ASSERT_EQ(p.Wait(), 0) << p.Stderr();
    const std::string s = box.Settings();
    EXPECT_TRUE(HasValue(s, "window_left", "40")) << s;
    EXPECT_TRUE(HasValue(s, "window_top", "50")) << s;
    // Right and bottom are the new corner plus the size: 40 + 1024 = 1064 and 50 + 768 = 818.
    EXPECT_TRUE(HasValue(s, "window_right", "1064")) << s;
    EXPECT_TRUE(HasValue(s, "window_bottom", "818")) << s;
    EXPECT_TRUE(HasValue(s, "window_maximized", "0")) << s;
}

// Two presses of F11 switch the mode and back; what is stored at close must be the starting mode
// again.
TEST(HostProgram, F11TwiceReturnsToTheStartingMode) {
    struct Case {
        const char* settings;
        bool startsFullscreen;
    };
    const Case cases[] = {
        {"<settings><fullscreen value=\"0\"/></settings>", false},
        // Nothing stored: the window mode is a 1024 x 768 window.
        {"", true},
    };
    const std::string screen = ScreenCaption();
    const std::string windowed = "Detonaut (1024 x 768)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startsFullscreen ? "from full screen" : "from a window");
        Sandbox box;
        // An empty settings text writes no file, so the program starts with none.
        if (*c.settings) box.WriteSettings(c.settings);
        Program p(box, {"--allow-software-gl"});
        const std::string first = c.startsFullscreen ? screen : windowed;
        const std::string other = c.startsFullscreen ? windowed : screen;
        ASSERT_EQ(p.WaitForCaption(first), first);
        p.Key("F11");
        EXPECT_EQ(p.WaitForCaption(other), other);
        p.Key("F11");
        EXPECT_EQ(p.WaitForCaption(first), first);
        p.Close();
        ASSERT_EQ(p.Wait(), 0) << p.Stderr();
        EXPECT_TRUE(HasValue(box.Settings(), "fullscreen", c.startsFullscreen ? "1" : "0")) << box.Settings();
    }
}

// The stored placement spans 40..840 by 50..650, an 800 x 600 window; closing while in full screen
// must leave all four edges as they were.
TEST(HostProgram, ClosingInFullScreenKeepsTheStoredPlacement) {
    Sandbox box;
    box.WriteSettings(
        "<settings><fullscreen value=\"1\"/><window_left value=\"40\"/><window_top value=\"50\"/>"
        "<window_right value=\"840\"/><window_bottom value=\"650\"/><window_maximized value=\"0\"/></settings>");
    Program p(box, {"--allow-software-gl"});
    ASSERT_EQ(p.WaitForCaption(ScreenCaption()), ScreenCaption());
    p.Close();
    ASSERT_EQ(p.Wait(), 0) << p.Stderr();
    const std::string s = box.Settings();
    EXPECT_TRUE(HasValue(s, "window_left", "40")) << s;
    EXPECT_TRUE(HasValue(s, "window_top", "50")) << s;
    EXPECT_TRUE(HasValue(s, "window_right", "840")) << s;
    EXPECT_TRUE(HasValue(s, "window_bottom", "650")) << s;

    // And the window comes back where it was.
    Program again(box, {"--allow-software-gl"});
    ASSERT_EQ(again.WaitForCaption(ScreenCaption()), ScreenCaption()) << again.Stderr();
    again.Key("F11");
    // Leaving full screen brings back the stored size: 840 - 40 = 800 and 650 - 50 = 600.
    EXPECT_EQ(again.WaitForCaption("Detonaut (800 x 600)"), "Detonaut (800 x 600)");
    again.Close();
    ASSERT_EQ(again.Wait(), 0) << again.Stderr();
    EXPECT_TRUE(HasValue(box.Settings(), "window_left", "40")) << box.Settings();
}

// Top is no number, right lies left of left (500 against -100000), and bottom lies above where the
// window could reach; the run must fall back to the default 1024 x 768 window.
TEST(HostProgram, DamagedPlacementFallsBackToTheDefaultWindow) {
    Sandbox box;
    box.WriteSettings(
        "<settings><fullscreen value=\"0\"/><window_left value=\"500\"/><window_top value=\"abc\"/>"
        "<window_right value=\"-100000\"/><window_bottom value=\"20\"/></settings>");
    Program p(box, {"--allow-software-gl"});
    EXPECT_EQ(p.WaitForCaption("Detonaut (1024 x 768)"), "Detonaut (1024 x 768)");
    p.Close();
    ASSERT_EQ(p.Wait(), 0) << p.Stderr();
    // Closing writes the fallback window over the damaged values, so right is stored as 1024.
    EXPECT_TRUE(HasValue(box.Settings(), "window_right", "1024")) << box.Settings();
}
