// The match setup: the player selection (claiming slots by pressing a button,
// stepping a slot's controller, computer players, start) and the level
// selection (the 14 match settings and their steps, the world previews with
// "Random" taking turns, the preview drawn where the layout places it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/input/KeyTable.h"
#include "engine/render/PngCodec.h"
#include "engine/render/RAL.h"
#include "game/legacy/Image.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/MatchRules.h"
#include "game/match/Schemes.h"
#include "game/profiles/Profiles.h"
#include "game/screens/LevelSelect.h"
#include "game/screens/PlayerSelect.h"
#include "game/screens/WorldPreviews.h"
#include "render/GLTestContext.h"
#include "screens/ScreenTestSupport.h"
#include "support/TestFiles.h"

using GAME::PlayerMode;
namespace fs = std::filesystem;

namespace {

using CountingAudio = screentest::SoundLog;
using Target = screentest::Landing;

// A resource folder of the test's own (layouts, world files, pictures, schemes).
class Folder {
public:
    // The temporary folder "setup" becomes the resource folder override, and the sprite folder is
    // refreshed so later picture lookups read from it. `path` is declared after `folder`, so
    // `folder` is built first and `path` copies its path; swapping the two member declarations
    // would read a folder that is not built yet.
    Folder() : folder("setup"), path(folder.path) {
        EXPECT_FALSE(path.empty());
        Orvel::PathBuilder::SetResourceFolderOverride(path.c_str());
        GAME::SpriteFolder::Instance().Refresh();
    }
    void Write(const std::string& name, const std::string& text) const {
        // Parent directories are created first, so nested names such as "xml/world03.xml" or
        // "SCHEMES/A.SCH" can be written into an empty folder. Binary mode writes the text byte
        // for byte, which the PNG data from Picture needs.
        fs::create_directories(fs::path(path + "/" + name).parent_path());
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    void Remove(const std::string& name) const { fs::remove(path + "/" + name); }
    // A picture of one colour.
    void Picture(const std::string& name, uint32_t rgba) const {
        // Each picture is 40 by 36 pixels with four bytes per pixel, filled with the same colour
        // everywhere.
        std::vector<uint8_t> pixels(40 * 36 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int k = 0; k < 4; ++k) pixels[i + k] = static_cast<uint8_t>(rgba >> (24 - 8 * k));
        std::vector<uint8_t> png;
        // ASSERT_TRUE inside a void helper only returns from Picture on failure; the test itself
        // goes on and finds the picture missing later.
        ASSERT_TRUE(Orvel::EncodePngRgba(pixels.data(), 40, 36, 1, png));
        Write(name, std::string(png.begin(), png.end()));
        // A refresh after writing makes the sprite folder see the new file; pictures written after
        // the last refresh would not be found.
        GAME::SpriteFolder::Instance().Refresh();
    }

private:
    const fixtures::TempFolder folder;

public:
    const std::string path;
};

}  // namespace

// ---------------------------------------------------------------- players

class PlayerSelectTest : public ::testing::Test, protected screentest::FrameDriver {
protected:
    PlayerSelectTest() : FrameDriver(0.02) {}
    void SetUp() override {
        // The screen and landing states for the menu and level select ids are all registered with
        // the manager, so a switch away from the player selection has a target state to arrive in.
        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
        screen = new GAME::PlayerSelect;
        manager->RegisterState(screen);
        for (int id : {GAME::StateMenu, GAME::StateLevelSelect}) manager->RegisterState(new Target(id));
        // ctrl_count is set to 3 before Profiles is built and loaded, so three profiles exist and
        // Get(0) to Get(2) can be named Ann, Bob and Cid.
        profileSettings.Register("ctrl_count", "", true);
        profileSettings.Set("ctrl_count", "3");
        profiles.reset(new GAME::Profiles(input, profileSettings));
        profiles->Load();
        const char* names[] = {"Ann", "Bob", "Cid"};
        for (int i = 0; i < 3; ++i) profiles->Get(i)->SetName(names[i]);
        screen->SetProfiles(profiles.get());
        // Every slot starts Off with no profile, so each test claims exactly the slots it sets.
        for (int n = 0; n < GAME::PlayerSelect::kSlots; ++n) screen->SetSlot(n, PlayerMode::Off, "");
        // team_mode lives in the global settings, which outlive the fixture, so it is reset here
        // for every test.
        Orvel::Settings::Instance().Set("team_mode", "0");
        // One frame lets the manager enter the registered screen before the assertion checks it.
        Frame();
        ASSERT_EQ(manager->Current(), screen);
    }
    void TearDown() override {
        // The audio log is detached before the manager is destroyed, and the profiles go last,
        // after the screen that points at them is gone.
        manager->SetAudio(nullptr);
        Orvel::GameManager::Destroy();
        profiles.reset();
    }
    // One frame with a navigation code and the default Primary keys of these
    // profile places held (a key no action takes is noted as the pump does).
    void Frame(Orvel::NavCode nav = Orvel::NavCode::None, std::vector<int> primaryOf = {}) {
        // Input time advances first and the navigation code is cleared, so only the code passed to
        // UpdateFrame counts in this frame.
        input.Update(0.02f);
        input.SetNavigationCode(Orvel::NavCode::None);
        for (int p : primaryOf) {
            Orvel::InputBinding b;
            b.SetKey(GAME::Profile::DefaultKey(static_cast<uint32_t>(p), GAME::ActionPrimary));
            // Feed returns how many actions took the key; a key that no action takes is still
            // noted as a loose button, which is the path that lets an unused key block claim a
            // slot.
            if (input.Feed(b) == 0) input.NoteLooseButton(b, 0, false);
        }
        UpdateFrame(nav, 0.02);
        // FrameConsumed marks the held keys as handled, so a key held over into the next call is
        // not counted as a new press.
        input.FrameConsumed();
        // The code counts once; the next frame reports its release.
        manager->Navigate(Orvel::NavCode::None);
    }
    void Select(int item) {
        screen->SetSelection(item);
        Frame();
    }
    std::string Name(int slot) {
        char var[16];
        // Layout variables count slots from one: slot 2 is read from "name3".
        std::snprintf(var, sizeof var, "name%d", slot + 1);
        return screen->GetLayout(Orvel::LayoutMain)->GetVariable(var).CStr();
    }
    int CurrentId() const { return static_cast<int>(manager->Current()->Id()); }

    Folder folder;
    CountingAudio audio;
    GAME::PlayerSelect* screen = nullptr;
    Orvel::Settings profileSettings;
    Orvel::Input input{profileSettings};
    std::unique_ptr<GAME::Profiles> profiles;
};

TEST_F(PlayerSelectTest, StartNeedsTwoTakingPart) {
    struct Case {
        PlayerMode slot0, slot1;
        int expected;
    };
    // Only one pair has two slots taking part, Human with Computer, and only that pair leaves for
    // the level selection. One Human or one Computer alone is not enough.
    const Case cases[] = {
        {PlayerMode::Off, PlayerMode::Off, GAME::StatePlayerSelect},
        {PlayerMode::Human, PlayerMode::Off, GAME::StatePlayerSelect},
        {PlayerMode::Off, PlayerMode::Computer, GAME::StatePlayerSelect},
        {PlayerMode::Human, PlayerMode::Computer, GAME::StateLevelSelect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.slot0) << "," << int(c.slot1));
        // The fixture's own SetUp has already run once, so each case tears it down and sets it up
        // again to start from fresh profiles and slots.
        TearDown();
        SetUp();
        screen->SetSlot(0, c.slot0, "Ann");
        screen->SetSlot(1, c.slot1, "");
        Select(GAME::PlayerSelect::kItemStart);
        audio.played.clear();
        Frame(Orvel::NavCode::Confirm);
        // Two more frames give the manager time to finish a switch before the current state is
        // checked.
        Frame();
        Frame();
        // The confirm sound plays once in every case, even when the start is blocked.
        EXPECT_EQ(audio.Count("menu_exit"), 1);
        EXPECT_EQ(CurrentId(), c.expected);
        if (c.expected == GAME::StatePlayerSelect) {
            // A blocked start is shown to the layout through the start_blocked variable rather
            // than by a state change.
            EXPECT_EQ(screen->GetLayout(Orvel::LayoutMain)->VariableInt(Orvel::HashName("start_blocked")), 1);
        }
    }
}

TEST_F(PlayerSelectTest, TwoProfilesPressingInOneFrameOnSlotThree) {
    struct Case {
        const char* slot3;  // holder of slot 3 before (null: Off)
        const char* expected3;
    };
    // Ann (profile 0) and Bob (profile 1) press together; Ann also held slot 5, Bob slot 7.
    const Case cases[] = {
        {nullptr, "Ann"},  // the first in list order
        {"Ann", "Bob"},    // the slot is Ann's already: the other one takes it
        {"Cid", "Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot3 ? c.slot3 : "off");
        TearDown();
        SetUp();
        screen->SetSlot(3, c.slot3 ? PlayerMode::Human : PlayerMode::Off, c.slot3 ? c.slot3 : "");
        screen->SetSlot(5, PlayerMode::Human, "Ann");
        screen->SetSlot(7, PlayerMode::Human, "Bob");
        screen->SetSlot(8, PlayerMode::Human, "Cid");
        Select(3);
        audio.played.clear();
        // Profiles 0 and 1 press their Primary keys in the same frame. Exactly one of them ends up
        // with slot 3, and each one that claims it gives up the slot it held before.
        Frame(Orvel::NavCode::None, {0, 1});
        EXPECT_EQ(screen->SlotMode(3), PlayerMode::Human);
        EXPECT_STREQ(screen->SlotProfile(3).CStr(), c.expected3);
        EXPECT_EQ(screen->SlotMode(5), PlayerMode::Off);
        EXPECT_EQ(screen->SlotMode(7), PlayerMode::Off);
        EXPECT_EQ(screen->SlotMode(8), PlayerMode::Human);  // Cid did not press
        // Two presses in one frame still make a single sound.
        EXPECT_EQ(audio.Count("menu_exit"), 1);
        // The shown name follows on the next frame, after the slot state has already changed.
        Frame();
        EXPECT_EQ(Name(3), c.expected3);
    }
}

TEST_F(PlayerSelectTest, PressingAgainOnTheOwnSlotChangesNothing) {
    screen->SetSlot(3, PlayerMode::Human, "Bob");
    Select(3);
    audio.played.clear();
    // The empty frame between the two presses releases the key, so the second press is a fresh one
    // on a slot Bob already holds, and it plays no sound.
    Frame(Orvel::NavCode::None, {1});
    Frame();
    Frame(Orvel::NavCode::None, {1});
    EXPECT_EQ(screen->SlotMode(3), PlayerMode::Human);
    EXPECT_STREQ(screen->SlotProfile(3).CStr(), "Bob");
    EXPECT_EQ(audio.Count("menu_exit"), 0);
    // Pressing with the highlight on an action item claims nothing.
    Select(GAME::PlayerSelect::kItemBack);
    Frame(Orvel::NavCode::None, {0});
    // Only Bob's slot is taking part, so the press with the highlight on Back claimed no slot for
    // Ann.
    EXPECT_EQ(screen->TakingPart(), 1);
}

TEST_F(PlayerSelectTest, ComputerPlayersToggleAndAllOff) {
    screen->SetSlot(0, PlayerMode::Human, "Ann");
    screen->SetSlot(1, PlayerMode::Computer, "");
    Select(GAME::PlayerSelect::kItemComputers);
    // With a computer present, the first confirm removes every computer; the second fills every
    // slot that is not Human with a computer and leaves Ann where she is.
    Frame(Orvel::NavCode::Confirm);
    EXPECT_EQ(screen->SlotMode(0), PlayerMode::Human);
    EXPECT_EQ(screen->SlotMode(1), PlayerMode::Off);
    EXPECT_EQ(screen->TakingPart(), 1);
    Frame(Orvel::NavCode::Confirm);
    EXPECT_EQ(screen->SlotMode(0), PlayerMode::Human);
    for (int n = 1; n < GAME::PlayerSelect::kSlots; ++n) EXPECT_EQ(screen->SlotMode(n), PlayerMode::Computer) << n;
    Frame();
    EXPECT_EQ(Name(0), "Ann");
    // A computer's name is "AI " followed by its slot number plus one: slot 9 shows "AI 10".
    EXPECT_EQ(Name(9), "AI 10");  // a computer is numbered by its slot
    // Left and Right on the item change nothing and make no sound.
    audio.played.clear();
    Frame(Orvel::NavCode::Right);
    EXPECT_EQ(audio.Count("menu_exit"), 0);
    Select(GAME::PlayerSelect::kItemAllOff);
    Frame(Orvel::NavCode::Confirm);
    EXPECT_EQ(screen->TakingPart(), 0);
}

TEST_F(PlayerSelectTest, LeftAndRightStepThroughComputerAndEveryProfile) {
    // Slot 2 starts Off. Right steps through Computer, then each profile in list order, then back
    // to Off, and wraps. Left walks the same ring in reverse.
    Select(2);
    const char* right[] = {"AI 3", "Ann", "Bob", "Cid", "", "AI 3"};
    for (const char* expected : right) {
        Frame(Orvel::NavCode::Right);
        Frame();
        // The name is read one frame after each step, because the layout variable follows a frame
        // behind.
        EXPECT_EQ(Name(2), expected);
    }
    const char* left[] = {"", "Cid", "Bob", "Ann", "AI 3", ""};
    for (const char* expected : left) {
        Frame(Orvel::NavCode::Left);
        Frame();
        EXPECT_EQ(Name(2), expected);
    }
    // The profile stays stored when the slot leaves Human.
    EXPECT_STREQ(screen->SlotProfile(2).CStr(), "Ann");
}

TEST_F(PlayerSelectTest, SelectionWrapsAndAMissingProfileSwitchesItsSlotOff) {
    Select(0);
    // Up from the first slot wraps to the Start item, and Down from Start wraps back to slot 0.
    Frame(Orvel::NavCode::Up);
    EXPECT_EQ(screen->Selection(), GAME::PlayerSelect::kItemStart);
    Frame(Orvel::NavCode::Down);
    EXPECT_EQ(screen->Selection(), 0);

    // A person whose profile has no name yet is called as on the controls screen.
    profiles->Get(2)->SetName("");
    // Slot 7 is Human with an empty profile name, which matches profile 2 now that its name is
    // blank. Slots 4 and 6 name profiles that do not exist: "Gone", and "ann", which differs from
    // "Ann" only in case.
    screen->SetSlot(7, PlayerMode::Human, "");
    screen->SetSlot(4, PlayerMode::Human, "Gone");
    screen->SetSlot(6, PlayerMode::Human, "ann");  // names compare with case
    Frame();
    // One frame is enough for slots whose profile cannot be found to be switched off.
    EXPECT_EQ(screen->SlotMode(4), PlayerMode::Off);
    EXPECT_EQ(screen->SlotMode(6), PlayerMode::Off);
    Frame();
    EXPECT_EQ(Name(4), "");
    // A profile with no name shows "Profile" followed by its place plus one, so profile 2 shows
    // "Profile 3".
    EXPECT_EQ(Name(7), "Profile 3");
    EXPECT_STREQ(profiles->Get(2)->ShownName().CStr(), "Profile 3");
    EXPECT_EQ(screen->SlotMode(7), PlayerMode::Human);
    // Right on a slot whose profile is gone turns it off.
    screen->SetSlot(4, PlayerMode::Human, "Gone");
    screen->SetSelection(4);
    manager->Navigate(Orvel::NavCode::Right);
    // ChangeValue returns true, and stepping a slot whose profile is gone switches it off instead
    // of moving on to another profile.
    EXPECT_TRUE(screen->ChangeValue(4, 1));
    EXPECT_EQ(screen->SlotMode(4), PlayerMode::Off);
}

TEST_F(PlayerSelectTest, TheFireKeyOfAnUnusedKeyBlockClaimsWithANewProfile) {
    // A fresh install: one profile without a name, on the arrow keys.
    profiles.reset();
    profileSettings.Set("ctrl_count", "1");
    profiles.reset(new GAME::Profiles(input, profileSettings));
    profiles->Load();
    screen->SetProfiles(profiles.get());
    Select(0);
    Frame(Orvel::NavCode::None, {0});
    Frame();
    // The single unnamed profile claims slot 0 and shows the name derived from its place.
    EXPECT_EQ(Name(0), "Profile 1");
    Select(3);
    audio.played.clear();
    Frame(Orvel::NavCode::None, {1});  // E, the fire key of W A S D
    // Pressing the Primary key of place 1 makes a second profile named "Keys 2", with its Left
    // action on A. It claims the highlighted slot and is written into profileSettings, which
    // raises ctrl_count to 2 and stores ctrl_1_name.
    ASSERT_EQ(profiles->Count(), 2u);
    EXPECT_STREQ(profiles->Get(1)->Name().CStr(), "Keys 2");
    EXPECT_EQ(profiles->Get(1)->Trigger(GAME::ActionLeft)->binding.code, Orvel::Dik::A);
    EXPECT_EQ(screen->SlotMode(3), PlayerMode::Human);
    EXPECT_STREQ(screen->SlotProfile(3).CStr(), "Keys 2");
    EXPECT_EQ(audio.Count("menu_exit"), 1);
    EXPECT_STREQ(profileSettings.Get("ctrl_count").CStr(), "2") << "kept with the others";
    EXPECT_STREQ(profileSettings.Get("ctrl_1_name").CStr(), "Keys 2");
    // Held on into the next slot it is the profile's key now: it moves the claim, makes nothing new.
    Select(4);
    // The same key now belongs to profile 1, so it moves that profile's claim from slot 3 to slot
    // 4 and the profile count stays at 2.
    Frame(Orvel::NavCode::None, {1});
    EXPECT_EQ(profiles->Count(), 2u);
    EXPECT_STREQ(screen->SlotProfile(4).CStr(), "Keys 2");
    EXPECT_EQ(screen->SlotMode(3), PlayerMode::Off);
    Frame();
    EXPECT_EQ(Name(4), "Keys 2");
    // A block of which a profile uses even one key is not free.
    profiles->Get(0)->Trigger(GAME::ActionSecondary)->binding.SetKey(Orvel::Dik::K);
    Select(5);
    // Profile 0 now uses K, a key in place 2's block, so pressing that block's key makes no
    // profile and slot 5 stays Off.
    Frame(Orvel::NavCode::None, {2});  // O
    EXPECT_EQ(profiles->Count(), 2u);
    EXPECT_EQ(screen->SlotMode(5), PlayerMode::Off);
}

TEST_F(PlayerSelectTest, TeamModeAndMusicOnTheWayOn) {
    Orvel::Settings::Instance().Set("team_mode", "1");
    screen->SetSlot(2, PlayerMode::Computer, "");
    screen->SetSlot(3, PlayerMode::Human, "Ann");
    Frame();
    Orvel::Layout* main = screen->GetLayout(Orvel::LayoutMain);
    EXPECT_EQ(main->VariableInt(Orvel::HashName("team_mode")), 1);
    // Slot n plays for team n & 1; slots that are off show none.
    EXPECT_STREQ(main->GetVariable("team3").CStr(), "Team 1");
    EXPECT_STREQ(main->GetVariable("team4").CStr(), "Team 2");
    EXPECT_STREQ(main->GetVariable("team1").CStr(), "");
    Orvel::Settings::Instance().Set("team_mode", "0");
    Frame();
    // With team mode off, no team is shown even for a slot that is taking part.
    EXPECT_STREQ(main->GetVariable("team3").CStr(), "");
    // CanSwitchTo sets the keep-media flag for the way on to the level selection and clears it for
    // the way back to the menu.
    EXPECT_TRUE(screen->CanSwitchTo(GAME::StateLevelSelect));
    EXPECT_TRUE(screen->HasFlag(Orvel::StateKeepMedia));
    EXPECT_TRUE(screen->CanSwitchTo(GAME::StateMenu));
    EXPECT_FALSE(screen->HasFlag(Orvel::StateKeepMedia));
    // team_mode is reset in the global settings again, so later tests do not inherit team mode.
    Orvel::Settings::Instance().Set("team_mode", "0");
}

// ---------------------------------------------------------------- levels

namespace {

// The layout has 640 by 480 coordinates and one preview item 640 wide by 432 high at the origin,
// drawn by the "previews" callback, so the bottom 48 rows of the layout stay empty.
const char kPreviewLayout[] = R"(<layout>
  <coords value="0,0,640,480"/>
  <item id="preview"><size value="640,432"/><alpha value="1"/></item>
  <animation id="main">
    <item value="preview"><draw_callback value="previews"/><key value="0"><position value="0,0"/></key></item>
  </animation>
</layout>)";

std::string WorldFileText(int n) {
    char text[256];
    // "%%" writes a single percent sign and %02d pads the number to two digits: n = 3 gives the
    // name value "%level_select_world_03". Every world uses the SOLID and BRICK pictures.
    std::snprintf(text, sizeof text,
                  "<world><name value=\"%%level_select_world_%02d\"/><solid value=\"SOLID.png\"/>"
                  "<destructable value=\"BRICK.png\"/></world>",
                  n);
    return text;
}

}  // namespace

class LevelSelectTest : public ::testing::Test, protected screentest::FrameDriver {
protected:
    LevelSelectTest() : FrameDriver(0.02) {}
    void SetUp() override {
        // A working GL context and a started RAL are needed before the pictures and previews are
        // drawn, and the image decoders must be registered before any picture is read.
        gl = &rendertest::GLTestContext::Get();
        ASSERT_TRUE(gl->Ok()) << gl->Error();
        ASSERT_TRUE(Orvel::RAL::Start(gl, gl->Accelerated()));
        GAME::RegisterImageDecoders();
        folder.Picture("sprites/SOLID.png", 0xFF0000FFu);
        folder.Picture("sprites/BRICK.png", 0x00FF00FFu);
        // Eleven world files, world00 to world10, are written with no gap in their numbers.
        for (int n = 0; n < 11; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "xml/world%02d.xml", n);
            folder.Write(name, WorldFileText(n));
        }
        folder.Write("layout_level_select.xml", kPreviewLayout);
        // Two schemes: all solid, and all brick at half density.
        std::string solid = "-N,Blocks\n", bricks = "-N,Bricks\n-B,50\n";
        // Both schemes have 11 rows of 15 cells each; the marks on these rows, together with the
        // "-B,50" line, make the all-solid and half-brick schemes described above.
        for (int r = 0; r < 11; ++r) {
            solid += "-R," + std::to_string(r) + ",###############\n";
            bricks += "-R," + std::to_string(r) + ",:::::::::::::::\n";
        }
        folder.Write("SCHEMES/A.SCH", solid);
        folder.Write("SCHEMES/B.SCH", bricks);
        // BuildFrom is given the folder with a trailing slash and must find exactly the two
        // schemes, A and B in that order.
        ASSERT_TRUE(schemes.BuildFrom((folder.path + "/SCHEMES/").c_str()));
        ASSERT_EQ(schemes.Count(), 2u);
        // The program's own English texts.
        std::ifstream locale(DETONAUT_SOURCE_DIR "/res/locale_en.xml", std::ios::binary);
        // The English locale is copied in, so the value texts checked below, such as "Night
        // Watch", "Random" and "No limit", come from the program's own text file.
        folder.Write("locale_en.xml", std::string(std::istreambuf_iterator<char>(locale), {}));

        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
        screen = new GAME::LevelSelect;
        screen->SetSchemes(&schemes);
        manager->RegisterState(screen);
        // PlayerSelect and InGame get landing states, so both Back and Confirm have a registered
        // target.
        for (int id : {GAME::StatePlayerSelect, GAME::StateInGame}) manager->RegisterState(new Target(id));
        // Every match setting is reset to its default, because the global settings keep values
        // from earlier tests.
        for (const GAME::MatchSetting& m : GAME::kMatchSettings) Orvel::Settings::Instance().Set(m.key, m.defaultValue);
    }
    void TearDown() override {
        manager->SetAudio(nullptr);
        Orvel::GameManager::Destroy();
        // The RAL backend and batch are cleared, so nothing drawn later refers to the context used
        // by this fixture.
        Orvel::RAL::SetBackend(nullptr);
        Orvel::RAL::SetBatch(nullptr);
    }
    void Enter() {
        // Entering goes through a real state switch, so the screen's code for entering runs on
        // each call, including any resets it makes.
        manager->SwitchState(GAME::StateLevelSelect);
        Frame();
        ASSERT_EQ(manager->Current(), screen);
    }
    void Frame(Orvel::NavCode nav = Orvel::NavCode::None, double seconds = 0.02) {
        UpdateFrame(nav, seconds);
        manager->Navigate(Orvel::NavCode::None);
    }
    std::string Val(int item) {
        char var[16];
        // Values are read from "val" plus the item index, starting at 0 with the world item.
        std::snprintf(var, sizeof var, "val%d", item);
        return screen->GetLayout(Orvel::LayoutMain)->GetVariable(var).CStr();
    }
    int Setting(const char* key) { return Orvel::Settings::Instance().Get(key).ToInt(); }

    rendertest::GLTestContext* gl = nullptr;
    Folder folder;
    CountingAudio audio;
    GAME::Schemes schemes;
    GAME::LevelSelect* screen = nullptr;
};

TEST_F(LevelSelectTest, WorldIndexRunsThroughRandom) {
    Enter();
    // The 11 world files give 11 previews, so the world index runs from 0 to 11.
    ASSERT_EQ(screen->Previews()->Count(), 11u);
    Orvel::Settings::Instance().SetInt("world_index", 10);
    screen->SetSelection(0);
    Frame();
    EXPECT_EQ(Val(0), "Night Watch");
    // World 10 steps Right to 11, one past the last preview, which shows "Random". Right from 11
    // wraps to 0, and Left from 0 wraps back to 11.
    Frame(Orvel::NavCode::Right);
    EXPECT_EQ(Setting("world_index"), 11);
    Frame();
    EXPECT_EQ(Val(0), "Random");
    Frame(Orvel::NavCode::Right);
    EXPECT_EQ(Setting("world_index"), 0);
    Frame(Orvel::NavCode::Left);
    EXPECT_EQ(Setting("world_index"), 11);
}

TEST_F(LevelSelectTest, EverySettingStepsAndWraps) {
    Enter();
    struct Case {
        int item;
        const char* before;
        int step;
        int after;
    };
    // Each case sets the value, steps once and checks the result. Item 2 runs from 1 to 99 and
    // wraps. Item 4 moves through a list of steps: 45, which is not in the list, goes Right to 75
    // and Left to 600, 0 goes Right to 30, and 600 wraps to 30. Item 11 steps by 5 from 0 to 50
    // and wraps. Item 3 reads "true" as a value that steps Left to 0.
    const Case cases[] = {
        {1, "1", 1, 0},    {1, "0", -1, 1},    {2, "1", -1, 99},    {2, "99", 1, 1},    {2, "3", 1, 4},
        {3, "0", 1, 1},    {3, "true", -1, 0}, {4, "45", 1, 75},    {4, "45", -1, 600}, {4, "0", 1, 30},
        {4, "0", -1, 600}, {4, "600", 1, 30},  {4, "180", -1, 150}, {5, "6", 1, 0},     {5, "0", -1, 6},
        {6, "0", -1, 4},   {6, "4", 1, 0},     {7, "0", 1, 1},      {8, "1", 1, 0},     {9, "0", -1, 1},
        {10, "4", 1, 1},   {10, "1", -1, 4},   {11, "0", -1, 50},   {11, "50", 1, 0},   {11, "20", 1, 25},
        {12, "0", 1, 1},   {13, "4", 1, 0},    {13, "0", -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " from " << c.before << " step " << c.step);
        const char* key = GAME::kMatchSettings[c.item].key;
        Orvel::Settings::Instance().Set(key, c.before);
        screen->SetSelection(c.item);
        audio.played.clear();
        Frame(c.step < 0 ? Orvel::NavCode::Left : Orvel::NavCode::Right);
        EXPECT_EQ(Setting(key), c.after);
        // Every step that changes a value plays the sound exactly once.
        EXPECT_EQ(audio.Count("menu_exit"), 1);
    }
    // The back item has no value.
    screen->SetSelection(GAME::LevelSelect::kItemBack);
    audio.played.clear();
    Frame(Orvel::NavCode::Right);
    EXPECT_EQ(audio.Count("menu_exit"), 0);
}

TEST_F(LevelSelectTest, ValuesAsTheLayoutShowsThem) {
    Orvel::Settings::Instance().Set("match_time", "125");
    Orvel::Settings::Instance().Set("kills_win", "1");
    Orvel::Settings::Instance().Set("start_position", "7");  // acts as 2
    Orvel::Settings::Instance().Set("team_mode", "1");
    Orvel::Settings::Instance().Set("scheme_file", "1");
    Enter();
    // Scheme 1 is shown as its file letter and its name ("B: Bricks"), and 125 seconds are shown
    // as minutes and zero-padded seconds ("2:05").
    EXPECT_EQ(Val(1), "B: Bricks");
    EXPECT_EQ(Val(2), "3");
    EXPECT_EQ(Val(3), "Kills Win");
    EXPECT_EQ(Val(4), "2:05");
    EXPECT_EQ(Val(6), "Original Map Default");
    EXPECT_EQ(Val(7), "Yes");
    EXPECT_EQ(Val(8), "No");
    Orvel::Settings::Instance().Set("match_time", "0");
    // Values are rebuilt every frame, so a setting changed from outside shows after one frame; a
    // match time of 0 reads "No limit".
    Frame();
    EXPECT_EQ(Val(4), "No limit");
}

TEST_F(LevelSelectTest, UnknownSchemeIndexIsResetOnEntering) {
    Orvel::Settings::Instance().Set("scheme_file", "5");
    Enter();
    // Only two schemes exist, so index 5 is set back to 0 as the screen is entered, and the first
    // scheme is shown.
    EXPECT_EQ(Setting("scheme_file"), 0);
    EXPECT_EQ(Val(1), "A: Blocks");
}

TEST_F(LevelSelectTest, RandomTakesTurnsFourTimesASecondWithBricksFixedWhileShown) {
    Orvel::Settings::Instance().SetInt("world_index", 11);
    Enter();
    const uint32_t n = screen->Previews()->Count();
    ASSERT_EQ(n, 11u);
    std::vector<double> changes;
    std::vector<uint32_t> order;
    uint32_t shown = screen->ShownPreview();
    uint32_t seedWhileShown = screen->Previews()->Get(shown)->Seed();
    double t = 0.0, maxStep = 0.0;
    // Nearly three full rounds through the eleven worlds.
    for (int f = 0; f < 400; ++f) {
        Frame(Orvel::NavCode::None, 0.02);
        // Time is summed from the screen's own Dt, so the check follows the step the screen
        // actually used rather than the requested one.
        t += screen->Dt();
        maxStep = std::max(maxStep, static_cast<double>(screen->Dt()));
        const uint32_t now = screen->ShownPreview();
        if (now != shown) {
            changes.push_back(t);
            order.push_back(now);
            shown = now;
            seedWhileShown = screen->Previews()->Get(shown)->Seed();
        } else {
            // The shown preview keeps its bricks.
            EXPECT_EQ(screen->Previews()->Get(shown)->Seed(), seedWhileShown) << "frame " << f;
        }
    }
    ASSERT_GE(changes.size(), 25u);
    // The gaps between changes must be 0.25 s, within one frame step, and each new preview must be
    // the next one modulo 11, so after world 10 comes world 0.
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_NEAR(changes[i] - changes[i - 1], 0.25, maxStep + 1e-4) << i;
    for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], (order[i - 1] + 1) % n);
    // A preview that faded out comes back with other bricks.
    GAME::WorldPreview* p = screen->Previews()->Get(order[0]);
    const uint32_t before = p->Seed();
    // A 2 s update with no highlight fades the preview fully out, and that fade is what gives it a
    // new seed.
    p->UpdateHighlight(2.0f, false);
    EXPECT_EQ(p->Highlight(), 0.0f);
    EXPECT_NE(p->Seed(), before);
}

TEST_F(LevelSelectTest, PreviewFadesInAndOthersFadeOut) {
    Orvel::Settings::Instance().SetInt("world_index", 3);
    Enter();
    // Ten frames make 0.2 s, which is enough for the chosen preview to reach full highlight.
    for (int f = 0; f < 10; ++f) Frame(Orvel::NavCode::None, 0.02);
    EXPECT_FLOAT_EQ(screen->Previews()->Get(3)->Highlight(), 1.0f);
    screen->SetSelection(0);
    // Right on the world item moves the index to 4; within the next 0.2 s preview 3 fades fully
    // out and preview 4 fully in.
    Frame(Orvel::NavCode::Right);
    for (int f = 0; f < 10; ++f) Frame(Orvel::NavCode::None, 0.02);
    EXPECT_FLOAT_EQ(screen->Previews()->Get(3)->Highlight(), 0.0f);
    EXPECT_FLOAT_EQ(screen->Previews()->Get(4)->Highlight(), 1.0f);
}

TEST_F(LevelSelectTest, AGapInTheWorldNumbersEndsThePreviews) {
    // Without world04, loading stops at the gap and keeps only worlds 0 to 3.
    folder.Remove("xml/world04.xml");
    Enter();
    EXPECT_EQ(screen->Previews()->Count(), 4u);
    // A world whose pictures are all missing ends the list as well.
    folder.Write("xml/world02.xml", "<world><solid value=\"NOPE.png\"/></world>");
    GAME::WorldPreviews previews;
    // A fresh WorldPreviews reads the folder again: world02 now has no picture that can be found,
    // so only worlds 0 and 1 load. After world01 is broken, only world 0 is left.
    EXPECT_EQ(previews.LoadAll(), 2u);
    // A broken file too.
    folder.Write("xml/world01.xml", "<world><solid value=");
    EXPECT_EQ(previews.LoadAll(), 1u);
}

TEST_F(LevelSelectTest, PreviewIsDrawnWhereTheLayoutPlacesIt) {
    Orvel::Settings::Instance().SetInt("world_index", 0);
    Enter();
    for (int f = 0; f < 10; ++f) Frame(Orvel::NavCode::None, 0.02);
    Orvel::ViewportInputs in;
    // Window and virtual size are set equal, so the viewport shows the frame at one-to-one scale.
    in.windowWidth = in.virtualWidth = rendertest::kWindowWidth;
    in.windowHeight = in.virtualHeight = rendertest::kWindowHeight;
    Orvel::RAL::SetViewport(in, -1.0, false);
    Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    ASSERT_TRUE(screen->GetLayout(Orvel::LayoutMain)->Draw());
    Orvel::RAL::FlushBatch();
    // Scheme A is solid everywhere: the inner cells show the solid picture (red);
    // below the squeezed 432-pixel picture nothing is drawn.
    const uint32_t centre = gl->PixelAtTop(rendertest::kWindowWidth / 2, rendertest::kWindowHeight / 2);
    EXPECT_EQ(centre, rendertest::Rgba(255, 0, 0, 255));
    const uint32_t bottom = gl->PixelAtTop(rendertest::kWindowWidth / 2, rendertest::kWindowHeight - 4);
    EXPECT_EQ(bottom, rendertest::Rgba(0, 0, 0, 255));
    // Without a scheme nothing is drawn at all.
    schemes.Clear();
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    screen->GetLayout(Orvel::LayoutMain)->Draw();
    Orvel::RAL::FlushBatch();
    EXPECT_EQ(gl->PixelAtTop(rendertest::kWindowWidth / 2, rendertest::kWindowHeight / 2),
              rendertest::Rgba(0, 0, 0, 255));
}

TEST_F(LevelSelectTest, BricksStayPutFrameAfterFrameAndChangeWhenShownAgain) {
    Orvel::Settings::Instance().SetInt("world_index", 5);
    // Scheme 1 places bricks at half density, so the bricks drawn depend on the preview's seed and
    // a new seed shows as a different picture.
    Orvel::Settings::Instance().SetInt("scheme_file", 1);  // bricks at half density
    Enter();
    auto picture = [&]() {
        Orvel::ViewportInputs in;
        in.windowWidth = in.virtualWidth = rendertest::kWindowWidth;
        in.windowHeight = in.virtualHeight = rendertest::kWindowHeight;
        Orvel::RAL::SetViewport(in, -1.0, false);
        Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
        screen->GetLayout(Orvel::LayoutMain)->Draw();
        Orvel::RAL::FlushBatch();
        // The whole frame is read back, so any moved brick makes the buffers differ.
        return gl->ReadPixels(0, 0, rendertest::kWindowWidth, rendertest::kWindowHeight);
    };
    for (int f = 0; f < 10; ++f) Frame(Orvel::NavCode::None, 0.02);
    const std::vector<uint8_t> first = picture();
    for (int f = 0; f < 5; ++f) Frame(Orvel::NavCode::None, 0.02);
    // Five more frames with the preview still shown must give the same pixels, because the seed
    // stays fixed while the preview is shown.
    EXPECT_TRUE(picture() == first);
    // Away to the next world and back: the preview faded out and took a new seed.
    screen->SetSelection(0);
    Frame(Orvel::NavCode::Right);
    for (int f = 0; f < 10; ++f) Frame(Orvel::NavCode::None, 0.02);
    // Leaving world 5 for 0.2 s fades its preview out and reseeds it, so coming back shows a
    // different brick pattern.
    Frame(Orvel::NavCode::Left);
    for (int f = 0; f < 10; ++f) Frame(Orvel::NavCode::None, 0.02);
    EXPECT_FALSE(picture() == first);
}

TEST_F(LevelSelectTest, ConfirmStartsTheMatchAndBackLeadsToThePlayers) {
    struct Case {
        int item;
        int target;
        bool keepsMedia;
    };
    // Confirm on the world item or on item 7 starts the match and drops the media. Back returns to
    // the player selection and keeps the media for it.
    const Case cases[] = {{0, GAME::StateInGame, false},
                          {7, GAME::StateInGame, false},
                          {GAME::LevelSelect::kItemBack, GAME::StatePlayerSelect, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Each case enters the screen again from the state the previous case left it in.
        Enter();
        screen->SetSelection(c.item);
        Frame(Orvel::NavCode::Confirm);
        EXPECT_EQ(screen->HasFlag(Orvel::StateKeepMedia), c.keepsMedia);
        Frame();
        Frame();
        EXPECT_EQ(static_cast<int>(manager->Current()->Id()), c.target);
        // The previews exist only while the screen is current and are freed whenever it is left,
        // whichever way.
        EXPECT_EQ(screen->Previews(), nullptr);  // freed on leaving
    }
    // Up from the first item selects back; Down from back the first.
    Enter();
    screen->SetSelection(0);
    // Up from the first item wraps to Back, and Down from Back wraps to the first item.
    Frame(Orvel::NavCode::Up);
    EXPECT_EQ(screen->Selection(), GAME::LevelSelect::kItemBack);
    Frame(Orvel::NavCode::Down);
    EXPECT_EQ(screen->Selection(), 0);
}

TEST_F(LevelSelectTest, TheProgramsLayoutDrawsThePreviewBesideTheList) {
    // The screen's own layout file with the style it includes.
    for (const char* name : {"layout_level_select.xml", "layout_style.xml"}) {
        // The program's real layout and the style it includes replace the test layout; both files
        // must exist in the source tree.
        std::ifstream in(std::string(DETONAUT_SOURCE_DIR "/res/") + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        folder.Write(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    Orvel::Settings::Instance().SetInt("world_index", 2);
    Enter();
    // Thirty frames make 0.6 s, long enough for the preview of world 2 to fade fully in.
    for (int f = 0; f < 30; ++f) Frame(Orvel::NavCode::None, 0.02);
    Orvel::ViewportInputs in;
    in.windowWidth = in.virtualWidth = rendertest::kWindowWidth;
    in.windowHeight = in.virtualHeight = rendertest::kWindowHeight;
    Orvel::RAL::SetViewport(in, -1.0, false);
    Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    screen->GetLayout(Orvel::LayoutMain)->Draw();
    Orvel::RAL::FlushBatch();
    // Scheme A's solid blocks are red: they lie in the right third only.
    const std::vector<uint8_t> pixels = gl->ReadPixels(0, 0, rendertest::kWindowWidth, rendertest::kWindowHeight);
    int redLeft = 0, redRight = 0;
    for (int y = 0; y < rendertest::kWindowHeight; ++y)
        for (int x = 0; x < rendertest::kWindowWidth; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * rendertest::kWindowWidth + x) * 4];
            // A pixel counts as red when its first channel is above 200 and the other two are
            // below 40. It is added to the left count if it lies in the left two thirds of the
            // window and to the right count otherwise.
            if (p[0] > 200 && p[1] < 40 && p[2] < 40) (x < rendertest::kWindowWidth * 2 / 3 ? redLeft : redRight)++;
        }
    // No red may lie left of the two-thirds line, where the list is, and more than 1000 red pixels
    // must lie in the right third, where the layout places the preview.
    EXPECT_EQ(redLeft, 0);
    EXPECT_GT(redRight, 1000);
}
