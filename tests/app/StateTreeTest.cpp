// The state tree: registration, switch requests, exit animations, sub-state
// levels, navigation, saving and quitting.
#include <gtest/gtest.h>
#include <memory>

#include <algorithm>

#include "AppTestSupport.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/FrameHook.h"
#include "engine/app/FrameInput.h"
#include "engine/app/FrameRenderer.h"
#include "engine/app/GameHost.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"

using apptest::FakeClock;
using apptest::Probe;
using apptest::ResourceFolder;

namespace {

bool Contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

class RecordingHost : public Orvel::GameHost {
public:
    void RequestFullscreen(bool on) override { requests.push_back(on); }
    bool IsFullscreen() const override { return fullscreen; }
    void SetCursorMode(Orvel::CursorMode mode) override { cursor = mode; }

    std::vector<bool> requests;
    bool fullscreen = false;
    Orvel::CursorMode cursor = Orvel::CursorHidden;
};

// Records the frame as the manager hands it to the renderer, in order.
class RecordingRenderer : public Orvel::FrameRenderer {
public:
    void ClearFrame() override { calls.push_back("clear"); }
    void CountFrame() override { calls.push_back("count"); }
    void PresentFrame() override { calls.push_back("present"); }
    void ApplyDisplay(float aspect) override { calls.push_back("display " + std::to_string(aspect)); }
    void ApplyStateViewport(float aspect, bool screenFormat) override {
        calls.push_back("state " + std::to_string(aspect) + (screenFormat ? " format" : " aspect"));
    }
    std::vector<std::string> calls;
};

}  // namespace

class StateTree : public ::testing::Test {
protected:
    void SetUp() override { manager = Orvel::GameManager::Create(&clock); }
    void TearDown() override { Orvel::GameManager::Destroy(); }

    Probe* Add(uint32_t id) {
        Probe* p = new Probe(id, &log);
        manager->RegisterState(p);
        return p;
    }
    void Frame() {
        clock.AdvanceSeconds(0.016);
        manager->Update();
        manager->Draw();
    }

    FakeClock clock;
    std::vector<std::string> log;
    Orvel::GameManager* manager = nullptr;
};

TEST_F(StateTree, FirstRegisteredIsEnteredAndEveryStateInitialisedOnce) {
    Probe* a = Add(14);
    Add(0);
    Add(1);
    EXPECT_EQ(manager->Pending(), a);
    EXPECT_EQ(manager->Current(), nullptr);
    Frame();
    EXPECT_EQ(manager->Current(), a);
    EXPECT_EQ(manager->FramesDrawn(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"14:init", "0:init", "1:init", "14:enter"}));
    Frame();
    EXPECT_EQ(std::count(log.begin(), log.end(), "0:init"), 1);
}

TEST_F(StateTree, InitRunsOnceEvenWhileNothingIsDrawn) {
    // No state is entered yet: nothing is drawn in these frames.
    for (int i = 0; i < 3; ++i) Frame();
    Add(5);
    EXPECT_EQ(manager->FramesDrawn(), 0);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"5:enter"}));
}

TEST_F(StateTree, FirstRequestOfAFrameWinsAndCurrentIdDoesNothing) {
    Add(1);
    Probe* b = Add(2);
    Add(3);
    Frame();
    manager->SwitchState(1);
    EXPECT_FALSE(manager->IsSwitchPending());
    EXPECT_EQ(manager->SwitchState(2), b);
    EXPECT_EQ(manager->SwitchState(3), b);
    Frame();
    EXPECT_EQ(manager->Current(), b);
    EXPECT_EQ(manager->Previous()->Id(), 1u);
}

TEST_F(StateTree, SwitchOrderLeaveEnterResizeUpdate) {
    Add(1);
    Probe* b = Add(2);
    manager->SetDisplaySize(640, 480, 0.0f, 1.0f, 1.0f);
    Frame();
    log.clear();
    manager->SwitchState(2);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"1:leave", "2:enter"}));
    EXPECT_EQ(b->resizeWidth, 640);
    EXPECT_EQ(b->resizeHeight, 480);
    // Entered, updated by the switch and once more by the manager.
    EXPECT_EQ(b->dts.size(), 2u);
    EXPECT_EQ(manager->FixedStepFrames(), 3);
}

TEST_F(StateTree, VetoesAndLeaving) {
    Probe* a = Add(1);
    Add(2);
    Frame();
    a->canSwitch = false;
    manager->SwitchState(2);
    EXPECT_FALSE(manager->IsSwitchPending());
    a->canSwitch = true;

    // An id no state has: the level empties once the exit has run.
    EXPECT_EQ(manager->SwitchState(42), nullptr);
    EXPECT_TRUE(manager->IsSwitchPending());
    Frame();
    EXPECT_EQ(manager->Current(), nullptr);
    EXPECT_FALSE(manager->IsSwitchPending());
    EXPECT_TRUE(Contains(log, "1:leave"));

    manager->SwitchState(2);
    Frame();
    ASSERT_EQ(manager->Current()->Id(), 2u);
    // -1 leaves at once, without waiting for a frame.
    manager->SwitchState(-1);
    EXPECT_EQ(manager->Current(), nullptr);
    EXPECT_TRUE(Contains(log, "2:leave"));
}

TEST_F(StateTree, SubStateLevelAsksItsOwner) {
    Probe* top = Add(7);
    Frame();
    Probe* sub = new Probe(8, &log);
    top->SubStates().Register(sub);
    EXPECT_EQ(sub->Parent(), top);
    EXPECT_EQ(&sub->Level(), &top->SubStates());
    // A sub-state level has no pending state until asked.
    EXPECT_EQ(top->SubStates().Pending(), nullptr);

    top->allowSub = false;
    top->SubStates().RequestSwitch(8);
    EXPECT_FALSE(top->SubStates().IsSwitchPending());
    top->allowSub = true;
    top->SubStates().RequestSwitch(8);
    log.clear();
    Frame();
    EXPECT_EQ(top->SubStates().Current(), sub);
    EXPECT_EQ(log, (std::vector<std::string>{"8:enter", "7:entered-sub-8"}));

    // The owner may refuse to let its message go.
    top->allowSub = false;
    top->SubStates().RequestSwitch(-1);
    EXPECT_EQ(top->SubStates().Current(), sub);
    top->allowSub = true;
    top->SubStates().RequestSwitch(-1);
    EXPECT_EQ(top->SubStates().Current(), nullptr);
}

TEST_F(StateTree, SubStatesAreUpdatedBeforeTheirOwner) {
    Probe* top = Add(7);
    Frame();
    Probe* sub = new Probe(8, &log);
    top->SubStates().Register(sub);
    top->SubStates().RequestSwitch(8);
    Frame();
    top->logUpdates = sub->logUpdates = true;
    log.clear();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"8:update", "7:update"}));
    EXPECT_FLOAT_EQ(sub->Dt(), top->Dt());
}

// The game's work around the states, written into the same log.
class LoggingHook : public Orvel::FrameHook {
public:
    explicit LoggingHook(std::vector<std::string>* log) : log(log) {}
    void BeforeStates() override { log->push_back("before"); }
    void AfterStates() override { log->push_back("after"); }

private:
    std::vector<std::string>* log;
};

TEST_F(StateTree, FrameHookWrapsTheStateTreeOncePerFrame) {
    LoggingHook hook(&log);
    Probe* a = Add(1);
    Probe* b = Add(2);
    Frame();
    Probe* sub = new Probe(8, &log);
    a->SubStates().Register(sub);
    a->SubStates().RequestSwitch(8);
    Frame();
    manager->SetFrameHook(&hook);
    a->logUpdates = b->logUpdates = sub->logUpdates = true;
    log.clear();
    // Message boxes and their owner between the hook's two calls.
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "8:update", "1:update", "after"}));
    // A switch updates the new state in the same frame: the hook still runs
    // once on each side.
    log.clear();
    manager->SwitchState(2);
    Frame();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "before");
    EXPECT_EQ(log.back(), "after");
    EXPECT_EQ(std::count(log.begin(), log.end(), "before"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "after"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "2:update"), 2);
    EXPECT_TRUE(Contains(log, "1:leave"));
    // Without a hook the frame runs as before.
    manager->SetFrameHook(nullptr);
    log.clear();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"2:update"}));
}

class ExitAnimation : public StateTree {
protected:
    ResourceFolder res;
};

TEST_F(ExitAnimation, OldStateRunsUntilItsExitLayoutFinishes) {
    res.Write("probe_exit.xml", "<layout/>");
    Probe* a = Add(1);
    a->exitFile = "probe_exit.xml";
    Probe* b = Add(2);
    Frame();
    ASSERT_NE(a->GetLayout(Orvel::LayoutExit), nullptr);
    ASSERT_TRUE(a->GetLayout(Orvel::LayoutExit)->IsLoaded());
    EXPECT_EQ(a->LayoutFinished(Orvel::LayoutExit), 1);

    manager->SwitchState(2);
    EXPECT_EQ(a->LayoutFinished(Orvel::LayoutExit), 0);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(manager->Current(), a);
    EXPECT_TRUE(manager->IsSwitchPending());

    // The animation reports its end; the draw notes it, the next update switches.
    a->GetLayout(Orvel::LayoutExit)->SetVariableText("finished", "1");
    manager->Update();
    EXPECT_EQ(manager->Current(), a);
    manager->Draw();
    EXPECT_EQ(a->LayoutFinished(Orvel::LayoutExit), 1);
    manager->Update();
    EXPECT_EQ(manager->Current(), b);
    // The exit layout went with the old state.
    EXPECT_EQ(a->GetLayout(Orvel::LayoutExit), nullptr);
}

TEST_F(ExitAnimation, MissingExitFileOrNoExitLayoutSwitchesInTheNextUpdate) {
    Probe* a = Add(1);
    a->exitFile = "no_such_exit.xml";
    Probe* b = Add(2);
    Probe* c = Add(3);
    Frame();
    ASSERT_NE(a->GetLayout(Orvel::LayoutExit), nullptr);
    EXPECT_FALSE(a->GetLayout(Orvel::LayoutExit)->IsLoaded());
    manager->SwitchState(2);
    EXPECT_EQ(manager->Current(), a);
    manager->Update();
    EXPECT_EQ(manager->Current(), b);

    // b has no exit layout at all.
    manager->SwitchState(3);
    manager->Update();
    EXPECT_EQ(manager->Current(), c);
}

TEST_F(StateTree, DuplicateIdOnOneLevelEndsTheProcess) {
    Add(4);
    EXPECT_EXIT(Add(4), ::testing::ExitedWithCode(Orvel::GameStates::kDuplicateStateExitCode & 0xff), "");
    // Another level may reuse the id.
    Probe* top = Add(5);
    top->SubStates().Register(new Probe(4, &log));
    EXPECT_EQ(top->SubStates().Count(), 1u);
}

TEST_F(StateTree, NavigateOffersInnermostFirstAndRecordsEdges) {
    Probe* top = Add(7);
    Frame();
    Probe* sub = new Probe(8, &log);
    top->SubStates().Register(sub);
    top->SubStates().RequestSwitch(8);
    Frame();
    log.clear();

    manager->Navigate(Orvel::NavCode::Back);
    EXPECT_EQ(log, (std::vector<std::string>{"8:nav2", "7:nav2"}));
    log.clear();
    sub->navigateResult = true;
    manager->Navigate(Orvel::NavCode::Confirm);
    EXPECT_EQ(log, (std::vector<std::string>{"8:nav3"}));
    log.clear();
    manager->Navigate(Orvel::NavCode::None);
    EXPECT_TRUE(log.empty());

    // Holding Escape: Back in the first frame only, again after a release.
    const Orvel::NavCode held[] = {Orvel::NavCode::Back, Orvel::NavCode::Back, Orvel::NavCode::Back,
                                   Orvel::NavCode::None, Orvel::NavCode::Back, Orvel::NavCode::Up,
                                   Orvel::NavCode::Up};
    const Orvel::NavCode expected[] = {Orvel::NavCode::Back, Orvel::NavCode::None, Orvel::NavCode::None,
                                       Orvel::NavCode::None, Orvel::NavCode::Back, Orvel::NavCode::Up,
                                       Orvel::NavCode::None};
    for (size_t i = 0; i < sizeof(held) / sizeof(held[0]); ++i) {
        manager->Navigate(held[i]);
        EXPECT_EQ(manager->FrameNavCode(), expected[i]) << i;
        Frame();
        // The frame consumed it.
        EXPECT_EQ(manager->FrameNavCode(), Orvel::NavCode::None);
    }
}

namespace {

// A screen that takes Confirm: it notes "took" and asks its level for `next`
// (-1: a message box that closes at once; -3: nothing).
class Taker : public Probe {
public:
    Taker(uint32_t id, std::vector<std::string>* log, int next) : Probe(id, log), next(next) {}
    void Update() override {
        Probe::Update();
        Orvel::GameManager* m = Manager();
        if (m->FrameNavCode() != Orvel::NavCode::Confirm && m->TypedText().IsEmpty()) return;
        Note("took");
        if (next == -3) return;
        Orvel::GameStates& level = Parent() ? Parent()->SubStates() : *static_cast<Orvel::GameStates*>(m);
        level.RequestSwitch(next);
    }
    int next;
};

}  // namespace

// One press, one screen: a screen that comes (or a level that closes) in the
// frame of a press leaves that press to the screen that was there, whoever
// is updated after it in the frame.
TEST_F(StateTree, APressIsTakenByOneScreenOnly) {
    enum Setup { Screens, BoxShown, BoxArriving };
    struct Case {
        const char* what;
        Setup setup;
        bool typed;  // the press is a typed character rather than Confirm
        std::vector<std::string> log;
    };
    const Case cases[] = {
        // 1 leaves at once for 2, which would take the same press and go on to 3.
        {"switch at once", Screens, false, {"1:took", "1:leave", "2:enter"}},
        {"switch at once, typed", Screens, true, {"1:took", "1:leave", "2:enter"}},
        // A box over 1 closes at once with the press; 1 below would take it too.
        {"box closes at once", BoxShown, false, {"9:took", "9:leave"}},
        // A box asked for in the frame before arrives in the frame of the press:
        // neither it nor the screen below takes it.
        {"box arrives", BoxArriving, false, {"9:enter", "1:entered-sub-9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orvel::GameManager::Destroy();
        manager = Orvel::GameManager::Create(&clock);
        Taker* first = new Taker(1, &log, c.setup == Screens ? 2 : -3);
        manager->RegisterState(first);
        manager->RegisterState(new Taker(2, &log, 3));
        manager->RegisterState(new Taker(3, &log, -3));
        first->SubStates().Register(new Taker(9, &log, -1));
        Frame();
        if (c.setup != Screens) first->SubStates().RequestSwitch(9);
        if (c.setup == BoxShown) Frame();
        manager->Navigate(Orvel::NavCode::None);
        if (c.typed)
            manager->SetTypedCharacter('a');
        else
            manager->Navigate(Orvel::NavCode::Confirm);
        log.clear();
        Frame();
        EXPECT_EQ(log, c.log);
        // Nothing is left over for the frame after.
        log.clear();
        Frame();
        EXPECT_EQ(log, std::vector<std::string>{});
        log.clear();
    }
}

TEST_F(StateTree, InputActivityLastsOneFrame) {
    Add(1);
    manager->SetInputActivity();
    EXPECT_TRUE(manager->InputActivity());
    Frame();
    EXPECT_FALSE(manager->InputActivity());
    manager->SetTypedCharacter('x');
    EXPECT_EQ(manager->TakeTypedCharacter(), static_cast<uint32_t>('x'));
    EXPECT_EQ(manager->TakeTypedCharacter(), 0u);
}

TEST_F(StateTree, DrawGoesThroughTheRenderer) {
    RecordingRenderer renderer;
    manager->SetRenderer(&renderer);
    Frame();
    // Nothing current: cleared and presented, but no frame counted.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"clear", "present"}));
    EXPECT_EQ(manager->FramesDrawn(), 0);
    Add(1);
    renderer.calls.clear();
    Frame();
    // The switch into the state happened in the update; the draw counts it.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"clear", "count", "present"}));
    EXPECT_EQ(manager->FramesDrawn(), 1);
    manager->SetRenderer(nullptr);
    Frame();
    EXPECT_EQ(manager->FramesDrawn(), 2);
}

TEST_F(StateTree, DisplaySizeReachesTheRendererThenTheStateViewport) {
    RecordingRenderer renderer;
    manager->SetRenderer(&renderer);
    Probe* p = Add(1);
    Frame();
    renderer.calls.clear();
    manager->SetDisplaySize(1280, 720, 0.0f, 1.0f, 1.0f);
    const std::string aspect = std::to_string(Orvel::DisplayAspect());
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"display " + aspect, "state " + aspect + " aspect"}));
    EXPECT_EQ(p->resizeWidth, 1280);

    // A main layout that asks for the screen-format area gets it; a state
    // that does not follow its layout keeps the aspect's viewport.
    auto main = std::make_unique<Orvel::Layout>();
    main->SetScreenFormat(true);
    p->SetLayout(Orvel::LayoutMain, std::move(main));
    renderer.calls.clear();
    manager->RefreshDisplaySize();
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[1], "state " + aspect + " format");
    p->SetFlags(0);
    renderer.calls.clear();
    manager->RefreshDisplaySize();
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[1], "state " + aspect + " aspect");

    // A renderer attached later gets the present size at once.
    RecordingRenderer late;
    manager->SetRenderer(&late);
    ASSERT_EQ(late.calls.size(), 2u);
    EXPECT_EQ(late.calls[0], "display " + aspect);
    manager->SetRenderer(nullptr);
}

TEST_F(StateTree, HostSetsTheCursorForTheWindowMode) {
    RecordingHost host;
    manager->SetHost(&host);
    host.fullscreen = true;
    manager->SetCursorForWindowMode();
    EXPECT_EQ(host.cursor, Orvel::CursorCaptured);
    host.fullscreen = false;
    manager->SetCursorForWindowMode();
    EXPECT_EQ(host.cursor, Orvel::CursorShown);
    manager->SetHost(nullptr);
}

TEST_F(StateTree, FullscreenSettingPostsOnlyChanges) {
    RecordingHost host;
    manager->SetHost(&host);
    Orvel::Settings& s = Orvel::Settings::Instance();
    s.Set("fullscreen", "0");
    s.Set("fullscreen", "1");
    s.Set("fullscreen", "yes");  // still true: the store applies it, the host hears nothing
    s.Set("fullscreen", "0");
    s.ApplyAll();
    EXPECT_EQ(host.requests, (std::vector<bool>{true, false}));
    manager->SetHost(nullptr);
}

TEST_F(StateTree, TateChangesRotationAndRecomputesTheFormat) {
    manager->SetDisplaySize(1280, 720, 0.0f, 1.0f, 1.0f);
    Orvel::Settings& s = Orvel::Settings::Instance();
    s.Set("tate", "2");
    EXPECT_EQ(Orvel::DisplayMetrics::Instance().rotation, 2);
    s.Set("tate", "7");
    EXPECT_EQ(Orvel::DisplayMetrics::Instance().rotation, 0);
    s.Set("tate", "0");
    EXPECT_EQ(manager->Width(), 1280);
}

TEST_F(StateTree, WindowPlacementNeedsAllFourNumbers) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    for (const char* k : {"window_left", "window_top", "window_right", "window_bottom", "window_maximized"}) {
        EXPECT_TRUE(s.Exists(k)) << k;
        s.Set(k, "");
    }
    int l = 0, t = 0, r = 0, b = 0;
    bool max = true;
    EXPECT_FALSE(manager->LoadWindowPlacement(l, t, r, b, max));
    manager->StoreWindowPlacement(10, 20, 1034, 788, true);
    ASSERT_TRUE(manager->LoadWindowPlacement(l, t, r, b, max));
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 20);
    EXPECT_EQ(r, 1034);
    EXPECT_EQ(b, 788);
    EXPECT_TRUE(max);
    s.Set("window_top", "");
    EXPECT_FALSE(manager->LoadWindowPlacement(l, t, r, b, max));
}

TEST_F(StateTree, SaveAndQuitShutsDownLeavesAndWritesTheSettings) {
    Add(1);
    Add(2);
    Frame();
    manager->StoreWindowPlacement(1, 2, 3, 4, false);
    const std::string path = Orvel::PathBuilder::Instance().Build("settings.dat", Orvel::RootData).CStr();
    std::remove(path.c_str());

    log.clear();
    manager->SaveAndQuit(true);
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_EQ(manager->Current()->Id(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"1:shutdown", "2:shutdown"}));
    Orvel::StringDynA text;
    ASSERT_TRUE(text.LoadFromFile(path.c_str()));
    EXPECT_NE(std::string(text.CStr()).find("<window_right value=\"3\"/>"), std::string::npos) << text.CStr();

    log.clear();
    manager->SaveAndQuit(false);
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_TRUE(Orvel::GameManager::IsQuitting());
    EXPECT_EQ(manager->Current(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"1:shutdown", "2:shutdown", "1:leave"}));
    // Once quit, nothing more happens.
    log.clear();
    manager->SaveAndQuit(false);
    EXPECT_TRUE(log.empty());
}

TEST_F(StateTree, FullscreenChangedReachesTheCurrentTree) {
    Probe* top = Add(7);
    Frame();
    top->SubStates().Register(new Probe(8, &log));
    top->SubStates().RequestSwitch(8);
    Frame();
    log.clear();
    manager->FullscreenChanged(true);
    EXPECT_EQ(log, (std::vector<std::string>{"7:fullscreen", "8:fullscreen"}));
}

namespace {

class RecordingInput : public Orvel::FrameInput {
public:
    explicit RecordingInput(std::vector<std::string>* log) : log(log) {}
    ~RecordingInput() override { log->push_back("input-deleted"); }
    void Update(float dt) override { updates.push_back(dt); }
    void FrameConsumed() override { log->push_back("consumed"); }
    void DropFramePresses() override { nav = Orvel::NavCode::None; }
    void SetNavigationCode(Orvel::NavCode code) override { nav = code; }
    Orvel::NavCode NavigationCode() const override { return nav; }
    void LoadBindings() override { log->push_back("load-bindings"); }
    void SaveBindings(bool quitting) override { log->push_back(quitting ? "save-quit" : "save-only"); }
    void DrawOverlay() override { log->push_back("overlay"); }
    void ReloadOverlay(bool) override { log->push_back("reload-overlay"); }
    bool OverlayActive() const override { return false; }

    std::vector<std::string>* log;
    std::vector<float> updates;
    Orvel::NavCode nav = Orvel::NavCode::None;
};

}  // namespace

TEST_F(StateTree, AttachedInputMapperTakesPartInEveryFrame) {
    auto owned = std::make_unique<RecordingInput>(&log);
    RecordingInput* input = owned.get();
    manager->AttachInput(std::move(owned));
    Add(1);
    Frame();
    // The first frame loads the texts, and a loaded locale reloads every layout,
    // the mapper's overlay among them.
    EXPECT_EQ(
        log, (std::vector<std::string>{"1:init", "load-bindings", "reload-overlay", "1:enter", "consumed", "overlay"}));
    ASSERT_EQ(input->updates.size(), 1u);

    // The mapper keeps the navigation code (and its own edge rule).
    manager->Navigate(Orvel::NavCode::Confirm);
    EXPECT_EQ(input->nav, Orvel::NavCode::Confirm);
    input->nav = Orvel::NavCode::Left;
    EXPECT_EQ(manager->FrameNavCode(), Orvel::NavCode::Left);

    log.clear();
    manager->SetDisplaySize(640, 480, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"reload-overlay"}));
    log.clear();
    manager->SaveAndQuit(true);
    manager->SaveAndQuit(false);
    EXPECT_EQ(log, (std::vector<std::string>{"save-only", "1:shutdown", "save-quit", "1:shutdown", "1:leave"}));
    log.clear();
    Orvel::GameManager::Destroy();
    manager = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"input-deleted"}));
}
