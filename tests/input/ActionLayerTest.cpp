// The action layer: triggers fed by bindings, repeats, learning, the
// navigation code's edges, pointers and the bindings in the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/input/KeyTable.h"
#include "support/TestFiles.h"

using namespace Orvel;

namespace {

// Frame feeds its keys with the name "shown", and learning copies that name into the trigger it
// binds.
InputBinding Key(uint32_t code, const char* name = "") {
    InputBinding b;
    b.SetKey(code);
    b.SetName(name);
    return b;
}

// The settings member must stay declared before input, because input is built from it in
// declaration order. Every trigger key the tests use is stored in, and removed from, this same
// settings object.
class ActionLayer : public ::testing::Test {
protected:
    // AddTrigger returns the trigger that input keeps, which is an earlier one when the id is
    // already in use. With an empty key, no settings entry is made. noRepeat is set before adding
    // so the first frame already honours it.
    InputTrigger* Add(int id, const char* key = "", bool noRepeat = false) {
        auto* t = new InputTrigger(id, key, "action", 0);
        t->noRepeat = noRepeat;
        return input.AddTrigger(t);
    }
    // One frame in which these keys are held.
    void Frame(std::initializer_list<uint32_t> held, NavCode code = NavCode::None) {
        // The frame is opened with a 10 ms step first, and the navigation code and held keys are
        // then reported into it. Tests read the results before calling EndFrame.
        input.Update(0.01f);
        input.SetNavigationCode(code);
        for (uint32_t k : held) input.Feed(Key(k, "shown"));
    }
    // FrameConsumed closes the frame; the next frame's reports are compared against this one's to
    // find new presses.
    void EndFrame() { input.FrameConsumed(); }

    Settings settings;
    Input input{settings};
};

}  // namespace

// Ids 0 to 6 receive the default keys in this order, so id 6 shares Up with id 0. Only the code is
// filled in, with source 0.
TEST_F(ActionLayer, DefaultKeysGiveEachDirectionItsOwnArrow) {
    const uint32_t expected[] = {Dik::Up, Dik::Down, Dik::Left, Dik::Right, Dik::LeftCtrl, Dik::LeftShift, Dik::Up};
    for (int id = 0; id < 7; ++id) {
        InputTrigger* t = Add(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->binding.code, expected[id]) << id;
        EXPECT_EQ(t->binding.source, 0u);
        EXPECT_STREQ(t->binding.name, "") << "only the code is set";
    }
    // A trigger that comes with a binding keeps it.
    auto* own = new InputTrigger(40, "", "own", 0);
    // A binding set before AddTrigger is kept instead of being replaced by the default for its id.
    own->binding.SetKey(Dik::Q);
    EXPECT_EQ(input.AddTrigger(own)->binding.code, Dik::Q);
}

TEST_F(ActionLayer, ASecondTriggerWithAnIdInUseIsDiscarded) {
    InputTrigger* first = Add(3, "first_key");
    auto* second = new InputTrigger(3, "second_key", "other", 9);
    // The second trigger never takes effect, its key never enters the settings, and the test does
    // not use it again.
    EXPECT_EQ(input.AddTrigger(second), first);
    EXPECT_EQ(input.TriggerCount(), 1u);
    EXPECT_TRUE(settings.Exists("first_key"));
    EXPECT_FALSE(settings.Exists("second_key"));
    EXPECT_EQ(input.FindTrigger(3), first);
    EXPECT_EQ(input.FindTrigger(4), nullptr);
    // Removing the kept trigger also removes its settings entry.
    input.RemoveTrigger(first);
    EXPECT_EQ(input.TriggerCount(), 0u);
    EXPECT_FALSE(settings.Exists("first_key"));
}

TEST_F(ActionLayer, HeldKeysAndNoRepeat) {
    InputTrigger* walk = Add(0);            // Up arrow
    InputTrigger* bomb = Add(4, "", true);  // Left Ctrl, first frame only
    struct Step {
        std::initializer_list<uint32_t> held;
        bool walkPressed, bombPressed, bombHeld;
        uint32_t bombFrames;
    };
    // Walk has no noRepeat and counts as pressed in every frame Up is held. Bomb is pressed only
    // in the first frame of a hold: heldFrames runs 1, 2, 3, the empty frame ends the hold, and
    // the next press starts again at 1.
    const Step steps[] = {
        {{Dik::Up, Dik::LeftCtrl}, true, true, true, 1}, {{Dik::Up, Dik::LeftCtrl}, true, false, true, 2},
        {{Dik::LeftCtrl}, false, false, true, 3},        {{}, false, false, false, 0},
        {{Dik::LeftCtrl}, false, true, true, 1},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        Frame(s.held);
        EXPECT_EQ(input.IsPressed(0), s.walkPressed);
        EXPECT_EQ(input.IsPressed(4), s.bombPressed);
        EXPECT_EQ(bomb->IsHeld(), s.bombHeld);
        if (s.bombHeld) {
            EXPECT_EQ(bomb->heldFrames, s.bombFrames);
        }
        EXPECT_EQ(walk->IsPressed(), s.walkPressed);
        EXPECT_EQ(bomb->noRepeat, true);
        EndFrame();
    }
}

// A key fed twice in one frame still gives heldFrames 1, not 2.
TEST_F(ActionLayer, AKeyReportedTwiceInOneFrameCountsOnce) {
    InputTrigger* bomb = Add(4, "", true);
    Frame({Dik::LeftCtrl, Dik::LeftCtrl});
    EXPECT_TRUE(bomb->IsPressed());
    EXPECT_EQ(bomb->heldFrames, 1u);
}

TEST_F(ActionLayer, ReleasedKeysDoNotLingerIntoTheNextFrame) {
    InputTrigger* t = Add(0);
    Frame({Dik::Up});
    EndFrame();
    // Not fed this frame: whatever the flags still say, it is not pressed.
    Frame({});
    EXPECT_FALSE(input.IsPressed(0));
    EXPECT_FALSE(t->IsHeld());
    EndFrame();
    EXPECT_FALSE(t->held);
    EXPECT_EQ(t->heldFrames, 0u);
}

TEST_F(ActionLayer, NavigationCodeCountsInTheFirstFrameOnly) {
    // The two tables give the trace. A code repeated in consecutive frames counts only in the
    // first (Back, then None twice). A None frame, a different code or a change from Up to Down
    // counts at once. After each EndFrame, the code reads None.
    const NavCode raw[] = {NavCode::Back, NavCode::Back, NavCode::Back, NavCode::None,
                           NavCode::Back, NavCode::Up,   NavCode::Up,   NavCode::Down};
    const NavCode seen[] = {NavCode::Back, NavCode::None, NavCode::None, NavCode::None,
                            NavCode::Back, NavCode::Up,   NavCode::None, NavCode::Down};
    for (size_t i = 0; i < sizeof(raw) / sizeof(raw[0]); ++i) {
        input.SetNavigationCode(raw[i]);
        EXPECT_EQ(input.NavigationCode(), seen[i]) << i;
        EndFrame();
        EXPECT_EQ(input.NavigationCode(), NavCode::None) << "consumed";
    }
}

TEST_F(ActionLayer, LearningWaitsUntilEverythingIsReleased) {
    InputTrigger* up = Add(0);
    Add(1);
    // Space is still held from the menu when learning starts.
    Frame({Dik::Space}, NavCode::Confirm);
    input.StartLearning(0);
    EXPECT_TRUE(up->binding.IsEmpty());
    EndFrame();
    EXPECT_FALSE(input.LearnArmed());
    Frame({Dik::Space, Dik::Down}, NavCode::Confirm);
    EXPECT_TRUE(input.IsLearning()) << "the held key is not taken";
    EXPECT_FALSE(input.IsPressed(1)) << "no action fires while learning";
    EXPECT_EQ(input.NavigationCode(), NavCode::None) << "no navigation while learning";
    EndFrame();
    // This empty frame arms learning. The next key fed, W, is bound together with its shown name.
    Frame({});
    EndFrame();
    EXPECT_TRUE(input.LearnArmed());
    Frame({Dik::W});
    EXPECT_FALSE(input.IsLearning());
    EXPECT_EQ(up->binding.code, Dik::W);
    EXPECT_STREQ(up->binding.name, "shown");
    EndFrame();
    EXPECT_EQ(up->binding.code, Dik::W) << "a key other than Escape stays";
    // The next frame the new key works.
    Frame({Dik::W});
    EXPECT_TRUE(input.IsPressed(0));
}

// Escape ends learning and leaves the binding empty. Because Escape is still held in the next
// frame, its Back code is treated as held and does not reach the screen.
TEST_F(ActionLayer, EscapeLeavesTheActionUnbound) {
    InputTrigger* up = Add(0);
    input.StartLearning(0);
    Frame({});
    EndFrame();
    Frame({Dik::Escape}, NavCode::Back);
    EXPECT_FALSE(input.IsLearning());
    EndFrame();
    EXPECT_TRUE(up->binding.IsEmpty());
    // Escape still held: no Back reaches the screen.
    Frame({Dik::Escape}, NavCode::Back);
    EXPECT_EQ(input.NavigationCode(), NavCode::None);
    EndFrame();
    EXPECT_TRUE(up->binding.IsEmpty());
}

TEST_F(ActionLayer, StopLearningKeepsNothing) {
    InputTrigger* up = Add(0);
    input.StartLearning(0);
    // While one trigger is being learned, a StartLearning call for another is ignored.
    // StopLearning keeps the cleared binding, and an unknown id starts nothing.
    input.StartLearning(1) /* ignored: one at a time */;
    EXPECT_EQ(input.LearningTrigger(), up);
    input.StopLearning();
    EXPECT_FALSE(input.IsLearning());
    EXPECT_TRUE(up->binding.IsEmpty());
    input.StartLearning(99);  // no such trigger
    EXPECT_FALSE(input.IsLearning());
}

// After the learned trigger is removed, later keys, here A, bind nothing and no trigger comes
// back.
TEST_F(ActionLayer, RemovingTheTriggerBeingLearnedStopsLearning) {
    InputTrigger* up = Add(0);
    input.StartLearning(0);
    input.RemoveTrigger(up);
    EXPECT_FALSE(input.IsLearning());
    Frame({});
    EndFrame();
    Frame({Dik::A});
    EndFrame();
    EXPECT_EQ(input.TriggerCount(), 0u);
}

// A screen that came in the middle of a frame sees none of its presses: no
// code, pointer press, wheel step, newly pressed action or fresh loose key,
// while what is held stays held and is no new press in the next frame.
TEST_F(ActionLayer, DroppedPressesStayHeldButNeverCountAsPressed) {
    InputTrigger* walk = Add(0);            // Up arrow
    InputTrigger* bomb = Add(4, "", true);  // Left Ctrl, first frame only
    // A viewport is needed for the pointer press to be mapped to a position.
    input.SetViewport(0.0f, 0.0f, 100.0f, 100.0f);
    Frame({Dik::Up, Dik::LeftCtrl}, NavCode::Confirm);
    PointerEvent press;
    press.kind = PointerPressed;
    input.AddPointerEvent(press);
    input.AddWheel(2);
    input.NoteLooseButton(Key(Dik::Q), 0, false);
    ASSERT_TRUE(bomb->IsPressed());
    ASSERT_TRUE(input.Pointer(0)->pressedInFrame);

    // DropFramePresses clears every edge of this frame but keeps what is held. In the next frame
    // the same keys are continuing holds, so bomb (noRepeat), Confirm and Q give no new press,
    // while walk still counts because it has no noRepeat. Only a release frame followed by a press
    // counts again.
    input.DropFramePresses();
    EXPECT_EQ(input.NavigationCode(), NavCode::None);
    EXPECT_FALSE(input.Pointer(0)->pressedInFrame);
    EXPECT_TRUE(input.Pointer(0)->active) << "the button is still down";
    EXPECT_EQ(input.Wheel(), 0);
    ASSERT_EQ(input.LooseButtonCount(), 1u);
    EXPECT_FALSE(input.LooseButtonAt(0)->fresh);
    EXPECT_FALSE(walk->IsPressed());
    EXPECT_FALSE(bomb->IsPressed());
    EXPECT_TRUE(walk->IsHeld());
    EXPECT_TRUE(bomb->IsHeld());
    EndFrame();

    // Held on into the next frame: the bomb key is not pressed there either,
    // the code stays a held one, the loose key is no fresh press.
    Frame({Dik::Up, Dik::LeftCtrl}, NavCode::Confirm);
    input.NoteLooseButton(Key(Dik::Q), 0, false);
    EXPECT_EQ(input.NavigationCode(), NavCode::None);
    EXPECT_FALSE(bomb->IsPressed());
    EXPECT_TRUE(bomb->IsHeld());
    EXPECT_TRUE(walk->IsPressed()) << "a direction counts while held";
    EXPECT_FALSE(input.LooseButtonAt(0)->fresh);
    EndFrame();
    // Let go and pressed again: a press.
    Frame({});
    EndFrame();
    Frame({Dik::LeftCtrl}, NavCode::Confirm);
    EXPECT_TRUE(bomb->IsPressed());
    EXPECT_EQ(input.NavigationCode(), NavCode::Confirm);
}

TEST_F(ActionLayer, PointersFollowTheirIdsAndEndOnRelease) {
    // Positions are divided by the viewport size: 100 of 200 gives 0.5, 50 of 100 gives 0.5, and
    // the drag to 150 gives 0.75. A relative move adds x times kRelativeScale to the stored
    // position instead.
    input.SetViewport(0.0f, 0.0f, 200.0f, 100.0f);
    PointerEvent press;
    press.kind = PointerPressed;
    press.x = 100.0f;
    press.y = 50.0f;
    press.pointerId = 1;
    input.AddPointerEvent(press);
    const PointerTracker* p0 = input.Pointer(0);
    ASSERT_NE(p0, nullptr);
    EXPECT_TRUE(p0->active);
    EXPECT_FLOAT_EQ(p0->x, 0.5f);
    EXPECT_FLOAT_EQ(p0->y, 0.5f);
    EXPECT_FALSE(input.IsIdle());

    PointerEvent other = press;
    other.pointerId = 2;
    other.x = 20.0f;
    input.AddPointerEvent(other);
    EXPECT_TRUE(input.Pointer(1)->active) << "another id takes the next free tracker";
    PointerEvent drag = press;
    drag.kind = PointerDragged;
    drag.x = 150.0f;
    input.AddPointerEvent(drag);
    EXPECT_FLOAT_EQ(p0->x, 0.75f);
    EXPECT_EQ(p0->eventCount, 2u);
    // previous[PointerPressed] holds the press before the latest one, so after a single press it
    // still has its initial kind.
    EXPECT_EQ(p0->previous[PointerPressed].kind, PointerReleased) << "one press so far";

    PointerEvent rel;
    rel.kind = PointerMovedRelative;
    rel.x = 100.0f;
    rel.pointerId = 1;
    input.AddPointerEvent(rel);
    EXPECT_FLOAT_EQ(p0->x, 0.75f + 100.0f * Input::kRelativeScale);
    EXPECT_FALSE(p0->active) << "any event below a press ends it";
    EXPECT_GT(p0->last[PointerMovedRelative].time, -1.0f);

    // Three busy trackers and a fourth pointer: all start over.
    PointerEvent third = press;
    third.pointerId = 3;
    input.AddPointerEvent(third);
    PointerEvent fourth = press;
    fourth.pointerId = 4;
    input.AddPointerEvent(fourth);
    PointerEvent fifth = press;
    fifth.pointerId = 5;
    input.AddPointerEvent(fifth);
    EXPECT_EQ(input.Pointer(0)->id, 5);
    EXPECT_FALSE(input.Pointer(1)->active);
    EXPECT_EQ(input.Pointer(0)->eventCount, 1u);
}

// Idle needs no events in the current frame and none in the one before. An event breaks idle at
// once and for one more frame, and a navigation code breaks it too. SetPointerCount clamps to
// kMaxPointers.
TEST_F(ActionLayer, IdleNeedsTwoQuietFrames) {
    EndFrame();
    EXPECT_TRUE(input.IsIdle());
    PointerEvent move;
    move.kind = PointerMoved;
    input.AddPointerEvent(move);
    EXPECT_FALSE(input.IsIdle());
    EndFrame();
    EXPECT_FALSE(input.IsIdle()) << "an event in the last frame";
    EndFrame();
    EXPECT_TRUE(input.IsIdle());
    input.SetNavigationCode(NavCode::Confirm);
    EXPECT_FALSE(input.IsIdle());
    EndFrame();
    input.SetPointerCount(1000);
    EXPECT_EQ(input.PointerCount(), Input::kMaxPointers);
}

TEST_F(ActionLayer, BindingsGoThroughTheSettingsFile) {
    InputTrigger* kept = Add(0, "test_up");
    InputTrigger* damaged = Add(1, "test_down");
    InputTrigger* unstored = Add(2, "test_left");
    InputTrigger* ownerKept = Add(3, "");
    // The part after the last dash becomes the binding's name, as the check on "Joy 1 Up" after
    // reloading shows.
    ASSERT_TRUE(kept->binding.Parse("1-1-77-0-Joy 1 Up"));
    input.SaveBindings();
    EXPECT_STREQ(settings.Get("test_up").CStr(), "1-1-77-0-Joy 1 Up");
    // A default binding that was never set is saved as its text as well. A trigger with no key
    // writes nothing.
    EXPECT_STREQ(settings.Get("test_down").CStr(), "208-0-0-0-");
    EXPECT_FALSE(settings.Exists(""));

    const fixtures::TempFolder folder("bindings");
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder / "input-bindings.dat";
    ASSERT_TRUE(settings.SaveTo(path.c_str()));
    Settings restarted;
    ASSERT_TRUE(restarted.LoadFrom(path.c_str()));
    // A text that does not parse leaves the action unbound, while an empty stored text keeps the
    // default for the id. The triggers must be added before LoadBindings, which reads each
    // trigger's key.
    restarted.Set("test_down", "nonsense");
    restarted.Set("test_left", "");
    Input again(restarted);
    InputTrigger* a = again.AddTrigger(new InputTrigger(0, "test_up", "", 0));
    InputTrigger* b = again.AddTrigger(new InputTrigger(1, "test_down", "", 0));
    InputTrigger* c = again.AddTrigger(new InputTrigger(2, "test_left", "", 0));
    again.LoadBindings();
    EXPECT_TRUE(a->binding == kept->binding);
    EXPECT_STREQ(a->binding.name, "Joy 1 Up");
    EXPECT_TRUE(b->binding.IsEmpty()) << "a damaged text leaves the action unbound";
    EXPECT_EQ(c->binding.code, Dik::Left) << "nothing stored keeps the default";
    (void)damaged;
    (void)unstored;
    (void)ownerKept;
}

namespace {

// The owner adds its own trigger and registers itself with the action layer, then counts the calls
// it gets. Release removes the trigger and clears both pointers, so a second release does nothing.
class RecordingOwner : public InputTriggerOwner {
public:
    explicit RecordingOwner(Input& in) : input(&in) {
        trigger = input->AddTrigger(new InputTrigger(70, "owned_key", "owned", 0));
        input->AddTriggerOwner(this);
    }
    void SaveOwnedTriggers() override { ++saves; }
    void ReleaseOwnedTriggers() override {
        ++releases;
        if (input && trigger) input->RemoveTrigger(trigger, true);
        trigger = nullptr;
        input = nullptr;
    }
    Input* input;
    InputTrigger* trigger;
    int saves = 0, releases = 0;
};

}  // namespace

TEST_F(ActionLayer, OwnersSaveFirstAndLetGoAtTheEnd) {
    RecordingOwner owner(input);
    // SaveBindings(false) only asks owners to save. SaveBindings(true) asks them to save, then to
    // release, which removes the owned trigger after its binding was written.
    input.SaveBindings(false);
    EXPECT_EQ(owner.saves, 1);
    EXPECT_EQ(owner.releases, 0);
    input.SaveBindings(true);
    EXPECT_EQ(owner.saves, 2);
    EXPECT_EQ(owner.releases, 1);
    EXPECT_EQ(input.TriggerCount(), 0u);
    // Its binding was written before it went, and stays stored.
    EXPECT_STREQ(settings.Get("owned_key").CStr(), "29-0-0-0-");  // id 70: Left Ctrl

    // An action layer that goes away first tells its owners.
    RecordingOwner* late;
    {
        Input shortLived(settings);
        // The owner is heap-allocated so it outlives shortLived. When the block ends, shortLived's
        // destructor calls ReleaseOwnedTriggers, which clears the owner's input pointer.
        late = new RecordingOwner(shortLived);
    }
    EXPECT_EQ(late->releases, 1);
    EXPECT_EQ(late->input, nullptr);
    delete late;
}
