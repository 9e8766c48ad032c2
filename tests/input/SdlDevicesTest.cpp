// The SDL device layer: the scancode table, and controllers made in software
// driving a profile through the whole chain (devices, host step, action
// layer, profile), plugged in and out while it runs.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Settings.h"
#include "engine/input/DirectInput.h"
#include "engine/input/Input.h"
#include "engine/input/InputPump.h"
#include "engine/input/KeyTable.h"
#include "game/profiles/Profiles.h"
#include "platform/SdlInputDevices.h"

using namespace Orvel;
using GAME::Profile;
using namespace GAME;
using platform::SdlInputDevices;
using platform::VirtualJoystick;

// Walks scancodes 0 to 511; a result of 0 means the scancode has no game key, so it is neither
// counted nor looked up in KeyName.
TEST(SdlScancodes, EveryTranslatedKeyHasANameAndTheGameKeysAreThere) {
    int translated = 0;
    for (int s = 0; s < 512; ++s) {
        const uint8_t code = SdlInputDevices::ScancodeFromSdl(s);
        if (!code) continue;
        ++translated;
        EXPECT_NE(KeyName(code), nullptr) << "SDL scancode " << s << " -> " << int(code);
    }
    // More than 120 translated scancodes means the table covers far more than the game keys
    // checked below.
    EXPECT_GT(translated, 120);
    // SDL scancodes are USB usage numbers: 82 up, 81 down, 80 left, 79 right,
    // 224 left ctrl, 225 left shift, 41 escape, 72 pause, 88 keypad enter, 4 'A'.
    struct Case {
        int sdl;
        uint8_t game;
    };
    // The pairs {0, 0} and {511, 0} pin both ends of the scanned range to no key at all.
    const Case cases[] = {{82, Dik::Up},
                          {81, Dik::Down},
                          {80, Dik::Left},
                          {79, Dik::Right},
                          {224, Dik::LeftCtrl},
                          {225, Dik::LeftShift},
                          {41, Dik::Escape},
                          {72, Dik::Pause},
                          {88, Dik::NumEnter},
                          {4, Dik::A},
                          {26, Dik::W},
                          {40, Dik::Return},
                          {0, 0},
                          {511, 0}};
    for (const Case& c : cases) EXPECT_EQ(SdlInputDevices::ScancodeFromSdl(c.sdl), c.game) << c.sdl;
}

namespace {

// Runs the real SDL device layer under DirectInput, with two profiles loaded, so a controller's
// state goes through the devices, the pump, the action layer and a profile's ReadInput.
class SdlChain : public ::testing::Test {
protected:
    void SetUp() override {
        sdl.reset(new SdlInputDevices);
        // GTEST_SKIP returns from SetUp; the test body is then not run.
        if (!sdl->JoysticksAvailable()) GTEST_SKIP() << "no joystick support in this SDL";
        ASSERT_TRUE(devices.Attach(sdl.get()));
        profiles.reset(new GAME::Profiles(input, settings));
        // Set before Load, so Load reads it.
        settings.Set("ctrl_count", "2");
        profiles->Load();
    }
    // Teardown runs in reverse: the profiles go first, devices detach while the SdlInputDevices
    // they were attached to still exists, and the virtual pads are destroyed before sdl.
    void TearDown() override {
        profiles.reset();
        devices.Detach();
        pads.clear();
        sdl.reset();
    }
    // The fixture owns each virtual pad; the pointer returned stays valid until TearDown clears
    // pads.
    VirtualJoystick* Plug(const char* name, int axes, int hats, int buttons) {
        pads.emplace_back(new VirtualJoystick(name, axes, hats, buttons));
        return pads.back().get();
    }
    // One host frame; the second profile's input.
    ProfileInput Frame() {
        // The host's order of steps: advance the clock, set the navigation code, feed the events,
        // then read.
        input.Update(0.02f);
        input.SetNavigationCode(pump.PollAndNavigate(false, 0));
        pump.FeedEvents();
        // Read before FrameConsumed: InputPrimary is set only in the first frame of a press
        // (below), so reading after the frame ends would lose it.
        const ProfileInput in = profiles->Get(1)->ReadInput();
        input.FrameConsumed();
        return in;
    }
    // Binds an action of the second profile by pressing on the controller.
    template <typename Press, typename Release>
    void Learn(int action, Press press, Release release) {
        // Three frames: one to start learning, one where the press is seen and bound, one to
        // release it; learning must have ended by the third.
        input.StartLearning(profiles->Get(1)->Trigger(action)->id);
        Frame();
        press();
        Frame();
        release();
        Frame();
        ASSERT_FALSE(input.IsLearning());
    }

    // Members are built in declaration order, so settings and devices exist before input and pump
    // are built from them.
    Settings settings;
    Input input{settings};
    DirectInput devices;
    InputPump pump{devices, input};
    std::unique_ptr<SdlInputDevices> sdl;
    std::vector<std::unique_ptr<VirtualJoystick>> pads;
    std::unique_ptr<GAME::Profiles> profiles;
};

}  // namespace

TEST_F(SdlChain, StickHatAndButtonsDriveAProfile) {
    VirtualJoystick* pad = Plug("Test Pad", 2, 1, 4);
    // Ok is false when SDL cannot make virtual controllers.
    ASSERT_TRUE(pad->Ok()) << "virtual controllers are not available";
    // The pad is found during this frame's poll, not when it is made.
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);

    // Axis 1 at -32768 is stick up and hat value 4 is down; below, hat value 2 is right and axis 0
    // is the X axis.
    Learn(
        GAME::ActionUp, [&] { pad->SetAxis(1, -32768); }, [&] { pad->SetAxis(1, 0); });
    Learn(
        GAME::ActionDown, [&] { pad->SetHat(0, 4); }, [&] { pad->SetHat(0, 0); });
    Learn(
        GAME::ActionLeft, [&] { pad->SetAxis(0, -32768); }, [&] { pad->SetAxis(0, 0); });
    Learn(
        GAME::ActionRight, [&] { pad->SetHat(0, 2); }, [&] { pad->SetHat(0, 0); });
    Learn(
        GAME::ActionPrimary, [&] { pad->SetButton(0, true); }, [&] { pad->SetButton(0, false); });
    Learn(
        GAME::ActionSecondary, [&] { pad->SetButton(3, true); }, [&] { pad->SetButton(3, false); });
    const Profile* p = profiles->Get(1);
    EXPECT_STREQ(p->Trigger(GAME::ActionUp)->binding.name, "Joy 1 Up");
    EXPECT_STREQ(p->Trigger(GAME::ActionDown)->binding.name, "Joy 1 Down");
    EXPECT_STREQ(p->Trigger(GAME::ActionRight)->binding.name, "Joy 1 Right");
    // Button 3, counted from 0, is named from 1: "Btn. 4".
    EXPECT_STREQ(p->Trigger(GAME::ActionSecondary)->binding.name, "Joy 1 Btn. 4");
    const uint32_t id = static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, 0))->DeviceId();
    // A learned binding records the id of the device that gave it.
    EXPECT_EQ(p->Trigger(GAME::ActionPrimary)->binding.deviceId, id);

    // The stick inside its dead zone does nothing; past it, it steers.
    pad->SetAxis(0, -20000);  // 12768 on the 0..65535 scale
    // -20000 + 32768 = 12768 is still inside the dead zone; one step further, 12767, steers left.
    EXPECT_EQ(Frame().bits, 0);
    pad->SetAxis(0, -20001);
    EXPECT_EQ(Frame().bits, InputLeft);
    pad->SetAxis(0, 0);
    // Up, down, left and right were learned as separate bindings, so the hat value 4 | 2 sets both
    // Down and Right.
    pad->SetHat(0, 4 | 2);  // down and right on the hat
    EXPECT_EQ(Frame().bits, InputDown | InputRight);
    pad->SetHat(0, 0);
    pad->SetButton(0, true);
    // The first frame of a press carries InputPrimary and InputPrimaryHeld; while the button stays
    // down only InputPrimaryHeld remains.
    EXPECT_EQ(Frame().bits, InputPrimary | InputPrimaryHeld);
    EXPECT_EQ(Frame().bits, InputPrimaryHeld);
    pad->SetButton(3, true);
    // The secondary action shows only its first frame here; no held bit for it appears.
    EXPECT_EQ(Frame().bits, InputPrimaryHeld | InputSecondary);
    pad->SetButton(0, false);
    pad->SetButton(3, false);
    EXPECT_EQ(Frame().bits, 0);
    // The keyboard profile is not touched by the controller.
    EXPECT_EQ(profiles->Get(0)->ReadInput().bits, 0);
}

TEST_F(SdlChain, ControllerWithMoreThanTheLayoutHolds) {
    // 12 axes, 6 hats and 40 buttons: more than the device state is expected to steer with or
    // read.
    VirtualJoystick* pad = Plug("Big Pad", 12, 6, 40);
    ASSERT_TRUE(pad->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    auto* dev = static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, 0));
    // Buttons 32 to 39, hats 1 to 5 and axes 2 to 11: each set past what steers or is read.
    for (int b = 32; b < 40; ++b) pad->SetButton(b, true);
    for (int h = 1; h < 6; ++h) pad->SetHat(h, 1);
    for (int a = 2; a < 12; ++a) pad->SetAxis(a, 32767);
    Frame();
    // Buttons is a 32-bit mask of buttons 0 to 31, so button 31 alone gives 0x80000000 below.
    EXPECT_EQ(dev->Buttons(), 0u) << "buttons past 32 are not read";
    EXPECT_EQ(dev->Directions(), 0u) << "only the first hat and the X and Y axes steer";
    // Axis 7 at 32767 maps to 32767 + 32768 = 65535, so the extra axes are kept in the state
    // though they do not steer.
    EXPECT_EQ(dev->State().axes[7], 65535);
    EXPECT_EQ(dev->State().hats[3], 0u);
    pad->SetButton(31, true);
    Frame();
    EXPECT_EQ(dev->Buttons(), 0x80000000u);
}

TEST_F(SdlChain, UnpluggedControllerReleasesEverything) {
    VirtualJoystick* pad = Plug("Test Pad", 2, 1, 4);
    ASSERT_TRUE(pad->Ok());
    Frame();
    char text[64];
    const uint32_t id = static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, 0))->DeviceId();
    // Binding text in the fields the pump tests parse: bit mask, source (2 buttons, 1 directions),
    // device id, 0 and name; mask 1 is button 0 and, with source 1, 8 is right.
    std::snprintf(text, sizeof(text), "1-2-%u-0-Joy 1 Btn. 1", id);
    ASSERT_TRUE(profiles->Get(1)->Trigger(GAME::ActionPrimary)->binding.Parse(text));
    std::snprintf(text, sizeof(text), "8-1-%u-0-Joy 1 Right", id);
    ASSERT_TRUE(profiles->Get(1)->Trigger(GAME::ActionRight)->binding.Parse(text));
    pad->SetButton(0, true);
    pad->SetAxis(0, 32767);
    // Axis 0 at 32767 is full right.
    EXPECT_EQ(Frame().bits, InputRight | InputPrimary | InputPrimaryHeld);
    pad->Unplug();
    // Both frames after unplugging are empty: nothing the pad held stays pressed, and the pad is
    // gone from the device list.
    EXPECT_EQ(Frame().bits, 0);
    EXPECT_EQ(Frame().bits, 0);
    EXPECT_EQ(devices.DeviceCount(DeviceController), 0u);
    // Plugged in again, it is found again with the same id, and the bindings work.
    VirtualJoystick* back = Plug("Test Pad", 2, 1, 4);
    ASSERT_TRUE(back->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    // The same model plugged again gets the id the bindings were written with, so they work
    // without learning again.
    EXPECT_EQ(static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, 0))->DeviceId(), id);
    back->SetButton(0, true);
    EXPECT_EQ(Frame().bits, InputPrimary | InputPrimaryHeld);
}

TEST_F(SdlChain, TwoPadsOfOneModelAreTwoDevices) {
    VirtualJoystick* a = Plug("Twin", 2, 0, 2);
    VirtualJoystick* b = Plug("Twin", 2, 0, 2);
    ASSERT_TRUE(a->Ok() && b->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 2u);
    auto id = [&](uint32_t i) {
        return static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, i))->DeviceId();
    };
    EXPECT_NE(id(0), id(1));
    // Two pads of one model get consecutive ids.
    EXPECT_EQ(id(1), id(0) + 1);
    // Only the second pad's button is bound.
    char text[64];
    // The binding names the second pad's id, so the first pad's button below gives nothing.
    std::snprintf(text, sizeof(text), "1-2-%u-0-Joy 2 Btn. 1", id(1));
    ASSERT_TRUE(profiles->Get(1)->Trigger(GAME::ActionPrimary)->binding.Parse(text));
    a->SetButton(0, true);
    EXPECT_EQ(Frame().bits, 0);
    a->SetButton(0, false);
    b->SetButton(0, true);
    EXPECT_EQ(Frame().bits, InputPrimary | InputPrimaryHeld);
}
