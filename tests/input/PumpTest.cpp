// The host's input step: the frame's navigation code from the devices, and
// every held key, stick direction and button fed to the action layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeDevices.h"
#include "engine/core/Settings.h"
#include "engine/input/DirectInput.h"
#include "engine/input/Input.h"
#include "engine/input/InputPump.h"
#include "engine/input/KeyTable.h"

using namespace Orvel;

namespace {

class Pump : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(devices.Attach(&fake)); }
    // One host frame; answers the raw code.
    NavCode Frame(bool wheel = false, int delta = 0, float dt = 0.01f) {
        input.Update(dt);
        const NavCode code = pump.PollAndNavigate(wheel, delta);
        input.SetNavigationCode(code);
        pump.FeedEvents();
        return code;
    }
    void End() { input.FrameConsumed(); }
    // Plays `frames` frames of dt seconds; the frames (from 0) that gave `code`.
    std::vector<int> FramesGiving(NavCode code, int frames, float dt) {
        std::vector<int> given;
        for (int f = 0; f < frames; ++f) {
            Frame(false, 0, dt);
            if (input.NavigationCode() == code) given.push_back(f);
            End();
        }
        return given;
    }

    FakeDevices fake;
    DirectInput devices;
    Settings settings;
    Input input{settings};
    InputPump pump{devices, input};
};

}  // namespace

TEST_F(Pump, NavigationCodeFromKeysAndWheel) {
    struct Case {
        std::vector<uint8_t> keys;
        bool wheel;
        int delta;
        NavCode code;
    };
    const Case cases[] = {
        {{}, false, 0, NavCode::None},
        {{Dik::Escape}, false, 0, NavCode::Back},
        {{Dik::Pause}, false, 0, NavCode::Pause},
        {{Dik::Escape, Dik::Pause, Dik::Up}, false, 0, NavCode::Back},
        {{Dik::Pause, Dik::Up}, false, 0, NavCode::Pause},
        {{Dik::Up}, false, 0, NavCode::Up},
        {{Dik::Down}, false, 0, NavCode::Down},
        {{Dik::Left}, false, 0, NavCode::Left},
        {{Dik::Right}, false, 0, NavCode::Right},
        {{Dik::Return}, false, 0, NavCode::Confirm},
        {{Dik::Space}, false, 0, NavCode::Confirm},
        {{Dik::NumEnter}, false, 0, NavCode::Confirm},
        {{}, true, 1, NavCode::Up},
        {{}, true, 3, NavCode::Up},
        {{}, true, -1, NavCode::Down},
        {{}, true, 0, NavCode::Down},
        {{Dik::Backspace}, true, 1, NavCode::Up},  // back and escape keep the code
        {{Dik::Left}, true, 1, NavCode::Left},     // a held direction replaces the wheel
        {{Dik::LeftCtrl}, false, 0, NavCode::None},
        // P pauses as well while no action is bound to it (below).
        {{Dik::P}, false, 0, NavCode::Pause},
        {{Dik::Escape, Dik::P}, false, 0, NavCode::Back},
    };
    for (const Case& c : cases) {
        fake.ReleaseAll();
        for (uint8_t k : c.keys) fake.Press(k);
        EXPECT_EQ(Frame(c.wheel, c.delta), c.code) << static_cast<int>(c.code) << " keys " << c.keys.size();
        End();
    }
}

TEST_F(Pump, PIsAKeyOfItsOwnOnceAProfilePlaysWithIt) {
    fake.Press(Dik::P);
    EXPECT_EQ(Frame(), NavCode::Pause);
    End();
    InputTrigger* t = input.AddTrigger(new InputTrigger(1, "", "", 0));
    t->binding.source = InputSourceKey;
    t->binding.code = Dik::P;
    EXPECT_EQ(Frame(), NavCode::None);
    EXPECT_TRUE(input.IsPressed(1)) << "the player's action, not a pause";
    End();
}

TEST_F(Pump, AHeldDirectionRepeatsAfterADelay) {
    // Frames of 1/16 s: the press, nothing until 0.4 s, then every 0.125 s.
    fake.Press(Dik::Down);
    // Held f / 16 s in frame f: the first at once, then 0.4375 s (f 7) and
    // every second frame from there.
    EXPECT_EQ(FramesGiving(NavCode::Down, 20, 0.0625f), (std::vector<int>{0, 7, 9, 11, 13, 15, 17, 19}));
    // Let go and pressed again: at once.
    fake.ReleaseAll();
    Frame();
    End();
    fake.Press(Dik::Down);
    Frame();
    EXPECT_EQ(input.NavigationCode(), NavCode::Down);
    End();
    // Slow frames count a sixteenth of a second each at most: a tap seen in
    // three frames of half a second is one press.
    fake.ReleaseAll();
    Frame();
    End();
    fake.Press(Dik::Up);
    EXPECT_EQ(FramesGiving(NavCode::Up, 3, 0.5f).size(), 1u);
    // Escape held does not repeat.
    fake.ReleaseAll();
    fake.Press(Dik::Escape);
    EXPECT_EQ(FramesGiving(NavCode::Back, 20, 0.0625f).size(), 1u);
}

TEST_F(Pump, HoldingEscapeGivesBackOnce) {
    fake.Press(Dik::Escape);
    std::vector<NavCode> seen;
    for (int i = 0; i < 3; ++i) {
        Frame();
        seen.push_back(input.NavigationCode());
        End();
    }
    EXPECT_EQ(seen, (std::vector<NavCode>{NavCode::Back, NavCode::None, NavCode::None}));
}

TEST_F(Pump, ControllerDirectionsAndButtonsDriveActions) {
    fake.Plug(21, 0x05);
    devices.PollAll();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    const uint32_t id = static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, 0))->DeviceId();
    char text[3][64];
    std::snprintf(text[0], sizeof(text[0]), "2-1-%u-0-", id);  // stick down
    std::snprintf(text[1], sizeof(text[1]), "4-1-%u-0-", id);  // left
    std::snprintf(text[2], sizeof(text[2]), "8-2-%u-0-", id);  // button 3 (from 0)
    for (int i = 0; i < 3; ++i) {
        InputTrigger* t = input.AddTrigger(new InputTrigger(i, "", "", 0));
        ASSERT_TRUE(t->binding.Parse(text[i])) << text[i];
    }
    JoystickState& pad = *fake.PadState(21);
    pad.buttons[3] = 0x80;
    EXPECT_EQ(Frame(), NavCode::None) << "odd buttons mean back, which gives no code";
    End();
    input.Update(0.01f);
    pump.PollAndNavigate(false, 0);
    EXPECT_EQ(pump.FeedEvents(), 1u) << "the button; the stick is centred";
    End();
    pad.axes[1] = 60000;
    pad.buttons[3] = 0;
    pad.buttons[2] = 0x80;
    EXPECT_EQ(Frame(), NavCode::Confirm) << "a button before the stick";
    EXPECT_TRUE(input.IsPressed(0));
    EXPECT_FALSE(input.IsPressed(1));
    EXPECT_FALSE(input.IsPressed(2));
    End();
    pad.axes[1] = 32767;
    pad.buttons[2] = 0;
    pad.hats[0] = 22500;  // down-left on the hat
    pad.buttons[3] = 0x80;
    Frame();
    EXPECT_TRUE(input.IsPressed(0));
    EXPECT_TRUE(input.IsPressed(1));
    EXPECT_TRUE(input.IsPressed(2));
    End();
    // Unplugged in the middle of play: everything it held is released.
    fake.pads[0].readable = false;
    Frame();
    EXPECT_FALSE(input.IsPressed(0));
    EXPECT_FALSE(input.IsPressed(1));
    EXPECT_FALSE(input.IsPressed(2));
    End();
    EXPECT_EQ(input.TriggerAt(0)->heldFrames, 0u);
}

TEST_F(Pump, LearnedBindingsCarryTheirNames) {
    fake.Plug(8, 0x01);
    fake.Plug(9, 0x02);
    input.AddTrigger(new InputTrigger(0, "", "", 0));
    struct Case {
        int pad;  // -1: a key
        uint32_t key;
        uint32_t hat;
        int button;
        const char* name;
        uint32_t source;
    };
    const Case cases[] = {
        {-1, Dik::LeftCtrl, 65535, -1, "Left Ctrl", 0},
        {-1, 84, 65535, -1, "Key 54", 0},
        {0, 0, 0, -1, "Joy 1 Up", 1},
        {1, 0, 27000, -1, "Joy 2 Left", 1},
        {1, 0, 65535, 0, "Joy 2 Btn. 1", 2},
        {0, 0, 65535, 31, "Joy 1 Btn. 32", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ReleaseAll();
        input.StartLearning(0);
        Frame();
        End();
        if (c.pad < 0) {
            fake.Press(c.key);
        } else {
            JoystickState& s = fake.pads[static_cast<size_t>(c.pad)].state;
            s.hats[0] = c.hat;
            if (c.button >= 0) s.buttons[c.button] = 0x80;
        }
        Frame();
        End();
        const InputBinding& b = input.TriggerAt(0)->binding;
        EXPECT_STREQ(b.name, c.name);
        EXPECT_EQ(b.source, c.source);
        // It works at once, and only for that input.
        Frame();
        EXPECT_TRUE(input.IsPressed(0));
        End();
    }
    // Not learning: events carry no names (nothing to format each frame).
    fake.ReleaseAll();
    fake.Press(Dik::A);
    InputTrigger* probe = input.AddTrigger(new InputTrigger(1, "", "", 0));
    probe->binding.SetKey(Dik::A);
    Frame();
    EXPECT_TRUE(input.IsPressed(1));
    End();
}
