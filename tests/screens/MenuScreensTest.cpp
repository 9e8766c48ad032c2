// The menu screens: the main menu (wrapping, where each entry leads, the
// secret face sequence, a pending switch), the options (volumes, toggles, the
// language, the game-server address typed in place, the index with its gap),
// the controls (profiles added, renamed, deleted, browsed and rebound), the
// pages that lead back to the menu (intro, credits, extras information) and
// the two that end the program (farewell, error). They run on a manager with
// a clock moved by hand, on the tree's own layouts and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/CheatCode.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "engine/input/AutoConfigInput.h"
#include "engine/input/Input.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"
#include "game/profiles/Profiles.h"
#include "game/screens/Bye.h"
#include "game/screens/ControlsMenu.h"
#include "game/screens/Credits.h"
#include "game/screens/Error.h"
#include "game/screens/ExtrasInfo.h"
#include "game/screens/Intro.h"
#include "game/screens/Menu.h"
#include "game/screens/Options.h"
#include "game/screens/Setup.h"
#include "screens/ScreenTestSupport.h"

namespace fs = std::filesystem;
using Orvel::NavCode;

namespace {

using screentest::Landing;
using screentest::SoundLog;

// A resource folder of the test's own, holding copies of the program's menu
// layouts and texts, and a DATA folder inside it.
class MenuFolder : public screentest::ResourceCopy {
public:
    MenuFolder()
        : ResourceCopy("menus", {"layout_style.xml", "layout_menu.xml", "layout_options.xml", "layout_controls.xml",
                                 "layout_input_auto_config.xml", "locale_en.xml", "locale_de.xml"}) {
        EXPECT_FALSE(path.empty());
    }
};

// A layout that sets one variable to 1 after `seconds` (a key's variables
// take effect while the timeline runs towards that key: the setting key
// follows a quiet one).
std::string LayoutSetting(const char* variable, float seconds) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "<layout><item id=\"x\"><alpha value=\"0\"/></item><animation id=\"main\"><item value=\"x\">"
                  "<key value=\"0\"/><key value=\"%g\"/><key value=\"0.01\"><setvar id=\"%s\" value=\"1\"/></key>"
                  "</item></animation></layout>",
                  seconds, variable);
    return text;
}

}  // namespace

class MenuScreensTest : public ::testing::Test, protected screentest::FrameDriver {
protected:
    MenuScreensTest() : FrameDriver(0.05) {}
    void SetUp() override {
        Orvel::Settings& s = Orvel::Settings::Instance();
        s.Set("language", "en");
        s.Set("music", "1");
        s.Set("sound", "1");
        s.Set("fullscreen", "0");
        s.Set("stretch", "0");
        s.Set("gameserver", "");
        GAME::BaseState::SetAttractMode(false);
        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
    }
    void TearDown() override {
        Orvel::GameManager::Destroy();
        GAME::BaseState::SetAttractMode(false);
        Orvel::Settings::Instance().Set("language", "en");
    }

    template <typename T>
    T* Add(T* state) {
        manager->RegisterState(state);
        return state;
    }
    // Landing places for every id but the ones given (the screens under test).
    void AddLandings(std::initializer_list<int> except) {
        for (int id = 0; id < GAME::kStateIdCount; ++id) {
            bool skip = false;
            for (int e : except) skip = skip || e == id;
            if (!skip) Add(new Landing(static_cast<uint32_t>(id)));
        }
    }
    void Go(int id) {
        manager->SwitchState(id);
        Frame();
        ASSERT_EQ(CurrentId(), id);
    }
    int CurrentId() const { return manager->Current() ? static_cast<int>(manager->Current()->Id()) : -1; }
    Orvel::Layout* Main() const { return manager->Current()->GetLayout(Orvel::LayoutMain); }
    std::string Var(const char* name) const { return Main()->GetVariable(name).CStr(); }

    MenuFolder folder;
    SoundLog audio;
};

// ---------------------------------------------------------------- main menu

TEST_F(MenuScreensTest, MenuWrapsAtBothEndsAndSoundsEachMove) {
    Orvel::CheatCode cheat(0, nullptr);
    GAME::Menu* menu = Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateMenu});
    Frame();
    ASSERT_EQ(CurrentId(), GAME::StateMenu);
    EXPECT_EQ(menu->Selection(), 0);
    Press(NavCode::Up);
    EXPECT_EQ(menu->Selection(), GAME::Menu::ItemQuit);
    EXPECT_EQ(Var("index"), "6");
    Press(NavCode::Down);
    EXPECT_EQ(menu->Selection(), 0);
    EXPECT_EQ(Var("index"), "0");
    // Held, a direction counts once.
    Frame(NavCode::None);
    Frame(NavCode::Down);
    Frame(NavCode::Down);
    EXPECT_EQ(menu->Selection(), 1);
    EXPECT_EQ(audio.Count("menu_move"), 3);
    // Left and Right change nothing on the main menu: no sound.
    Press(NavCode::Left);
    Press(NavCode::Right);
    EXPECT_EQ(audio.Count("menu_exit"), 0);
    // The menu does not react to Back.
    Press(NavCode::Back);
    Frame();
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

// Every screen shows the version as --version gives it, not the bare number.
TEST_F(MenuScreensTest, TheVersionReadsAsTheProgramGivesIt) {
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    const int32_t was = net.Version();
    net.SetVersion(10203);
    Orvel::CheatCode cheat(0, nullptr);
    Add(new GAME::Menu(cheat));
    Frame();
    EXPECT_EQ(Var("progver"), "Ver.: 1.2.3");
    net.SetVersion(was);
}

TEST_F(MenuScreensTest, MenuEntriesLeadOnAndKeepTheMusicOrNot) {
    struct Case {
        int item;
        int target;
        bool keepMedia;
    };
    const Case cases[] = {
        {0, GAME::StatePlayerSelect, false}, {1, GAME::StateHostNetGame, true}, {2, GAME::StateJoinNetGame, true},
        {3, GAME::StateOptions, true},       {4, GAME::StateCredits, true},     {5, GAME::StateExtrasInfo, true},
        {6, GAME::StateBye, false},
    };
    Orvel::CheatCode cheat(0, nullptr);
    GAME::Menu* menu = Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateMenu});
    Frame();
    int exits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Go(GAME::StateMenu);
        menu->SetSelection(c.item);
        Press(NavCode::Confirm);
        if (c.item == GAME::Menu::ItemQuit) {
            // Quitting asks first; "Yes" is one up from the "No" it starts on.
            Frames(10);
            ASSERT_NE(menu->SubStates().Current(), nullptr);
            EXPECT_EQ(CurrentId(), GAME::StateMenu);
            Press(NavCode::Up);
            Press(NavCode::Confirm);
            Frames(2);
        }
        EXPECT_EQ(CurrentId(), c.target);
        EXPECT_EQ(menu->HasFlag(Orvel::StateKeepMedia), c.keepMedia);
        exits += c.item == GAME::Menu::ItemQuit ? 2 : 1;  // the question's answer sounds too
        EXPECT_EQ(audio.Count("menu_exit"), exits);
        // Not reset on coming back.
        Go(GAME::StateMenu);
        EXPECT_EQ(menu->Selection(), c.item);
    }
}

// The quit question left open does not let the menu fall idle under it;
// once it is answered, the menu's own countdown starts afresh.
TEST_F(MenuScreensTest, TheQuitQuestionLeftOpenKeepsTheMenu) {
    Orvel::CheatCode cheat(0, nullptr);
    GAME::Menu* menu = Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateMenu});
    Frame();
    Go(GAME::StateMenu);
    const float timeout = menu->IdleTimeout();
    menu->SetSelection(GAME::Menu::ItemQuit);
    Press(NavCode::Confirm);
    Frames(10);
    ASSERT_NE(menu->SubStates().Current(), nullptr);
    Frames(static_cast<int>(timeout / 0.05f) + 200);
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
    ASSERT_NE(menu->SubStates().Current(), nullptr) << "the question is still asked";
    EXPECT_EQ(menu->IdleCountdown(), timeout);
    // "No" (Escape) closes it; the full timeout later the menu falls idle as
    // ever (into the attract mode's title).
    Press(NavCode::Back);
    Frames(10);
    ASSERT_EQ(menu->SubStates().Current(), nullptr);
    ASSERT_EQ(CurrentId(), GAME::StateMenu);
    Frames(static_cast<int>(timeout / 0.05f) - 20);
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
    Frames(40);
    EXPECT_EQ(CurrentId(), GAME::StateIntro);
}

TEST_F(MenuScreensTest, FaceSequenceCompletesOnlyWhenEnteredInFullAndPlaysOnce) {
    folder.Write("DATA/SOUND/EOFM4B.RSS", "jingle");
    const NavCode U = NavCode::Up, D = NavCode::Down, L = NavCode::Left, R = NavCode::Right;
    struct Case {
        std::vector<NavCode> codes;
        bool complete;
    };
    const Case cases[] = {
        {{U, U, D, D, L, R}, true},       {{U, U, U, D, D, L, R}, false},  // the third Up starts over at one Up
        {{U, U, U, U, D, D, L, R}, true}, {{U, U, D, L, U, U, D, D, L, R}, true},
        {{U, U, D, D, R, L}, false},      {{D, D, U, U, L, R}, false},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        Orvel::GameManager::Destroy();
        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
        audio.played.clear();
        const NavCode codes[] = {U, U, D, D, L, R};
        Orvel::CheatCode cheat(6, codes);
        GAME::Menu* menu = Add(new GAME::Menu(cheat));
        AddLandings({GAME::StateMenu});
        Frame();
        for (NavCode code : c.codes) Press(code);
        EXPECT_EQ(cheat.Complete(), c.complete);
        EXPECT_EQ(audio.Count("EOFM4B"), c.complete ? 1 : 0);
        // The faces fade in within a second and stay.
        Frames(30);
        EXPECT_FLOAT_EQ(menu->FaceCheatFade(), c.complete ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(Main()->GetVariable("facecheat").ToFloat(), c.complete ? 1.0f : 0.0f);
        // Entering it again does nothing more.
        for (NavCode code : {U, U, D, D, L, R}) Press(code);
        EXPECT_EQ(audio.Count("EOFM4B"), 1);
    }
}

TEST_F(MenuScreensTest, WhileLeavingTheMenuIgnoresNavigationButStillHearsTheSequence) {
    folder.Write("DATA/SOUND/EOFM4B.RSS", "jingle");
    // An exit animation that never ends keeps the switch pending.
    folder.Write("layout_exit2.xml",
                 "<layout><item id=\"x\"><alpha value=\"0\"/></item>"
                 "<animation id=\"main\"><item value=\"x\"><key value=\"0\"/></item>"
                 "</animation></layout>");
    const NavCode codes[] = {NavCode::Up, NavCode::Up, NavCode::Down, NavCode::Down, NavCode::Left, NavCode::Right};
    Orvel::CheatCode cheat(6, codes);
    GAME::Menu* menu = Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateMenu});
    Frame();
    menu->SetSelection(GAME::Menu::ItemCredits);
    Press(NavCode::Confirm);
    ASSERT_TRUE(manager->IsSwitchPending());
    ASSERT_EQ(CurrentId(), GAME::StateMenu);
    const size_t sounds = audio.played.size();
    for (NavCode code : codes) Press(code);
    Press(NavCode::Confirm);
    EXPECT_EQ(menu->Selection(), GAME::Menu::ItemCredits);
    EXPECT_EQ(Var("index"), "4");
    EXPECT_TRUE(cheat.Complete());
    ASSERT_EQ(audio.played.size(), sounds + 1);
    EXPECT_EQ(audio.played.back(), Orvel::HashName("EOFM4B"));
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

TEST_F(MenuScreensTest, MissingJingleStillUnlocksTheFaces) {
    // Nothing registered by an earlier test (in another folder) is known.
    Orvel::Resources::Destroy();
    const NavCode codes[] = {NavCode::Up, NavCode::Down};
    Orvel::CheatCode cheat(2, codes);
    Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateMenu});
    Frame();
    Press(NavCode::Up);
    Press(NavCode::Down);
    EXPECT_TRUE(cheat.Complete());
    EXPECT_EQ(audio.Count("EOFM4B"), 0);
}

// ---------------------------------------------------------------- options

class OptionsTest : public MenuScreensTest {
protected:
    void SetUp() override {
        MenuScreensTest::SetUp();
        options = Add(new GAME::Options);
        AddLandings({GAME::StateOptions});
        Frame();
        ASSERT_EQ(CurrentId(), GAME::StateOptions);
    }
    void Select(int item) {
        options->SetSelection(item);
        Frame();
    }
    GAME::Options* options = nullptr;
};

TEST_F(OptionsTest, VolumesMoveInStepsOfFiveWithinZeroToHundred) {
    struct Case {
        const char* setting;
        const char* stored;
        NavCode key;
        const char* shown;
        float after;
    };
    const Case cases[] = {
        {"music", "0.97", NavCode::Right, "100%", 1.0f},  // 102 is held at 100
        {"music", "0", NavCode::Left, "0%", 0.0f},
        {"music", "0.5", NavCode::Left, "45%", 0.45f},
        {"sound", "0.42", NavCode::Right, "47%", 0.47f},
        {"sound", "1.7", NavCode::Left, "100%", 1.0f},  // out of range in the file: into range by the first change
        {"sound", "-3", NavCode::Right, "0%", 0.0f},
        {"music", "1e30", NavCode::Left, "100%", 1.0f},
        {"music", "nan", NavCode::Right, "5%", 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.stored);
        Orvel::Settings::Instance().Set(c.setting, c.stored);
        Select(std::string(c.setting) == "music" ? GAME::Options::ItemMusic : GAME::Options::ItemSound);
        const int exits = audio.Count("menu_exit");
        Press(c.key);
        EXPECT_NEAR(Orvel::Settings::Instance().Get(c.setting).ToFloat(), c.after, 1e-6f);
        EXPECT_EQ(audio.Count("menu_exit"), exits + 1);
        Frame();
        EXPECT_EQ(Var(c.setting), c.shown);
    }
}

TEST_F(OptionsTest, IndexSkipsTheRowBeforeBackAndWraps) {
    const char* expected[] = {"0", "1", "2", "3", "4", "5", "6", "7", "9"};
    for (int item = 0; item < GAME::Options::ItemCount; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(options->Selection(), item);
        EXPECT_EQ(Var("index"), expected[item]);
        Press(NavCode::Down);
    }
    EXPECT_EQ(options->Selection(), 0);
    Press(NavCode::Up);
    EXPECT_EQ(options->Selection(), GAME::Options::ItemBack);
    EXPECT_EQ(Var("index"), "9");
}

TEST_F(OptionsTest, LeftAndRightOnTheGameServerOnlySound) {
    Orvel::Settings::Instance().Set("gameserver", "games.example.org");
    Select(GAME::Options::ItemGameServer);
    audio.played.clear();
    Press(NavCode::Left);
    Press(NavCode::Right);
    ASSERT_EQ(audio.played.size(), 2u);
    EXPECT_EQ(audio.Count("menu_exit"), 2);
    EXPECT_EQ(std::string(Orvel::Settings::Instance().Get("gameserver").CStr()), "games.example.org");
    EXPECT_FALSE(options->IsEditing());
    EXPECT_EQ(CurrentId(), GAME::StateOptions);
}

TEST_F(OptionsTest, TogglesFlipTheSettingsAndShowThem) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    Select(GAME::Options::ItemFullscreen);
    EXPECT_EQ(Var("fullscreen"), "no");
    Press(NavCode::Right);
    EXPECT_TRUE(s.Get("fullscreen").ToBool());
    Frame();
    EXPECT_EQ(Var("fullscreen"), "yes");
    EXPECT_EQ(Var("fullscreen_text"), "yes");
    Press(NavCode::Confirm);
    EXPECT_FALSE(s.Get("fullscreen").ToBool());

    Select(GAME::Options::ItemStretch);
    Press(NavCode::Left);
    EXPECT_EQ(std::string(s.Get("stretch").CStr()), "1");
    EXPECT_FLOAT_EQ(Orvel::DisplayAspect(), Orvel::kDisplayAspectStretch);
    Press(NavCode::Confirm);
    EXPECT_EQ(std::string(s.Get("stretch").CStr()), "0");
    EXPECT_FLOAT_EQ(Orvel::DisplayAspect(), Orvel::kDisplayAspectNormal);
    // "Open the port on my router": on until the player turns it off.
    Select(GAME::Options::ItemOpenPort);
    EXPECT_EQ(Var("open_port"), "yes");
    Press(NavCode::Right);
    EXPECT_EQ(std::string(s.Get("open_router_port").CStr()), "0");
    Frame();
    EXPECT_EQ(Var("open_port_text"), "no");
    Press(NavCode::Confirm);
    EXPECT_EQ(std::string(s.Get("open_router_port").CStr()), "1");
    // Confirm on a volume does nothing and stays silent.
    Select(GAME::Options::ItemMusic);
    const size_t sounds = audio.played.size();
    Press(NavCode::Confirm);
    EXPECT_EQ(audio.played.size(), sounds);
}

TEST_F(OptionsTest, LanguageSwitchesTheTextsAndLayouts) {
    Select(GAME::Options::ItemLanguage);
    EXPECT_EQ(Var("language"), "English");
    const Orvel::Layout* before = Main();
    Press(NavCode::Right);
    EXPECT_EQ(std::string(Orvel::Settings::Instance().Get("language").CStr()), "de");
    Frame();
    EXPECT_NE(Main(), before);  // reloaded for the new texts
    EXPECT_EQ(Var("language"), "Deutsch");
    EXPECT_EQ(Var("fullscreen_text"), "nein");
    EXPECT_EQ(Var("index"), "6");
    EXPECT_EQ(options->Selection(), GAME::Options::ItemLanguage);
    // Two languages: Left from German and Confirm from English both change it.
    Press(NavCode::Confirm);
    EXPECT_EQ(std::string(Orvel::Settings::Instance().Get("language").CStr()), "en");
    Press(NavCode::Left);
    EXPECT_EQ(std::string(Orvel::Settings::Instance().Get("language").CStr()), "de");
    Frame();
    EXPECT_EQ(Var("language"), "Deutsch");
}

TEST_F(OptionsTest, GameServerIsTypedInPlaceAndTrimmed) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    s.Set("gameserver", "old");
    Select(GAME::Options::ItemGameServer);
    EXPECT_EQ(Var("gameserver"), "old");
    Press(NavCode::Confirm);
    ASSERT_TRUE(options->IsEditing());
    EXPECT_EQ(Var("editing"), "1");
    Type(U"\b\b\b  h\u00E4st");
    EXPECT_EQ(std::string(s.Get("gameserver").CStr()), "h\xC3\xA4st");
    // Backspace is a "back" key too: while typing it deletes, the screen stays.
    manager->SetTypedCharacter('\b');
    Press(NavCode::Back);
    EXPECT_EQ(CurrentId(), GAME::StateOptions);
    EXPECT_TRUE(options->IsEditing());
    Frame();
    EXPECT_EQ(std::string(s.Get("gameserver").CStr()), "h\xC3\xA4s");
    // Return ends the editing; the setting keeps what was typed.
    Type(U"t\r");
    EXPECT_FALSE(options->IsEditing());
    EXPECT_EQ(std::string(s.Get("gameserver").CStr()), "h\xC3\xA4st");
    // Escape while typing ends the editing and stays; moving away ends it too.
    Press(NavCode::Confirm);
    ASSERT_TRUE(options->IsEditing());
    Press(NavCode::Back);
    EXPECT_FALSE(options->IsEditing());
    EXPECT_EQ(CurrentId(), GAME::StateOptions);
    Press(NavCode::Confirm);
    ASSERT_TRUE(options->IsEditing());
    Press(NavCode::Down);
    EXPECT_FALSE(options->IsEditing());
    EXPECT_EQ(options->Selection(), GAME::Options::ItemLanguage);
    // Not editing, the layout shows the setting again.
    s.Set("gameserver", "other");
    Frame();
    EXPECT_EQ(Var("gameserver"), "other");
    // And Back leaves for the menu.
    Press(NavCode::Back);
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

TEST(OptionsAddress, TrimRemovesControlsAndBlanksOnlyAtTheEnds) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""}, {"   ", ""}, {"\t\x01host\r\n", "host"}, {" a b ", "a b"}, {"\xC3\xA4", "\xC3\xA4"}, {"x", "x"},
    };
    for (const Case& c : cases) {
        Orvel::StringDynA s(c.in);
        GAME::Options::TrimAddress(s);
        EXPECT_STREQ(s.CStr(), c.out) << c.in;
    }
}

TEST_F(OptionsTest, EntriesLeadToTheControlsAndBack) {
    Select(GAME::Options::ItemControls);
    Press(NavCode::Confirm);
    EXPECT_EQ(CurrentId(), GAME::StateControls);
    Go(GAME::StateOptions);
    EXPECT_EQ(options->Selection(), GAME::Options::ItemControls);
    Select(GAME::Options::ItemBack);
    Press(NavCode::Confirm);
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

// ---------------------------------------------------------------- pages back to the menu

TEST_F(MenuScreensTest, HeldKeyDoesNotCloseTheCreditsButANewPressDoes) {
    Orvel::CheatCode cheat(0, nullptr);
    GAME::Menu* menu = Add(new GAME::Menu(cheat));
    GAME::Credits* credits = Add(new GAME::Credits);
    AddLandings({GAME::StateMenu, GAME::StateCredits});
    Frame();
    menu->SetSelection(GAME::Menu::ItemCredits);
    // The menu leaves at once (no exit animation here): the credits open in
    // the very frame of the press, which was the menu's.
    Press(NavCode::Confirm);
    ASSERT_EQ(CurrentId(), GAME::StateCredits);
    for (int i = 0; i < 10; ++i) Frame(NavCode::Confirm);
    EXPECT_EQ(CurrentId(), GAME::StateCredits);
    EXPECT_TRUE(credits->SkipArmed());
    Press(NavCode::Confirm);
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

// One press of Return, taken by one screen: the title takes it (and leaves
// for the menu), or the menu does once it is on screen; a menu that arrives
// in the frame of the press never sees it. The press goes through the game's
// input layer and is swept over every frame around the title's own leaving
// (its timer) and the menu's arrival, with the tree's own title, menu and
// transition layouts.
TEST_F(MenuScreensTest, OnePressIsTakenByOneScreenAcrossASwitch) {
    for (const char* name : {"layout_intro.xml", "layout_enter.xml", "layout_exit.xml", "layout_exit2.xml"})
        ASSERT_TRUE(folder.Copy(name)) << name;
    Orvel::Input::Main();
    Orvel::CheatCode cheat(0, nullptr);
    Add(new GAME::Intro);
    GAME::Menu* menu = Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateIntro, GAME::StateMenu});
    Frame();
    // The title from its entry on, for `frames` frames with one press in
    // frame `press` (-1: none): the screen each frame ends on, and whether a
    // switch is on its way then.
    struct Run {
        std::vector<int> shown;
        std::vector<bool> leaving;
    };
    auto run = [&](int frames, int press) {
        manager->SwitchState(GAME::StateIntro);
        // A transition notes its end when it is drawn.
        for (int i = 0; i < 100 && (CurrentId() != GAME::StateIntro || manager->IsSwitchPending()); ++i) {
            Frame();
            manager->Draw();
        }
        EXPECT_EQ(CurrentId(), GAME::StateIntro);
        // Its first entry leads to the player selection.
        menu->SetSelection(0);
        Run r;
        for (int f = 0; f < frames; ++f) {
            if (f == press)
                Press(NavCode::Confirm);
            else
                Frame();
            manager->Draw();
            r.shown.push_back(CurrentId());
            r.leaving.push_back(manager->IsSwitchPending());
        }
        return r;
    };
    // Without a press the title leaves by itself for the menu after its timer.
    const int frames = 240;
    const Run alone = run(frames, -1);
    const int arrival =
        static_cast<int>(std::find(alone.shown.begin(), alone.shown.end(), GAME::StateMenu) - alone.shown.begin());
    ASSERT_LT(arrival, frames);
    int leaving = arrival;
    while (leaving > 0 && alone.leaving[leaving - 1]) --leaving;
    ASSERT_GT(arrival - leaving, 2) << "the title leaves with its exit animation";
    bool pressOnArrival = false;
    for (int press = leaving - 3; press <= arrival + 3; ++press) {
        SCOPED_TRACE(testing::Message() << "press in frame " << press);
        const Run r = run(press + 20, press);
        const int menuFrom =
            static_cast<int>(std::find(r.shown.begin(), r.shown.end(), GAME::StateMenu) - r.shown.begin());
        pressOnArrival = pressOnArrival || press == menuFrom;
        // The menu takes the press only when it was on screen before it.
        EXPECT_EQ(r.shown.back(), press > menuFrom ? GAME::StatePlayerSelect : GAME::StateMenu)
            << "menu from frame " << menuFrom;
    }
    EXPECT_TRUE(pressOnArrival) << "a press fell in the frame the menu arrived";
}

TEST_F(MenuScreensTest, ExitFromTheLayoutLeadsBackToTheMenu) {
    folder.Write("layout_intro.xml", LayoutSetting("exit", 0.5f));
    folder.Write("layout_credits.xml", LayoutSetting("exit", 0.5f));
    folder.Write("layout_extrasinfo.xml", LayoutSetting("exit", 0.5f));
    Add(new GAME::Intro);
    Add(new GAME::Credits);
    Add(new GAME::ExtrasInfo);
    AddLandings({GAME::StateIntro, GAME::StateCredits, GAME::StateExtrasInfo});
    Frame();
    for (int id : {GAME::StateIntro, GAME::StateCredits, GAME::StateExtrasInfo}) {
        SCOPED_TRACE(id);
        Go(id);
        Frames(5);
        EXPECT_EQ(CurrentId(), id);
        Frames(10);
        EXPECT_EQ(CurrentId(), GAME::StateMenu);
    }
}

// A screen whose layout file is missing or damaged says why on standard error,
// once each time it is entered, and Escape leaves it as its back id says.
TEST_F(MenuScreensTest, AScreenWithoutItsLayoutSaysWhyAndEscapeLeaves) {
    folder.Write("layout_intro.xml", "<layout><item id=\"x\"><alpha value=\"1\"/>");  // cut short
    std::remove((folder.path + "/layout_options.xml").c_str());
    // The menu's stand-in is registered first, so it is the screen the run begins on.
    AddLandings({GAME::StateIntro, GAME::StateOptions});
    Add(new GAME::Intro);
    Add(new GAME::Options);
    Frame();
    ASSERT_EQ(CurrentId(), GAME::StateMenu);
    const struct {
        int id;
        const char* file;
        const char* why;
    } cases[] = {{GAME::StateIntro, "layout_intro.xml", "ends before its elements are closed"},
                 {GAME::StateOptions, "layout_options.xml", "cannot open"}};
    for (const auto& c : cases) {
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(std::string(c.file) + " visit " + std::to_string(visit));
            ::testing::internal::CaptureStderr();
            Go(c.id);
            Frames(3);
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(Main()->IsLoaded());
            const std::string line = std::string("the screen file ") + c.file + " cannot be used: ";
            const size_t at = err.find(line);
            ASSERT_NE(at, std::string::npos) << err;
            EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
            EXPECT_NE(err.find(c.why, at), std::string::npos) << err;
            EXPECT_EQ(CurrentId(), c.id);
            Press(NavCode::Back);
            Frames(2);
            EXPECT_EQ(CurrentId(), GAME::StateMenu);
        }
    }
}

// The main menu has nowhere to go back to: shown without its layout, Escape
// ends the game instead of leaving it stuck there.
TEST_F(MenuScreensTest, TheMenuWithoutItsLayoutEndsTheGameWithEscape) {
    std::remove((folder.path + "/layout_menu.xml").c_str());
    Orvel::CheatCode cheat(0, nullptr);
    Add(new GAME::Menu(cheat));
    AddLandings({GAME::StateMenu});
    ::testing::internal::CaptureStderr();
    Frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the screen file layout_menu.xml cannot be used"), std::string::npos) << err;
    ASSERT_EQ(CurrentId(), GAME::StateMenu);
    Frames(3);
    EXPECT_TRUE(manager->IsRunning());
    Press(NavCode::Back);
    EXPECT_FALSE(manager->IsRunning());
}

TEST_F(MenuScreensTest, PagesLeaveWithAClickTheFirstPlayersFireOrConfirm) {
    Orvel::Input* input = Orvel::Input::Main();
    GAME::Profiles& profiles = GAME::Profiles::Instance();
    profiles.Load();
    ASSERT_GE(profiles.Count(), 1u);
    const Orvel::InputTrigger* fire = profiles.Get(0)->Trigger(GAME::ActionPrimary);
    Add(new GAME::Intro);
    Add(new GAME::Credits);
    AddLandings({GAME::StateIntro, GAME::StateCredits});
    Frame();
    enum How { Click, Fire, Confirm, Nothing };
    for (int id : {GAME::StateIntro, GAME::StateCredits}) {
        for (How how : {Click, Fire, Confirm, Nothing}) {
            SCOPED_TRACE(testing::Message() << id << " " << how);
            Go(id);
            Frames(2);
            if (how == Click) {
                Orvel::PointerEvent e;
                e.x = 10.0f;
                e.y = 10.0f;
                e.kind = Orvel::PointerPressed;
                input->AddPointerEvent(e);
                Frame();
                e.kind = Orvel::PointerReleased;
                input->AddPointerEvent(e);
            } else if (how == Fire) {
                input->Feed(fire->binding);
                Frame();
            } else if (how == Confirm) {
                Press(NavCode::Confirm);
            } else {
                Frames(3);
            }
            Frame();
            EXPECT_EQ(CurrentId(), how == Nothing ? id : GAME::StateMenu);
        }
    }
}

TEST_F(MenuScreensTest, ExtrasRegisterTheirPicturesSmoothedAndKeepTheMusic) {
    Orvel::Resources::Destroy();
    for (const char* name : GAME::ExtrasInfo::kPictureNames)
        if (std::string(name) != "EBOLA") folder.Write(std::string("DATA/RES/POW") + name + ".PCX", "pcx");
    GAME::ExtrasInfo* extras = Add(new GAME::ExtrasInfo);
    AddLandings({GAME::StateExtrasInfo});
    Frame();
    Go(GAME::StateMenu);
    extras->SetFlags(extras->Flags() & ~static_cast<uint32_t>(Orvel::StateKeepMedia));
    Go(GAME::StateExtrasInfo);
    EXPECT_TRUE(extras->HasFlag(Orvel::StateKeepMedia));
    Orvel::Resources& r = Orvel::Resources::Instance();
    for (uint32_t n = 0; n < GAME::ExtrasInfo::kPictureCount; ++n) {
        SCOPED_TRACE(n);
        const Orvel::Resource* res = r.Find(Orvel::HashName(("extra" + std::to_string(n)).c_str()));
        if (n == 11) {  // its file is missing: not registered, nothing shown
            EXPECT_EQ(res, nullptr);
            continue;
        }
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(res->Kind(), Orvel::ResourceTexture);
        EXPECT_TRUE(
            res->fileName.EndsWith((std::string("RES/POW") + GAME::ExtrasInfo::kPictureNames[n] + ".PCX").c_str()));
        EXPECT_EQ(res->parameters[0].id, Orvel::HashName("filter"));
        EXPECT_STREQ(res->parameters[0].text.CStr(), "bilinear_x2");
    }
    Press(NavCode::Back);
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

// The extras pages turn only when the player turns them: Right on, Left
// back, never past either end, and a minute later the page is still there.
// In attract mode nobody is there to turn them: they turn by themselves and
// the last leads back to the menu.
TEST_F(MenuScreensTest, ExtrasPagesTurnWithLeftAndRightOnly) {
    ASSERT_TRUE(folder.Copy("layout_extrasinfo.xml"));
    GAME::ExtrasInfo* extras = Add(new GAME::ExtrasInfo);
    AddLandings({GAME::StateExtrasInfo});
    Frame();
    Go(GAME::StateExtrasInfo);
    struct Step {
        NavCode key;
        int page;
    };
    // clang-format off
    const Step steps[] = {
        {NavCode::Left, 1}, {NavCode::Right, 2}, {NavCode::Right, 3}, {NavCode::Left, 2},
        {NavCode::Right, 3}, {NavCode::Right, 4}, {NavCode::Right, 5}, {NavCode::Right, 6},
        {NavCode::Right, 7}, {NavCode::Right, 7}, {NavCode::Left, 6},
    };
    // clang-format on
    int before = 1;
    for (const Step& s : steps) {
        const int moves = audio.Count("menu_move");
        Press(s.key);
        EXPECT_EQ(extras->Page(), s.page);
        EXPECT_EQ(Var("page"), std::to_string(s.page));
        EXPECT_EQ(Var("page_text"), "Page " + std::to_string(s.page) + " of 7");
        EXPECT_EQ(audio.Count("menu_move"), moves + (s.page != before ? 1 : 0));
        before = s.page;
    }
    Frames(1200);
    EXPECT_EQ(CurrentId(), GAME::StateExtrasInfo);
    EXPECT_EQ(extras->Page(), 6);
    // Entered again, it opens on the first page.
    Go(GAME::StateMenu);
    Go(GAME::StateExtrasInfo);
    EXPECT_EQ(extras->Page(), 1);

    GAME::BaseState::SetAttractMode(true);
    Go(GAME::StateMenu);
    Go(GAME::StateExtrasInfo);
    // (The frames' steps are not the test's to fix here: each page is waited for.)
    for (int page = 2; page <= GAME::ExtrasInfo::kPages; ++page) {
        for (int i = 0; i < 2000 && extras->Page() < page; ++i) Frame();
        ASSERT_EQ(extras->Page(), page);
        EXPECT_EQ(CurrentId(), GAME::StateExtrasInfo);
    }
    for (int i = 0; i < 2000 && CurrentId() == GAME::StateExtrasInfo; ++i) Frame();
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

// ---------------------------------------------------------------- the end

TEST_F(MenuScreensTest, FarewellAndErrorSaveAndQuit) {
    GAME::SetLastErrorMessage("The DATA folder is missing.");
    for (int id : {GAME::StateBye, GAME::StateError}) {
        for (bool byLayout : {false, true}) {
            SCOPED_TRACE(testing::Message() << id << (byLayout ? " by layout" : " by key"));
            Orvel::GameManager::Destroy();
            manager = Orvel::GameManager::Create(&clock);
            folder.Write(id == GAME::StateBye ? "layout_bye.xml" : "layout_error.xml",
                         byLayout ? LayoutSetting("exit", 0.3f) : LayoutSetting("unused", 0.3f));
            if (id == GAME::StateBye)
                Add(new GAME::Bye);
            else
                Add(new GAME::Error);
            AddLandings({id});
            Frame();
            ASSERT_EQ(CurrentId(), id);
            if (id == GAME::StateError) {
                EXPECT_EQ(Var("message"), "The DATA folder is missing.");
            }
            // Neither goes back.
            Press(NavCode::Back);
            Frames(2);
            EXPECT_TRUE(manager->IsRunning());
            EXPECT_EQ(CurrentId(), id);
            if (byLayout)
                Frames(10);
            else
                Press(NavCode::Confirm);
            EXPECT_FALSE(manager->IsRunning());
        }
    }
    GAME::SetLastErrorMessage("");
}

// ---------------------------------------------------------------- controls

class ControlsTest : public MenuScreensTest {
protected:
    void SetUp() override {
        MenuScreensTest::SetUp();
        Orvel::Settings& s = Orvel::Settings::Instance();
        s.Set("ctrl_count", "");
        for (int p = 0; p < 8; ++p)
            for (const char* n : {"name", "Up", "Down", "Left", "Right", "Primary", "Secondary"})
                s.Remove(("ctrl_" + std::to_string(p) + "_" + n).c_str());
        input = Orvel::Input::Main();
        controls = Add(new GAME::ControlsMenu);
        AddLandings({GAME::StateControls});
        Frame();  // the first frame loads the profiles
        ASSERT_EQ(CurrentId(), GAME::StateControls);
        Frames(2);
    }
    GAME::Profiles& List() { return GAME::Profiles::Instance(); }
    void Choose(int item) {
        controls->SetSelection(item);
        Frame();
    }
    // Adds a profile through the screen and names it.
    void AddNamed(const char32_t* name) {
        Choose(GAME::ControlsMenu::ItemNew);
        Press(NavCode::Confirm);
        ASSERT_TRUE(controls->IsEditing());
        Type((std::u32string(name) + U"\r").c_str());
    }
    // Names the profile shown by typing into its field.
    void Rename(const char32_t* name) {
        Choose(GAME::ControlsMenu::ItemProfile);
        Press(NavCode::Confirm);
        ASSERT_TRUE(controls->IsEditing());
        Type((std::u32string(name) + U"\r").c_str());
    }
    std::string NameAt(int i) { return List().Get(i)->Name().CStr(); }

    Orvel::Input* input = nullptr;
    GAME::ControlsMenu* controls = nullptr;
};

// "New profile" always makes a new one: the unnamed profile of a new
// installation is the one in use and keeps its keys and its place. A new
// profile left without a name gets the one it is shown with, so that no two
// profiles are unnamed (the player slots hold names).
TEST_F(ControlsTest, NewProfileMakesANewOneAndLeavesTheOneInUse) {
    ASSERT_EQ(List().Count(), 1u);
    EXPECT_EQ(NameAt(0), "");
    AddNamed(U"Anna");
    EXPECT_EQ(List().Count(), 2u);
    EXPECT_EQ(controls->Current(), 1);
    EXPECT_EQ(controls->Selection(), GAME::ControlsMenu::ItemProfile);
    EXPECT_EQ(NameAt(0), "");
    EXPECT_EQ(NameAt(1), "Anna");
    EXPECT_EQ(Var("profile"), "Anna");
    // The new profile takes keys nobody uses.
    EXPECT_NE(List().Get(1)->Trigger(GAME::ActionPrimary)->binding.code,
              List().Get(0)->Trigger(GAME::ActionPrimary)->binding.code);
    // Left without a name, by Return or by browsing away while typing.
    Choose(GAME::ControlsMenu::ItemNew);
    Press(NavCode::Confirm);
    ASSERT_TRUE(controls->IsEditing());
    EXPECT_EQ(Var("profile"), "");
    EXPECT_EQ(Var("unnamed"), "Profile 3");
    Type(U"\r");
    Frames(2);
    EXPECT_EQ(NameAt(2), "Profile 3");
    EXPECT_EQ(Var("profile"), "Profile 3");
    Choose(GAME::ControlsMenu::ItemNew);
    Press(NavCode::Confirm);
    Press(NavCode::Left);
    EXPECT_FALSE(controls->IsEditing());
    Frames(2);
    ASSERT_EQ(List().Count(), 4u);
    EXPECT_EQ(NameAt(3), "Profile 4");
    EXPECT_EQ(controls->Current(), 2);
    // Typing starts from the shown name; a name that was typed is kept as typed.
    Rename(U"\b\b\b\b\b\b\b\b\bCleo");
    EXPECT_EQ(NameAt(2), "Cleo");
    int unnamed = 0;
    for (uint32_t i = 0; i < List().Count(); ++i) unnamed += List().Get(static_cast<int>(i))->Name().IsEmpty();
    EXPECT_EQ(unnamed, 1);
}

// The names the program gives (a new profile left unnamed, a block of keys
// or a pad claimed on the player selection) are stored in English and said
// in the language shown; any other name is the player's own and stays.
TEST_F(ControlsTest, NamesTheProgramGaveAreSaidInTheLanguageShown) {
    struct Case {
        const char* stored;
        const char* en;
        const char* de;
    };
    // clang-format off
    const Case cases[] = {
        {"Keys 2",     "Keys 2",     "Tasten 2"},
        {"Profile 12", "Profile 12", "Profil 12"},
        {"Keys 02",    "Keys 02",    "Keys 02"},
        {"Keys 2b",    "Keys 2b",    "Keys 2b"},
        {"Keysmith",   "Keysmith",   "Keysmith"},
        {"Anna",       "Anna",       "Anna"},
    };
    // clang-format on
    for (const char* language : {"en", "de"}) {
        Orvel::Settings::Instance().Set("language", language);
        Orvel::LocaleManager::Instance().Load();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.stored);
            EXPECT_STREQ(GAME::Profile::Shown(c.stored).CStr(), language[0] == 'e' ? c.en : c.de);
        }
    }
    // The controls screen shows it so, and editing without a change keeps the stored name.
    AddNamed(U"x");
    List().Get(1)->SetName("Keys 2");
    Frame();
    EXPECT_EQ(Var("profile"), "Tasten 2");
    Rename(U"");
    EXPECT_EQ(NameAt(1), "Keys 2");
    Orvel::Settings::Instance().Set("language", "en");
    Orvel::LocaleManager::Instance().Load();
}

TEST_F(ControlsTest, BrowsingWrapsAndDeletingKeepsAProfileOnScreen) {
    Rename(U"Anna");
    AddNamed(U"Ben");
    AddNamed(U"Cleo");
    ASSERT_EQ(List().Count(), 3u);
    Choose(GAME::ControlsMenu::ItemProfile);
    const int exits = audio.Count("menu_exit");
    struct Step {
        NavCode key;
        int current;
    };
    // From Cleo (2): right wraps to 0, left from 0 wraps to 2.
    for (const Step& s : {Step{NavCode::Right, 0}, Step{NavCode::Left, 2}, Step{NavCode::Left, 1}}) {
        Press(s.key);
        EXPECT_EQ(controls->Current(), s.current);
    }
    EXPECT_EQ(audio.Count("menu_exit"), exits + 3);
    Frame();
    EXPECT_EQ(Var("profile"), "Ben");
    // Left and Right elsewhere change nothing and stay silent.
    Choose(GAME::ControlsMenu::ItemBind);
    Press(NavCode::Right);
    EXPECT_EQ(controls->Current(), 1);
    EXPECT_EQ(audio.Count("menu_exit"), exits + 3);

    // Deleting asks first, naming the profile; "No" (where it starts) keeps it.
    Choose(GAME::ControlsMenu::ItemProfile);
    Press(NavCode::Right);
    ASSERT_EQ(controls->Current(), 2);
    Choose(GAME::ControlsMenu::ItemDelete);
    Press(NavCode::Confirm);
    Frames(10);
    Orvel::GameState* box = controls->SubStates().Current();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(std::string(box->GetLayout(Orvel::LayoutMain)->GetVariable("question").CStr()).find("Cleo"),
              std::string::npos);
    Press(NavCode::Confirm);
    Frames(10);
    EXPECT_EQ(List().Count(), 3u);
    // Escape answers No as well, and stays on the screen.
    Choose(GAME::ControlsMenu::ItemDelete);
    Press(NavCode::Confirm);
    Frames(10);
    ASSERT_NE(controls->SubStates().Current(), nullptr);
    Press(NavCode::Back);
    Frames(10);
    EXPECT_EQ(CurrentId(), GAME::StateControls);
    EXPECT_EQ(controls->SubStates().Current(), nullptr);
    EXPECT_EQ(List().Count(), 3u);
    // "Yes" deletes it; the last of the list gone, the one before it shows.
    const auto deleteShown = [&] {
        Choose(GAME::ControlsMenu::ItemDelete);
        Press(NavCode::Confirm);
        Frames(10);
        Press(NavCode::Up);
        Press(NavCode::Confirm);
        Frames(10);
    };
    deleteShown();
    EXPECT_EQ(List().Count(), 2u);
    EXPECT_EQ(controls->Current(), 1);
    deleteShown();
    deleteShown();
    // The last one deleted: a new unnamed one is shown.
    ASSERT_EQ(List().Count(), 1u);
    EXPECT_EQ(controls->Current(), 0);
    EXPECT_EQ(NameAt(0), "");
    Frame();
    EXPECT_EQ(Var("profile"), "");
}

TEST_F(ControlsTest, LeavingSavesAndComingBackShowsTheSameProfile) {
    Rename(U"Anna");
    AddNamed(U"Ben");
    Choose(GAME::ControlsMenu::ItemBack);
    Press(NavCode::Confirm);
    ASSERT_EQ(CurrentId(), GAME::StateOptions);
    Orvel::Settings& s = Orvel::Settings::Instance();
    EXPECT_EQ(std::string(s.Get("ctrl_count").CStr()), "2");
    EXPECT_EQ(std::string(s.Get("ctrl_1_name").CStr()), "Ben");
    Go(GAME::StateControls);
    EXPECT_EQ(controls->Current(), 1);
    EXPECT_EQ(controls->Selection(), GAME::ControlsMenu::ItemBack);
    EXPECT_EQ(Var("profile"), "Ben");
    // Back (Escape) saves as well and goes to the options.
    Choose(GAME::ControlsMenu::ItemProfile);
    Press(NavCode::Confirm);
    Type(U"\b\b\bBen2\r");
    Press(NavCode::Back);
    EXPECT_EQ(CurrentId(), GAME::StateOptions);
    EXPECT_EQ(std::string(s.Get("ctrl_1_name").CStr()), "Ben2");
}

TEST_F(ControlsTest, BindingAsksForTheShownProfilesKeys) {
    Rename(U"Anna");
    AddNamed(U"Ben");
    Choose(GAME::ControlsMenu::ItemProfile);
    Frame();
    EXPECT_NE(Var("Primary"), "");
    Choose(GAME::ControlsMenu::ItemBind);
    Press(NavCode::Confirm);
    ASSERT_TRUE(input->OverlayActive());
    const GAME::Profile* ben = List().Get(1);
    for (int a = 0; a < GAME::ActionCount; ++a) EXPECT_TRUE(ben->Trigger(a)->binding.IsEmpty()) << a;
    EXPECT_FALSE(List().Get(0)->Trigger(GAME::ActionUp)->binding.IsEmpty());
    Frames(20);
    ASSERT_NE(input->LearningTrigger(), nullptr);
    EXPECT_EQ(input->LearningTrigger(), ben->Trigger(GAME::ActionUp));
    // What is not bound says so.
    EXPECT_EQ(Var("Up"), Orvel::LocaleManager::Instance().GetByKey("controls_unbound").CStr());
}
