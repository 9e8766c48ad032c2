// Real key presses in the running program's window: xdotool presses keys as a
// person would, and the program's input log (--input-log) shows the frame's
// navigation code and what each profile would steer. Needs an X display (the
// tests run under Xvfb) and xdotool.
#include <gtest/gtest.h>

#include "host/GameProcess.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fixtures::FirstOutputLine;
using fixtures::ReadText;
using program_test::Game;
using program_test::kDown;
using program_test::kLeft;
using program_test::kPrimary;
using program_test::kPrimaryHeld;
using program_test::kProgram;
using program_test::kRight;
using program_test::kUp;
using program_test::LogLine;

const char kThreeProfiles[] =
    "<settings><fullscreen value=\"0\"/><ctrl_count value=\"3\"/>"
    "<ctrl_0_name value=\"Ann\"/><ctrl_1_name value=\"Bob\"/><ctrl_2_name value=\"Eve\"/>"
    "<ctrl_1_Up value=\"19-0-0-0-R\"/></settings>";

}  // namespace

TEST(InputEndToEnd, KeysReachNavigationAndThreeProfiles) {
    Game game(kThreeProfiles);
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Report();
    // Frames are running with the window active.
    ASSERT_TRUE(game.WaitFor([](const LogLine& l) { return l.frame > 5; })) << game.Report();

    // The Up arrow: one Up code, then nothing while it is held; the first profile walks up.
    game.KeyDown("Up");
    LogLine l;
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.nav == 4; }, &l)) << game.Report();
    EXPECT_EQ(l.bits[0], kUp);
    for (const LogLine& x : game.Next(5)) {
        EXPECT_EQ(x.nav, 0) << "held: one code only";
        EXPECT_EQ(x.bits[0], kUp);
    }
    // A second person at the same time: A is the second profile's Left.
    game.KeyDown("a");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[1] == kLeft; }, &l)) << game.Report();
    EXPECT_EQ(l.bits[0], kUp) << "both steer at once";
    EXPECT_EQ(l.bits[2], 0);
    // ... and a third: K down and O (primary) of the third block.
    game.KeyDown("k");
    game.KeyDown("o");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[2] == (kDown | kPrimary | kPrimaryHeld); }, &l))
        << game.Report();
    EXPECT_EQ(l.bits[0], kUp);
    EXPECT_EQ(l.bits[1], kLeft);
    ASSERT_TRUE(game.WaitFor([](const LogLine&) { return true; }, &l)) << game.Report();
    EXPECT_EQ(l.bits[2], kDown | kPrimaryHeld) << "primary counts in its first frame only";
    game.KeyUp("o");
    game.KeyUp("k");
    game.KeyUp("a");
    game.KeyUp("Up");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[0] == 0 && x.bits[1] == 0 && x.bits[2] == 0; }))
        << game.Report();

    // Left held, Right pressed later wins; let go of Right and Left is back.
    game.KeyDown("Left");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[0] == kLeft; })) << game.Report();
    game.KeyDown("Right");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[0] == kRight; })) << game.Report();
    game.KeyUp("Right");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[0] == kLeft; })) << game.Report();
    game.KeyUp("Left");

    // The stored binding of the second profile's Up (R) replaces its default W.
    game.KeyDown("w");
    for (const LogLine& x : game.Next(3)) EXPECT_EQ(x.bits[1], 0) << "W is not bound any more";
    game.KeyUp("w");
    game.KeyDown("r");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[1] == kUp; })) << game.Report();
    game.KeyUp("r");

    // Escape and Pause, each a short tap: one code each.
    game.Tap("Escape");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.nav == 2; })) << game.Report();
    game.Tap("Pause");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.nav == 1; })) << game.Report();
    game.KeyDown("Return");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.nav == 3; })) << game.Report();
    game.KeyUp("Return");

    ASSERT_EQ(game.Close(), 0) << game.Stderr();
    // The profiles and their bindings went back into settings.dat.
    const std::string s = ReadText(game.SettingsPath());
    EXPECT_NE(s.find("<ctrl_count value=\"3\"/>"), std::string::npos) << s;
    EXPECT_NE(s.find("<ctrl_1_Up value=\"19-0-0-0-R\"/>"), std::string::npos) << s;
    EXPECT_NE(s.find("<ctrl_2_name value=\"Eve\"/>"), std::string::npos) << s;
    EXPECT_NE(s.find("<toilet_mode value=\"67-0-0-0-\"/>"), std::string::npos) << s;

    // And after a restart the stored binding still steers.
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Report();
    ASSERT_TRUE(game.WaitFor([](const LogLine& l) { return l.frame > 5; })) << game.Report();
    game.KeyDown("r");
    ASSERT_TRUE(game.WaitFor([](const LogLine& x) { return x.bits[1] == kUp; })) << game.Report();
    game.KeyUp("r");
    ASSERT_EQ(game.Close(), 0) << game.Stderr();
}

// The number after "name=" in a log line; -2 when it is not there.
int LogField(const std::string& line, const char* name) {
    const size_t at = line.find(std::string(" ") + name + "=");
    if (at == std::string::npos) return -2;
    return std::atoi(line.c_str() + at + std::strlen(name) + 2);
}

TEST(InputEndToEnd, GuidedBindingAssignsAProfilesSixActionsByKeyPresses) {
    Game game(
        "<settings><fullscreen value=\"0\"/><ctrl_count value=\"2\"/>"
        "<ctrl_0_name value=\"Ann\"/><ctrl_1_name value=\"Bob\"/><ctrl_1_Up value=\"19-0-0-0-R\"/></settings>");
    game.extraArgs = {"--bind-controls", "1"};
    game.Start();
    ASSERT_TRUE(game.Focus()) << game.Report();
    ASSERT_TRUE(game.WaitForLine([](const std::string& l) { return LogField(l, "overlay") == 1; })) << game.Report();

    // Bob's actions have the ids 6..11 (up, down, left, right, primary,
    // secondary). Each key goes in only once the action asks for it; Escape
    // answers "no key" for the last one.
    const char* keys[6] = {"j", "m", "n", "comma", "space", "Escape"};
    for (int a = 0; a < 6; ++a) {
        SCOPED_TRACE(keys[a]);
        const int id = 6 + a;
        ASSERT_TRUE(game.WaitForLine([&](const std::string& l) { return LogField(l, "learn") == id; }))
            << game.Report();
        game.Tap(keys[a]);
    }
    ASSERT_TRUE(game.WaitForLine([](const std::string& l) {
        return LogField(l, "learn") == -1 && LogField(l, "overlay") == 0;
    })) << "the dialog fades out after the sixth action"
        << game.Report();

    // The learned keys steer Bob right away: M is his Down now, R no longer his Up.
    game.KeyDown("m");
    ASSERT_TRUE(game.WaitForLine([](const std::string& l) { return LogField(l, "p1") == 0x02; })) << game.Report();
    game.KeyUp("m");
    game.KeyDown("r");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(game.WaitForLine([](const std::string& l) { return LogField(l, "p1") == 0; })) << game.Report();
    game.KeyUp("r");

    ASSERT_EQ(game.Close(), 0) << game.Stderr();
    const std::string s = ReadText(game.SettingsPath());
    const char* expected[] = {
        "<ctrl_1_Up value=\"36-0-0-0-J\"/>",
        "<ctrl_1_Down value=\"50-0-0-0-M\"/>",
        "<ctrl_1_Left value=\"49-0-0-0-N\"/>",
        "<ctrl_1_Right value=\"51-0-0-0-Comma\"/>",
        "<ctrl_1_Primary value=\"57-0-0-0-Space\"/>",
        "<ctrl_1_Secondary value=\"\"/>",  // Escape: left unassigned
    };
    for (const char* e : expected) EXPECT_NE(s.find(e), std::string::npos) << e << "\n" << s;
    EXPECT_EQ(s.find("<ctrl_0_Up value=\"36-"), std::string::npos) << "Ann's keys are not touched";
}

TEST(InputEndToEnd, AnInputLogThatCannotBeWrittenIsAFailure) {
    Game game("<settings><fullscreen value=\"0\"/></settings>");
    const int code = program_test::RunToEnd(
        {kProgram, "--allow-software-gl", "--input-log", game.dir + "/no/such/dir/log"}, game.dir);
    EXPECT_EQ(code, 1);
    EXPECT_NE(game.Stderr().find("cannot write the input log"), std::string::npos) << game.Stderr();
}
