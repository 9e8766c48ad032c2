// The game's screen bases: transitions and idle timeouts by id, going back,
// the attract mode, the published frame step, and message boxes.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameHost.h"
#include "engine/core/Settings.h"
#include "game/match/FrameStep.h"
#include "game/match/MatchTypes.h"
#include "game/screens/BaseState.h"
#include "game/screens/MsgState.h"

using apptest::FakeClock;
using apptest::ResourceFolder;

namespace {

// LayoutCount walks every slot from 0 to LayoutSlotCount-1 and counts the non-null ones.
class Screen : public GAME::BaseState {
public:
    // The back id is passed straight to BaseState; the tests use -1 for a screen with no back
    // state.
    Screen(uint32_t id, const char* file, int back) : GAME::BaseState(id, file, back) {}
    int LayoutCount() const {
        int n = 0;
        for (int s = 0; s < Orvel::LayoutSlotCount; ++s) n += GetLayout(s) != nullptr;
        return n;
    }
};

// Returns "(none)" for an empty slot so that EXPECT_STREQ always gets a string.
const char* FileOf(const Orvel::GameState* s, int slot) {
    const Orvel::Layout* l = s->GetLayout(slot);
    return l ? l->FileName().CStr() : "(none)";
}

// Records the cursor mode a state requests and reports a fullscreen flag the test can flip;
// fullscreen requests are ignored.
class CursorHost : public Orvel::GameHost {
public:
    void RequestFullscreen(bool) override {}
    bool IsFullscreen() const override { return fullscreen; }
    void SetCursorMode(Orvel::CursorMode mode) override { cursor = mode; }
    bool fullscreen = true;
    // Starts at CursorHidden so that any mode a state sets shows as a change.
    Orvel::CursorMode cursor = Orvel::CursorHidden;
};

}  // namespace

// Attract mode is static on BaseState, so it is reset both before and after each test to keep it
// from leaking between tests.
class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        GAME::BaseState::SetAttractMode(false);
        manager = Orvel::GameManager::Create(&clock);
    }
    void TearDown() override {
        Orvel::GameManager::Destroy();
        GAME::BaseState::SetAttractMode(false);
    }
    template <typename T>
    T* Add(T* s) {
        manager->RegisterState(s);
        return s;
    }
    // One frame of about `seconds` (the manager clamps the step to 0.05 s).
    void Frame(double seconds = 0.05) {
        clock.AdvanceSeconds(seconds);
        manager->Update();
        manager->Draw();
    }
    // Switches, runs one frame and asserts the new id is current by the end of that frame.
    void Go(int id) {
        manager->SwitchState(id);
        Frame();
        ASSERT_EQ(static_cast<int>(manager->Current()->Id()), id);
    }

    ResourceFolder res;
    FakeClock clock;
    Orvel::GameManager* manager = nullptr;
};

TEST_F(Screens, TransitionsAndIdleTimeoutsFollowTheId) {
    struct Case {
        int id;
        int from;  // the previous top-level state
        const char* enter;
        const char* exit;
        float idle;
    };
    // Rows show the choice depends on the previous state: PlayerSelect uses layout_enter.xml from
    // Menu but layout_enter2.xml from LevelSelect. Timeouts are 5000 s for Intro and InGame, 50000
    // s for Setup, 120 s for Options and ExtrasInfo, and 60 s otherwise.
    const Case cases[] = {
        {GAME::StateIntro, GAME::StateMenu, "layout_enter.xml", "layout_exit.xml", 5000.0f},
        {GAME::StateInGame, GAME::StateMenu, "layout_enter.xml", "layout_exit.xml", 5000.0f},
        {GAME::StateSetup, GAME::StateMenu, "layout_enter.xml", "layout_exit.xml", 50000.0f},
        {GAME::StateMenu, GAME::StateIntro, "layout_enter.xml", "layout_exit2.xml", 60.0f},
        {GAME::StateVictory, GAME::StateMenu, "layout_enter.xml", "layout_exit2.xml", 60.0f},
        {GAME::StatePlayerSelect, GAME::StateMenu, "layout_enter.xml", "layout_exit2.xml", 60.0f},
        {GAME::StatePlayerSelect, GAME::StateLevelSelect, "layout_enter2.xml", "layout_exit2.xml", 60.0f},
        {GAME::StateColorSelect, GAME::StateMenu, "layout_enter.xml", "layout_exit2.xml", 60.0f},
        {GAME::StateColorSelect, GAME::StateIntro, "layout_enter2.xml", "layout_exit2.xml", 60.0f},
        {GAME::StateOptions, GAME::StateMenu, "layout_enter2.xml", "layout_exit2.xml", 120.0f},
        {GAME::StateExtrasInfo, GAME::StateMenu, "layout_enter2.xml", "layout_exit2.xml", 120.0f},
        {GAME::StateCredits, GAME::StateMenu, "layout_enter2.xml", "layout_exit2.xml", 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " from " << c.from);
        // A fresh manager for each row keeps states from the previous row from being registered
        // twice.
        Orvel::GameManager::Destroy();
        manager = Orvel::GameManager::Create(&clock);
        Add(new Screen(c.from, "layout_from.xml", -1));
        Screen* s = Add(new Screen(c.id, "layout_main.xml", -1));
        // The first registered state becomes current on the first frame, so the from state is
        // current before switching.
        Frame();
        Go(c.id);
        EXPECT_STREQ(FileOf(s, Orvel::LayoutEnter), c.enter);
        EXPECT_STREQ(FileOf(s, Orvel::LayoutMain), "layout_main.xml");
        EXPECT_STREQ(FileOf(s, Orvel::LayoutExit), c.exit);
        EXPECT_EQ(s->LayoutCount(), 3);
        EXPECT_FLOAT_EQ(s->IdleTimeout(), c.idle);
        // The main layout receives master "1" and client "0" on entry.
        EXPECT_EQ(s->GetLayout(Orvel::LayoutMain)->GetVariable("master"), Orvel::StringDynA("1"));
        EXPECT_EQ(s->GetLayout(Orvel::LayoutMain)->GetVariable("client"), Orvel::StringDynA("0"));
    }
}

TEST_F(Screens, BackGoesToTheBackStateUnlessItIsMinusOne) {
    Screen* menu = Add(new Screen(GAME::StateMenu, nullptr, -1));
    Add(new Screen(GAME::StateOptions, nullptr, GAME::StateMenu));
    Frame();
    // Back on the menu, whose back id is -1, leaves the menu current.
    manager->Navigate(Orvel::NavCode::Back);
    Frame();
    EXPECT_EQ(manager->Current(), menu);
    Go(GAME::StateOptions);
    // The host reports a code every frame; a second Back needs a release between.
    manager->Navigate(Orvel::NavCode::None);
    manager->Navigate(Orvel::NavCode::Back);
    Frame();
    EXPECT_EQ(manager->Current(), menu);
}

TEST_F(Screens, FrameStepIsPublishedAndLongStepsCountAsZero) {
    Screen* s = Add(new Screen(GAME::StateInGame, nullptr, -1));
    Frame();
    // Calling GameStates::Update directly skips the manager's clamp, so long steps can be fed in.
    manager->GameStates::Update(0.05f);
    EXPECT_EQ(GAME::FrameStep().Raw(), 3276);  // 0.05 * 65536 = 3276.8, truncated
    EXPECT_FLOAT_EQ(s->Dt(), 0.05f);
    const float before = s->TimeInState();
    // A 0.25 s step is published as 0, Dt is 0 and TimeInState does not advance.
    manager->GameStates::Update(0.25f);
    EXPECT_EQ(GAME::FrameStep().Raw(), 0);
    EXPECT_FLOAT_EQ(s->Dt(), 0.0f);
    EXPECT_FLOAT_EQ(s->TimeInState(), before);
    manager->GameStates::Update(1.0f / 120.0f);
    // 65536/120 is about 546.13, which truncates to 546.
    EXPECT_EQ(GAME::FrameStep().Raw(), 546);
}

TEST_F(Screens, EnterMatchesTheAspectToStretchAndSetsTheCursor) {
    CursorHost host;
    manager->SetHost(&host);
    Orvel::Settings& settings = Orvel::Settings::Instance();
    // The settings are read when a state enters: stretch 1 with a fullscreen host gives the
    // stretch aspect and a captured cursor.
    settings.Set("stretch", "1");
    Add(new Screen(GAME::StateMenu, nullptr, -1));
    Add(new Screen(GAME::StateOptions, nullptr, -1));
    manager->SetDisplaySize(800, 600, 0.0f, 1.0f, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(Orvel::DisplayAspect(), Orvel::kDisplayAspectStretch);
    EXPECT_FLOAT_EQ(manager->AppliedDisplayAspect(), Orvel::kDisplayAspectStretch);
    EXPECT_EQ(host.cursor, Orvel::CursorCaptured);
    // The settings change before the switch so the Options screen's Enter sees stretch 0 and a
    // windowed host.
    settings.Set("stretch", "0");
    host.fullscreen = false;
    Go(GAME::StateOptions);
    EXPECT_FLOAT_EQ(Orvel::DisplayAspect(), Orvel::kDisplayAspectNormal);
    EXPECT_FLOAT_EQ(manager->AppliedDisplayAspect(), Orvel::kDisplayAspectNormal);
    EXPECT_EQ(host.cursor, Orvel::CursorShown);
    // The host is a local, so it is detached before it goes out of scope.
    manager->SetHost(nullptr);
}

class AttractMode : public Screens {
protected:
    // PlayerSelect is registered first and so is current after the first frame; LevelSelect goes
    // back to PlayerSelect, the others to Menu.
    void SetUp() override {
        Screens::SetUp();
        playerSelect = Add(new Screen(GAME::StatePlayerSelect, nullptr, GAME::StateMenu));
        intro = Add(new Screen(GAME::StateIntro, nullptr, GAME::StateMenu));
        menu = Add(new Screen(GAME::StateMenu, nullptr, -1));
        Add(new Screen(GAME::StateLevelSelect, nullptr, GAME::StatePlayerSelect));
        extras = Add(new Screen(GAME::StateExtrasInfo, nullptr, GAME::StateMenu));
        Frame();
    }
    // Runs frames of 0.05 s until `seconds` of the current state have passed
    // or the state changed; returns whether it changed.
    bool RunFor(double seconds, bool activity = false) {
        Orvel::GameState* start = manager->Current();
        for (int i = 0; i < static_cast<int>(seconds / 0.05); ++i) {
            if (activity) manager->SetInputActivity();
            Frame(0.1);
            if (manager->Current() != start) return true;
        }
        return false;
    }

    Screen *playerSelect = nullptr, *intro = nullptr, *menu = nullptr, *extras = nullptr;
};

TEST_F(AttractMode, IdleSequence) {
    ASSERT_EQ(manager->Current(), playerSelect);
    EXPECT_FLOAT_EQ(playerSelect->IdleTimeout(), 60.0f);

    // Holding a key keeps the countdown full.
    EXPECT_FALSE(RunFor(100.0, true));
    EXPECT_FALSE(GAME::BaseState::AttractMode());

    EXPECT_FALSE(RunFor(59.0));
    // The timeout fires within two more seconds, moves to the intro and turns attract mode on.
    EXPECT_TRUE(RunFor(2.0));
    EXPECT_EQ(manager->Current(), intro);
    EXPECT_TRUE(GAME::BaseState::AttractMode());

    // The intro ends by itself and shows the menu; in attract mode it waits 20 s.
    Go(GAME::StateMenu);
    EXPECT_FLOAT_EQ(menu->IdleTimeout(), 20.0f);
    EXPECT_FALSE(RunFor(19.0));
    EXPECT_TRUE(RunFor(2.0));
    EXPECT_EQ(manager->Current(), extras);
    // Leaving the menu for extras in attract mode sets StateKeepMedia on the menu.
    EXPECT_TRUE(menu->HasFlag(Orvel::StateKeepMedia));
    EXPECT_FLOAT_EQ(extras->IdleTimeout(), 120.0f);

    // Any input returns to the menu and ends attract mode.
    manager->SetInputActivity();
    Frame();
    EXPECT_EQ(manager->Current(), menu);
    EXPECT_FALSE(GAME::BaseState::AttractMode());
    EXPECT_FLOAT_EQ(menu->IdleTimeout(), 60.0f);
}

TEST_F(AttractMode, TimeoutTargetsInAttractMode) {
    GAME::BaseState::SetAttractMode(true);
    // Extras is given StateKeepMedia so the end of the test can show it was dropped.
    extras->SetFlags(extras->Flags() | Orvel::StateKeepMedia);
    struct Case {
        int from;
        float wait;
        int to;
    };
    // In attract mode, PlayerSelect goes to LevelSelect, ExtrasInfo to PlayerSelect, Menu to
    // ExtrasInfo and LevelSelect to Intro.
    const Case cases[] = {
        {GAME::StatePlayerSelect, 20.0f, GAME::StateLevelSelect},
        {GAME::StateExtrasInfo, 120.0f, GAME::StatePlayerSelect},
        {GAME::StateMenu, 20.0f, GAME::StateExtrasInfo},
        {GAME::StateLevelSelect, 20.0f, GAME::StateIntro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        // Entered while attract mode is on (the intro waits 5000 s).
        if (static_cast<int>(manager->Current()->Id()) != GAME::StateIntro) Go(GAME::StateIntro);
        Go(c.from);
        // The state must hold for the wait minus one second, then switch within the next two.
        EXPECT_FALSE(RunFor(c.wait - 1.0f));
        EXPECT_TRUE(RunFor(2.0));
        EXPECT_EQ(static_cast<int>(manager->Current()->Id()), c.to);
        EXPECT_TRUE(GAME::BaseState::AttractMode());
    }
    // The extras screen dropped the media it kept; the menu keeps them for it.
    EXPECT_FALSE(extras->HasFlag(Orvel::StateKeepMedia));
    EXPECT_TRUE(menu->HasFlag(Orvel::StateKeepMedia));
}

class MessageBoxes : public Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        // Only the exit file is written; the enter layout's file is missing, yet FileOf still
        // reports its name because a failed load keeps the file name.
        res.Write("layout_msg_exit.xml", "<layout/>");
        // No back state: Back and Confirm reach the boxes only.
        top = Add(new Screen(GAME::StateInGame, nullptr, -1));
        Frame();
    }
    // Opens a message on the given level and runs a frame.
    GAME::MsgState* Open(Orvel::GameState* owner, uint32_t id, int back) {
        // The box has no file of its own and is registered as a sub-state of owner, then switched
        // to on the owner's sub-state list.
        GAME::MsgState* m = new GAME::MsgState(id, nullptr, back);
        owner->SubStates().Register(m);
        owner->SubStates().RequestSwitch(static_cast<int>(id));
        Frame();
        EXPECT_EQ(owner->SubStates().Current(), m);
        return m;
    }
    // Runs frames until the message has been shown longer than `seconds`
    // (bounded: a message that stopped running fails the test).
    void WaitUntil(GAME::MsgState* m, float seconds) {
        // At most 1000 frames of about 0.05 s each bound the wait to roughly 50 s.
        for (int i = 0; i < 1000 && m->TimeInState() <= seconds; ++i) Frame();
        ASSERT_GT(m->TimeInState(), seconds);
    }

    Screen* top = nullptr;
};

TEST_F(MessageBoxes, LocalMessageStaysAtLeastTwoSeconds) {
    GAME::MsgState* m = Open(top, 30, -1);
    EXPECT_STREQ(FileOf(m, Orvel::LayoutEnter), "layout_msg_enter.xml");
    EXPECT_STREQ(FileOf(m, Orvel::LayoutExit), "layout_msg_exit.xml");
    WaitUntil(m, 1.5f);
    // Confirm at 1.5 s is ignored and the box stays.
    manager->Navigate(Orvel::NavCode::Confirm);
    Frame();
    EXPECT_EQ(top->SubStates().Current(), m);
    WaitUntil(m, 2.0f);
    // None is needed between the Confirm and the Back, as a second press needs a release in
    // between.
    manager->Navigate(Orvel::NavCode::None);
    Frame();
    manager->Navigate(Orvel::NavCode::Back);
    Frame();
    EXPECT_EQ(top->SubStates().Current(), nullptr);
    EXPECT_EQ(manager->Current(), top);
}

TEST_F(MessageBoxes, MinusTwoClosesEveryEnclosingBoxWithItsExitAnimation) {
    // Both boxes have back -2, so Confirm on the inner one closes both levels.
    GAME::MsgState* outer = Open(top, 30, -2);
    GAME::MsgState* inner = Open(outer, 31, -2);
    WaitUntil(inner, 2.0f);
    manager->Navigate(Orvel::NavCode::Confirm);
    Frame();
    // Both levels wait for their exit animations.
    EXPECT_TRUE(outer->SubStates().IsSwitchPending());
    EXPECT_TRUE(top->SubStates().IsSwitchPending());
    // Twenty frames pass without either box leaving, because neither exit layout has finished.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(outer->SubStates().Current(), inner);
    EXPECT_EQ(top->SubStates().Current(), outer);

    // Setting finished to "1" on the exit layout ends the inner box's animation, and two frames
    // then let it leave while the outer box stays.
    inner->GetLayout(Orvel::LayoutExit)->SetVariableText("finished", "1");
    Frame();
    Frame();
    EXPECT_EQ(outer->SubStates().Current(), nullptr);
    EXPECT_EQ(top->SubStates().Current(), outer);

    outer->GetLayout(Orvel::LayoutExit)->SetVariableText("finished", "1");
    Frame();
    Frame();
    EXPECT_EQ(top->SubStates().Current(), nullptr);
    EXPECT_EQ(manager->Current(), top);
}

TEST_F(MessageBoxes, MinusOneClosesAtOnce) {
    // With back -1, Confirm on the inner box removes both levels in the same frame without waiting
    // for any animation.
    GAME::MsgState* outer = Open(top, 30, -1);
    GAME::MsgState* inner = Open(outer, 31, -1);
    WaitUntil(inner, 2.0f);
    manager->Navigate(Orvel::NavCode::Confirm);
    Frame();
    EXPECT_EQ(outer->SubStates().Current(), nullptr);
    EXPECT_EQ(top->SubStates().Current(), nullptr);
    // Left: its layouts are gone.
    EXPECT_EQ(inner->GetLayout(Orvel::LayoutEnter), nullptr);
    EXPECT_EQ(outer->GetLayout(Orvel::LayoutEnter), nullptr);
    EXPECT_EQ(manager->Current(), top);
}

TEST_F(MessageBoxes, NonNegativeBackOpensAFollowUpInsideTheBox) {
    // Back 31 is a sub-state id: Confirm opens that follow-up inside this box instead of closing
    // it.
    GAME::MsgState* first = Open(top, 30, 31);
    // Only a closing box has an exit animation.
    EXPECT_EQ(first->GetLayout(Orvel::LayoutExit), nullptr);
    GAME::MsgState* follow = new GAME::MsgState(31, nullptr, -2);
    // The follow-up is registered after the box opens; it only has to be present before Confirm.
    first->SubStates().Register(follow);
    WaitUntil(first, 2.0f);
    manager->Navigate(Orvel::NavCode::Confirm);
    Frame();
    Frame();
    EXPECT_EQ(first->SubStates().Current(), follow);
    EXPECT_EQ(top->SubStates().Current(), first);
}
