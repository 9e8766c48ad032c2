// Tutorial windows: the shown flags and their file, which queued item opens
// when, the phases of a window, and the manager's calls (loaded in the first
// frame, updated every frame, dismissed by a switch of screens, drawn after
// the screen, saved on quitting).
#include <gtest/gtest.h>
#include <memory>

#include <cstdio>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "engine/app/Layout.h"
#include "engine/app/Tutorials.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"

using apptest::FakeClock;
using apptest::Probe;
using apptest::ResourceFolder;

namespace {

// Resolves a bare file name under the data root, where the tutorials and leaderboards files are
// kept.
std::string DataPath(const char* name) { return Orvel::PathBuilder::Instance().Build(name, Orvel::RootData).CStr(); }

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A missing or unreadable file reads as an empty string, so the tests can compare contents
    // without checking the read first.
    if (!Orvel::ReadFilePath(path.c_str(), bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    Orvel::CreateFolderFor(path.c_str());
    // The folder is created first so that writing works on a fresh data root; a failed write stops
    // the test at once.
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), text.data(), text.size()));
}

// Layouts that note when they are drawn, by file name (set as the factory).
// Layouts that note when they are drawn, by file name, and whether their
// updates carried input (set as the factory).
std::vector<std::string>* g_draws = nullptr;
std::vector<std::string>* g_updates = nullptr;
class RecordingLayout : public Orvel::Layout {
public:
    bool Draw() override {
        // Each draw appends the layout's file name, so a test can read the drawing order from the
        // vector.
        if (g_draws) g_draws->push_back(FileName().CStr());
        return true;
    }
    void Update(float, Orvel::LayoutInput* input) override {
        // Appends " input" or " no input" according to whether the update got an input pointer;
        // the last drawing test compares against these exact strings.
        if (g_updates) g_updates->push_back(std::string(FileName().CStr()) + (input ? " input" : " no input"));
    }
};

// A state whose main layout is a file of the resource folder.
class Screen : public Probe {
public:
    Screen(uint32_t id, std::vector<std::string>* log) : Probe(id, log) {}
    // Loads screen.xml as the main layout before the probe records the entry, so the screen has a
    // layout to draw and update from its first frame.
    bool Enter() override {
        std::unique_ptr<Orvel::Layout> l = Orvel::Layout::Create();
        l->Load("screen.xml");
        SetLayout(Orvel::LayoutMain, std::move(l));
        return Probe::Enter();
    }
};

// Every item gets the title "Title" and the text "Text", which the window joins with a blank line
// into "Title\n\nText".
std::unique_ptr<Orvel::Tutorial_Item> Item(uint32_t id, int state, bool repeatable = false) {
    auto item = std::make_unique<Orvel::Tutorial_Item>();
    item->id = id;
    item->stateId = state;
    item->repeatable = repeatable;
    item->title = "Title";
    item->text = "Text";
    return item;
}

}  // namespace

class TutorialsTest : public ::testing::Test {
protected:
    // Both data files are removed and the tutorials singleton is destroyed before the manager is
    // created, so each test starts with no registered items and no saved flags from an earlier
    // test.
    void SetUp() override {
        std::remove(DataPath("tutorials.dat").c_str());
        std::remove(DataPath("leaderboards.dat").c_str());
        folder.Write("layout_tutorial_item.xml", "<layout/>");
        folder.Write("screen.xml", "<layout/>");
        Orvel::Tutorials::Destroy();
        manager = Orvel::GameManager::Create(&clock);
        tutorials = &Orvel::Tutorials::Instance();
    }
    // The factory and the two globals are cleared first because they point at a lambda and at
    // vectors local to one test; a later test would otherwise record into freed memory.
    void TearDown() override {
        Orvel::Layout::SetFactory(nullptr);
        g_draws = nullptr;
        g_updates = nullptr;
        Orvel::GameManager::Destroy();
        Orvel::Tutorials::Destroy();
        std::remove(DataPath("tutorials.dat").c_str());
        std::remove(DataPath("leaderboards.dat").c_str());
    }
    Screen* AddScreen(uint32_t id) {
        Screen* s = new Screen(id, &log);
        manager->RegisterState(s);
        return s;
    }
    // One frame is 16 ms of clock time followed by a full update and draw.
    void Frame() {
        clock.AdvanceSeconds(0.016);
        manager->Update();
        manager->Draw();
    }
    // Drives the tutorials alone with a chosen input.
    bool Step(float dt, bool held = false, bool click = false) {
        // The default input has nothing held and no pointer; a click is one pointer that is both
        // pressed and down in the same step.
        Orvel::LayoutInput in;
        in.anyHeld = held;
        if (click) {
            in.pointerCount = 1;
            in.pointers[0].pressed = true;
            in.pointers[0].down = true;
        }
        // The result is true while a window is open after this update, which the tests use to tell
        // whether a window opened or is gone.
        return tutorials->Update(dt, &in, nullptr);
    }

    ResourceFolder folder;
    FakeClock clock;
    std::vector<std::string> log;
    Orvel::GameManager* manager = nullptr;
    Orvel::Tutorials* tutorials = nullptr;
};

// With no registered items, Load leaves the existing file untouched and Save reports failure
// without creating the file.
TEST_F(TutorialsTest, WithoutItemsNothingIsReadOrWritten) {
    WriteText(DataPath("tutorials.dat"), "<tutorials><item id=\"1\" value=\"1\"/></tutorials>");
    tutorials->Load();
    EXPECT_FALSE(tutorials->Save());
    EXPECT_EQ(ReadText(DataPath("tutorials.dat")), "<tutorials><item id=\"1\" value=\"1\"/></tutorials>");
    std::remove(DataPath("tutorials.dat").c_str());
    EXPECT_FALSE(tutorials->Save());
    EXPECT_FALSE(Orvel::FileReadable(DataPath("tutorials.dat").c_str()));
}

TEST_F(TutorialsTest, ShownFlagsAreWrittenAndReadBack) {
    // Add returns the registered item, so its shown flag can be set in place; a repeated id
    // returns nullptr and the first registration stays.
    tutorials->Add(Item(3, 1))->shown = true;
    tutorials->Add(Item(8, 1));
    EXPECT_EQ(tutorials->Add(Item(3, 2)), nullptr) << "an id is registered once";
    ASSERT_TRUE(tutorials->Save());
    // Items are written in the order they were added, each with value 1 when shown and 0 when not.
    EXPECT_EQ(ReadText(DataPath("tutorials.dat")),
              "<tutorials><item id=\"3\" value=\"1\"/><item id=\"8\" value=\"0\"/></tutorials>");
    tutorials->Find(3)->shown = false;
    tutorials->Find(8)->shown = true;
    // The in-memory flags were flipped, so these checks prove Load restored them from the file.
    tutorials->Load();
    EXPECT_TRUE(tutorials->Find(3)->shown);
    EXPECT_FALSE(tutorials->Find(8)->shown);
}

TEST_F(TutorialsTest, DamagedOrForeignFilesClearEveryShownFlag) {
    const std::string good = "<tutorials><item id=\"3\" value=\"1\"/><item id=\"8\" value=\"1\"/></tutorials>";
    std::string many = "<tutorials>";
    // The loop runs kMaxItems + 1 times, one item more than the limit.
    for (uint32_t i = 0; i <= Orvel::Tutorials::kMaxItems; ++i) many += "<item id=\"3\" value=\"1\"/>";
    many += "</tutorials>";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 5)},
        {"garbage", std::string("\xFF\xFE\x01<<<>>>", 9)},
        {"another root", "<settings><item id=\"3\" value=\"1\"/></settings>"},
        {"NUL inside", std::string("<tutorials>\0", 12) + good.substr(11)},
        {"oversized", "<tutorials>" + std::string(Orvel::Tutorials::kMaxFileSize, ' ') + "</tutorials>"},
        {"too many items", many},
    };
    tutorials->Add(Item(3, 1));
    tutorials->Add(Item(8, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tutorials->Find(3)->shown = true;
        tutorials->Find(8)->shown = true;
        // Every damaged input must fail and clear both flags, even those a valid part of the bytes
        // would have set.
        EXPECT_FALSE(tutorials->LoadFromBytes(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(tutorials->Find(3)->shown);
        EXPECT_FALSE(tutorials->Find(8)->shown);
    }
    // A file from the disk goes the same way, also when it is too large to read.
    WriteText(DataPath("tutorials.dat"), cases[5].bytes);
    tutorials->Find(3)->shown = true;
    tutorials->Load();
    EXPECT_FALSE(tutorials->Find(3)->shown);
    // A failed load does not block later ones: valid bytes set the flag again.
    EXPECT_TRUE(tutorials->LoadFromBytes(good.data(), good.size()));
    EXPECT_TRUE(tutorials->Find(3)->shown);
}

TEST_F(TutorialsTest, AWindowFadesInWaitsForReleaseThenForAClickAndFadesOut) {
    AddScreen(1);
    Frame();
    Orvel::Tutorial_Item* item = tutorials->Add(Item(1, 1));
    tutorials->Queue(item, nullptr);
    tutorials->Queue(item, nullptr);
    // Queuing the same item twice leaves one entry.
    EXPECT_EQ(tutorials->QueueCount(), 1u) << "queued once";

    EXPECT_TRUE(Step(0.1f, true));
    ASSERT_TRUE(tutorials->IsShowing());
    EXPECT_EQ(tutorials->CurrentItem(), item);
    EXPECT_TRUE(item->shown);
    // Fading in at 2.5 per second: 0.1 s gives 0.25, and the three further steps below reach 1.0
    // and PhaseShown.
    EXPECT_NEAR(tutorials->FadeValue(), 0.25f, 1e-5);
    EXPECT_FLOAT_EQ(tutorials->Window()->Fade(), tutorials->FadeValue());
    EXPECT_STREQ(tutorials->Window()->GetVariable("tut_text").CStr(), "Title\n\nText");
    for (int i = 0; i < 3; ++i) Step(0.1f, true);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseShown);
    EXPECT_FLOAT_EQ(tutorials->FadeValue(), 1.0f);
    // A click while the opening press is still held does nothing.
    Step(0.1f, true, true);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseShown);
    // Releasing the held press moves the window to PhaseDismissing, where it waits for a click.
    Step(0.1f);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseDismissing);
    Step(0.1f);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseDismissing);
    Step(0.1f, false, true);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseFadeOut);
    // The click's own 0.1 s step already fades out by 0.25, from 1.0 to 0.75.
    EXPECT_NEAR(tutorials->FadeValue(), 0.75f, 1e-5);
    // 0.2 s brings the fade from 0.75 to 0.25, so the window is still open; the next 0.2 s takes
    // it below zero and closes it.
    EXPECT_TRUE(Step(0.2f));
    EXPECT_FALSE(Step(0.2f)) << "faded out: the window is gone";
    EXPECT_FALSE(tutorials->IsShowing());
    EXPECT_EQ(tutorials->CurrentItem(), nullptr);
    tutorials->Queue(item, nullptr);
    EXPECT_EQ(tutorials->QueueCount(), 0u) << "a shown item is not queued again";
}

TEST_F(TutorialsTest, ANonRepeatableTutorialDismissedAtOnceStaysShownAfterARestart) {
    AddScreen(1);
    Frame();
    tutorials->Queue(tutorials->Add(Item(5, 1)), nullptr);
    Step(0.01f);
    ASSERT_TRUE(tutorials->IsShowing());
    // Dismiss skips the waiting phases and goes straight to fade-out; one second is enough to
    // finish it.
    tutorials->Dismiss();
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseFadeOut);
    Step(1.0f);
    EXPECT_FALSE(tutorials->IsShowing());
    ASSERT_TRUE(tutorials->Save());

    // A new run registers the same item and reads the file.
    Orvel::GameManager::Destroy();
    Orvel::Tutorials::Destroy();
    manager = Orvel::GameManager::Create(&clock);
    tutorials = &Orvel::Tutorials::Instance();
    Orvel::Tutorial_Item* again = tutorials->Add(Item(5, 1));
    tutorials->Load();
    EXPECT_TRUE(again->shown);
    tutorials->Queue(again, nullptr);
    EXPECT_EQ(tutorials->QueueCount(), 0u);
}

TEST_F(TutorialsTest, ARepeatableTutorialIsNeverMarkedAndOnlyASwitchClosesIt) {
    AddScreen(1);
    AddScreen(2);
    Frame();
    Orvel::Tutorial_Item* item = tutorials->Add(Item(6, 1, true));
    tutorials->Queue(item, nullptr);
    // One second fades the window fully in; a repeatable item still keeps shown false.
    Step(1.0f);
    EXPECT_FALSE(item->shown);
    // With nothing held the window reaches PhaseDismissing, and the click after it leaves it
    // there.
    Step(0.1f);
    Step(0.1f, false, true);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseDismissing) << "clicks do not close it";
    manager->SwitchState(2);
    Step(0.1f);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseFadeOut);
}

TEST_F(TutorialsTest, OnlyTheScreenAnItemBelongsToOpensIt) {
    Probe* one = AddScreen(1);
    Frame();
    struct Case {
        const char* what;
        int state;
        bool allowSub;
        bool withSub;
        Orvel::Layout* owner;
        bool opens;
        uint32_t left;  // still queued afterwards
    };
    // Any layout other than the screen's own; an item queued with it as owner is dropped instead
    // of opening.
    Orvel::Layout other;
    const Case cases[] = {
        {"its screen", 1, false, false, nullptr, true, 0},
        {"another screen", 2, false, false, nullptr, false, 0},
        {"queued by another layout", 1, false, false, &other, false, 0},
        {"its screen under a message box", 1, false, true, nullptr, false, 1},
        {"its screen under a message box, allowed", 1, true, true, nullptr, true, 0},
        {"the message box itself", 30, false, true, nullptr, true, 0},
    };
    // Ids start at 100 and grow with each case, because Add refuses an id that is already
    // registered.
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message box is registered and entered once, on the first case that needs it, and
        // stays open for the later cases.
        if (c.withSub && !one->SubStates().Current()) {
            one->SubStates().Register(new Probe(30, &log));
            one->SubStates().RequestSwitch(30);
            Frame();
            ASSERT_NE(one->SubStates().Current(), nullptr);
        }
        Orvel::Tutorial_Item* item = tutorials->Add(Item(id++, c.state));
        // An item held back by an open sub state stays queued, shown by left = 1; an item on
        // another screen or owner is dropped, left = 0.
        item->allowWithSubState = c.allowSub;
        tutorials->Queue(item, c.owner);
        EXPECT_EQ(Step(0.1f), c.opens);
        EXPECT_EQ(tutorials->IsShowing(), c.opens);
        EXPECT_EQ(tutorials->QueueCount(), c.left);
        // Reset closes the window and empties the queue so the next case starts clear.
        tutorials->Reset();
    }
}

TEST_F(TutorialsTest, TheFirstFrameLoadsAndEveryFrameUpdates) {
    Orvel::Tutorial_Item* seen = tutorials->Add(Item(1, 1));
    Orvel::Tutorial_Item* fresh = tutorials->Add(Item(2, 1));
    // Set before the first frame so that the frame's load must clear it: the file says 0 for item
    // 2.
    fresh->shown = true;
    WriteText(DataPath("tutorials.dat"),
              "<tutorials><item id=\"1\" value=\"1\"/><item id=\"2\" value=\"0\"/></tutorials>");
    AddScreen(1);
    Frame();
    EXPECT_TRUE(seen->shown);
    EXPECT_FALSE(fresh->shown);
    tutorials->Queue(fresh, nullptr);
    Frame();
    EXPECT_TRUE(tutorials->IsShowing()) << "the manager's frame opened it";
    const float before = tutorials->FadeValue();
    Frame();
    // The next frame moves the fade on, so the manager updates the window every frame.
    EXPECT_GT(tutorials->FadeValue(), before);
}

TEST_F(TutorialsTest, ASwitchOfScreensDismissesTheWindowAndEmptiesTheQueue) {
    AddScreen(1);
    AddScreen(2);
    Frame();
    tutorials->Queue(tutorials->Add(Item(1, 1)), nullptr);
    Orvel::Tutorial_Item* waiting = tutorials->Add(Item(2, 1));
    Frame();
    // 40 frames of 16 ms are 0.64 s, more than the 0.4 s the fade-in needs at 2.5 per second.
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_TRUE(tutorials->IsShowing());
    tutorials->Queue(waiting, nullptr);
    ASSERT_EQ(tutorials->QueueCount(), 1u);
    manager->SwitchState(2);
    Frame();
    EXPECT_EQ(manager->Current()->Id(), 2u);
    // The switch empties the queue and starts fading the open window; the waiting item is never
    // shown.
    EXPECT_EQ(tutorials->QueueCount(), 0u);
    EXPECT_EQ(tutorials->CurrentPhase(), Orvel::Tutorials::PhaseFadeOut);
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_FALSE(tutorials->IsShowing());
    EXPECT_FALSE(waiting->shown);
}

TEST_F(TutorialsTest, TheScreenDrawsTheWindowAfterItsLayoutsAndGetsNoInputMeanwhile) {
    std::vector<std::string> draws, updates;
    g_draws = &draws;
    g_updates = &updates;
    // Every Layout::Create now returns a RecordingLayout, so both the screen's layout and the
    // tutorial window record their draws and updates.
    Orvel::Layout::SetFactory([]() -> std::unique_ptr<Orvel::Layout> { return std::make_unique<RecordingLayout>(); });
    AddScreen(1);
    Frame();
    ASSERT_FALSE(updates.empty());
    // Before any window is open, the screen's layout gets input.
    EXPECT_EQ(updates.back(), "screen.xml input");
    tutorials->Queue(tutorials->Add(Item(1, 1)), nullptr);
    draws.clear();
    updates.clear();
    Frame();
    ASSERT_TRUE(tutorials->IsShowing());
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[draws.size() - 2], "screen.xml");
    EXPECT_EQ(draws.back(), "layout_tutorial_item.xml");
    // The window is updated by the manager's frame before the screen, which
    // then gets no input.
    const std::vector<std::string> expected = {"layout_tutorial_item.xml input", "screen.xml no input"};
    // While a window is open it is updated first with the input, and the screen's layout then gets
    // none.
    EXPECT_EQ(updates, expected);
}

TEST_F(TutorialsTest, SaveAndQuitWritesTutorialsAndLeaderboards) {
    // Set after the first frame, which loads both (there are no files yet).
    AddScreen(1);
    Frame();
    tutorials->Add(Item(4, 1))->shown = true;
    manager->GetLeaderboards().AddTable(1, "classic");
    manager->GetLeaderboards().AddScore(1, 77, 1, "Ann");
    // Both files are written when quitting, not only at load time.
    manager->SaveAndQuit(false);
    EXPECT_EQ(ReadText(DataPath("tutorials.dat")), "<tutorials><item id=\"4\" value=\"1\"/></tutorials>");
    Orvel::Settings scratch;
    // A separate Leaderboards with its own scratch settings reads the file back, so the check does
    // not rely on the manager's copy in memory.
    Orvel::Leaderboards back(scratch);
    ASSERT_TRUE(back.Load());
    ASSERT_NE(back.FindTable(1), nullptr);
    EXPECT_EQ(back.FindTable(1)->entries[0]->score, 77u);
}

TEST_F(TutorialsTest, TheWindowPointsAtItsTarget) {
    AddScreen(1);
    Frame();
    // The locator fills the box only for start_button: x from 100 to 200 and y from 400 to 440;
    // any other target reports false.
    Orvel::Tutorials::SetTargetLocator([](Orvel::Layout*, Orvel::NameId target, float box[4]) {
        if (target != Orvel::HashName("start_button")) return false;
        box[0] = 100.0f, box[1] = 400.0f, box[2] = 200.0f, box[3] = 440.0f;
        return true;
    });
    // Repeatable, so the same item can be queued a second time after Reset.
    Orvel::Tutorial_Item* item = tutorials->Add(Item(1, 1, true));
    item->targetId = Orvel::HashName("start_button");
    tutorials->Queue(item, nullptr);
    Step(0.0f);
    ASSERT_TRUE(tutorials->IsShowing());
    Orvel::Layout* w = tutorials->Window();
    EXPECT_EQ(w->GetVariable("tut_arrow_visible").ToInt(), 1);
    // The arrow's x is the box's middle: (100 + 200) / 2 = 150.
    EXPECT_FLOAT_EQ(w->GetVariable("tut_arrow_x").ToFloat(), 150.0f);
    EXPECT_FLOAT_EQ(w->GetVariable("tut_arrow_y").ToFloat(), 400.0f) << "no room below: above, pointing down";
    EXPECT_FLOAT_EQ(w->GetVariable("tut_arrow_angle").ToFloat(), 180.0f);
    const float y = w->GetVariable("tut_y").ToFloat();
    // The window's bottom, plus the gap, meets the box's top at 400, so the window sits above its
    // target.
    EXPECT_FLOAT_EQ(y + Orvel::Tutorials::kWindowHeight + Orvel::Tutorials::kArrowGap, 400.0f);
    EXPECT_GE(w->GetVariable("tut_x").ToFloat(), 0.0f);

    // Reset closes the first window so the item can open again with a target the locator does not
    // know.
    tutorials->Reset();
    item->targetId = Orvel::HashName("nothing");
    tutorials->Queue(item, nullptr);
    Step(0.0f);
    EXPECT_EQ(tutorials->Window()->GetVariable("tut_arrow_visible").ToInt(), 0);
    // The locator is static, so it is cleared to keep it away from other tests.
    Orvel::Tutorials::SetTargetLocator(nullptr);
}
