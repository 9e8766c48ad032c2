// Pads on the player selection, through the real input chain (SDL's virtual
// controllers, the device layer, the host's input step, the action layer): a
// pad no profile uses claims the highlighted slot with any button and gets a
// profile "Pad <n>" of its own, kept in the settings with the others; a pad
// that has one claims through it; held buttons, action items and unplugging.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/input/DirectInput.h"
#include "engine/input/Input.h"
#include "engine/input/InputPump.h"
#include "game/profiles/Profiles.h"
#include "game/screens/PlayerSelect.h"
#include "platform/SdlInputDevices.h"
#include "screens/ScreenTestSupport.h"
#include "support/TestFiles.h"

using GAME::PlayerMode;
using GAME::PlayerSelect;
using platform::VirtualJoystick;

namespace {

constexpr const char* kPadName = "Claiming Test Pad";
constexpr uint16_t kVendor = 0x2345, kProduct = 0x6789;
// Raw buttons of the pad: A is 1, B 0, X 3 (the mapping below puts them in place).
constexpr int kRawA = 1, kRawB = 0, kRawX = 3;

class PadClaim : public ::testing::Test, protected screentest::FrameDriver {
protected:
    PadClaim() : FrameDriver(0.02) {}
    void SetUp() override {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
        Orvel::PathBuilder::SetResourceFolderOverride(folder.c_str());

        sdl.reset(new platform::SdlInputDevices);
        if (!sdl->ControllersAvailable()) GTEST_SKIP() << "no game-controller support in this SDL";
        {
            VirtualJoystick probe(kPadName, 2, 1, 8, kVendor, kProduct);
            if (!probe.Ok()) GTEST_SKIP() << "virtual controllers are not available";
            char guid[40];
            probe.GuidText(guid, sizeof guid);
            const std::string file = folder + "/pads.txt";
            std::ofstream(file) << guid << "," << kPadName
                                << ",a:b1,b:b0,x:b3,y:b2,back:b6,start:b7,leftx:a0,lefty:a1,"
                                   "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n";
            ASSERT_EQ(sdl->AddControllerMappings(file.c_str()), 1);
        }
        ASSERT_TRUE(devices.Attach(sdl.get()));

        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
        screen = new PlayerSelect;
        manager->RegisterState(screen);
        for (int id : {GAME::StateMenu, GAME::StateLevelSelect}) manager->RegisterState(new screentest::Landing(id));
        profileSettings.Register("ctrl_count", "", true);
        profileSettings.Set("ctrl_count", "2");
        profiles.reset(new GAME::Profiles(input, profileSettings));
        profiles->Load();
        profiles->Get(0)->SetName("Ann");
        profiles->Get(1)->SetName("Bob");
        screen->SetProfiles(profiles.get());
        for (int n = 0; n < PlayerSelect::kSlots; ++n) screen->SetSlot(n, PlayerMode::Off, "");
        Orvel::Settings::Instance().Set("team_mode", "0");
        Frame();
        ASSERT_EQ(manager->Current(), screen);
    }
    void TearDown() override {
        if (manager) {
            manager->SetAudio(nullptr);
            Orvel::GameManager::Destroy();
        }
        profiles.reset();
        devices.Detach();
        pads.clear();
        sdl.reset();
    }
    VirtualJoystick* PlugPad() {
        pads.emplace_back(new VirtualJoystick(kPadName, 2, 1, 8, kVendor, kProduct));
        return pads.back().get();
    }
    // A joystick SDL has no mapping for.
    VirtualJoystick* PlugStick() {
        pads.emplace_back(new VirtualJoystick("Plain Claiming Stick", 2, 0, 6));
        return pads.back().get();
    }
    // One frame as the host runs it: the devices give the code and feed the action layer.
    void Frame() {
        input.Update(0.02f);
        const Orvel::NavCode code = pump.PollAndNavigate(false, 0);
        input.SetNavigationCode(code);
        pump.FeedEvents();
        UpdateFrame(code, 0.02);
        input.FrameConsumed();
    }
    void Select(int item) {
        screen->SetSelection(item);
        Frame();
    }
    // Presses a button for one frame and lets it go in the next.
    void Tap(VirtualJoystick* pad, int button) {
        pad->SetButton(button, true);
        Frame();
        pad->SetButton(button, false);
        Frame();
    }
    std::string SlotName(int slot) { return screen->SlotProfile(slot).CStr(); }
    uint32_t PadId(uint32_t i) {
        auto* d = static_cast<Orvel::DirectInputDevice_Joystick*>(devices.Device(Orvel::DeviceController, i));
        return d ? d->DeviceId() : 0;
    }

    fixtures::TempFolder temp{"padclaim"};
    std::string folder;
    screentest::SoundLog audio;
    PlayerSelect* screen = nullptr;
    Orvel::Settings profileSettings;
    Orvel::Input input{profileSettings};
    std::unique_ptr<GAME::Profiles> profiles;
    std::unique_ptr<platform::SdlInputDevices> sdl;
    Orvel::DirectInput devices;
    Orvel::InputPump pump{devices, input};
    std::vector<std::unique_ptr<VirtualJoystick>> pads;
};

}  // namespace

TEST_F(PadClaim, ANewPadTakesTheSlotWithAProfileOfItsOwn) {
    VirtualJoystick* pad = PlugPad();
    ASSERT_TRUE(pad->Ok());
    Frame();
    Select(2);
    audio.played.clear();
    pad->SetButton(kRawA, true);
    Frame();
    ASSERT_EQ(profiles->Count(), 3u);
    EXPECT_EQ(screen->SlotMode(2), PlayerMode::Human);
    EXPECT_EQ(SlotName(2), "Pad 1");
    EXPECT_EQ(audio.Count("menu_exit"), 1);
    // Held on, it is the same press: no second profile, no second sound.
    Frame();
    Frame();
    pad->SetButton(kRawA, false);
    Frame();
    EXPECT_EQ(profiles->Count(), 3u);
    EXPECT_EQ(audio.Count("menu_exit"), 1);

    // The new profile steers with the pad's layout and is in the settings with the others.
    const GAME::Profile* p = profiles->Get(2);
    EXPECT_STREQ(p->Trigger(GAME::ActionPrimary)->binding.name, "Joy 1 A");
    EXPECT_STREQ(p->Trigger(GAME::ActionSecondary)->binding.name, "Joy 1 B");
    EXPECT_STREQ(p->Trigger(GAME::ActionUp)->binding.name, "Joy 1 Up");
    EXPECT_EQ(p->Trigger(GAME::ActionPrimary)->binding.deviceId, PadId(0));
    EXPECT_STREQ(profileSettings.Get("ctrl_count").CStr(), "3");
    EXPECT_STREQ(profileSettings.Get("ctrl_2_name").CStr(), "Pad 1");
    char expected[64];
    std::snprintf(expected, sizeof expected, "1-2-%u-0-Joy 1 A", PadId(0));
    EXPECT_STREQ(profileSettings.Get("ctrl_2_Primary").CStr(), expected);
    // As the next start builds it: a list of its own over an action layer of its own.
    Orvel::Input nextInput(profileSettings);
    GAME::Profiles reloaded(nextInput, profileSettings);
    reloaded.Load();
    ASSERT_EQ(reloaded.Count(), 3u);
    EXPECT_STREQ(reloaded.Get(2)->Name().CStr(), "Pad 1");
    EXPECT_TRUE(reloaded.Get(2)->Trigger(GAME::ActionSecondary)->binding == p->Trigger(GAME::ActionSecondary)->binding);

    // From now on the pad claims through its profile: B on slot 5 moves it there.
    Select(5);
    Tap(pad, kRawB);
    EXPECT_EQ(SlotName(5), "Pad 1");
    EXPECT_EQ(screen->SlotMode(5), PlayerMode::Human);
    EXPECT_EQ(screen->SlotMode(2), PlayerMode::Off);
    // X is none of its actions, but the pad is set up: no other profile for it.
    Select(6);
    Tap(pad, kRawX);
    EXPECT_EQ(profiles->Count(), 3u);
    EXPECT_EQ(screen->SlotMode(6), PlayerMode::Off);
}

TEST_F(PadClaim, EveryNewControllerGetsTheFirstFreeName) {
    // A keyboard profile is called "Pad 1" already.
    profiles->Get(1)->SetName("Pad 1");
    VirtualJoystick* stick = PlugStick();
    VirtualJoystick* pad = PlugPad();
    ASSERT_TRUE(stick->Ok() && pad->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(Orvel::DeviceController), 2u);
    struct Case {
        VirtualJoystick* who;
        int button;
        int slot;
        const char* name;
        const char* primary;  // the name of its Primary binding
    };
    // The plain stick is controller 1 ("Pad 1" is taken), the pad controller 2 ("Pad 2" is the stick's by then).
    const Case cases[] = {{stick, 4, 0, "Pad 2", "Joy 1 Btn. 1"}, {pad, kRawX, 1, "Pad 3", "Joy 2 A"}};
    uint32_t count = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.slot);
        Tap(c.who, c.button);
        ASSERT_EQ(profiles->Count(), ++count);
        EXPECT_EQ(SlotName(c.slot), c.name);
        EXPECT_STREQ(profiles->Get(static_cast<int>(count - 1))->Trigger(GAME::ActionPrimary)->binding.name, c.primary);
    }
    EXPECT_EQ(screen->SlotMode(0), PlayerMode::Human) << "the stick keeps its slot";
}

TEST_F(PadClaim, OnlyANewPressOnASlotMakesAProfile) {
    VirtualJoystick* pad = PlugPad();
    ASSERT_TRUE(pad->Ok());
    Frame();
    // On Start (with nobody taking part) A confirms, which does nothing but the sound.
    Select(PlayerSelect::kItemStart);
    pad->SetButton(kRawA, true);
    Frame();
    EXPECT_EQ(profiles->Count(), 2u);
    EXPECT_EQ(manager->Current(), screen);
    // Still held when the highlight comes to a slot: no new press, no claim.
    Select(3);
    Frame();
    EXPECT_EQ(profiles->Count(), 2u);
    EXPECT_EQ(screen->SlotMode(3), PlayerMode::Off);
    pad->SetButton(kRawA, false);
    Frame();
    Tap(pad, kRawA);
    EXPECT_EQ(SlotName(3), "Pad 1");
}

TEST_F(PadClaim, UnpluggingAPadThatHoldsASlot) {
    VirtualJoystick* pad = PlugPad();
    ASSERT_TRUE(pad->Ok());
    Frame();
    Select(4);
    const uint32_t id = PadId(0);
    pad->SetButton(kRawA, true);
    pad->SetAxis(0, 32767);
    Frame();
    ASSERT_EQ(SlotName(4), "Pad 1");
    pad->Unplug();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(devices.DeviceCount(Orvel::DeviceController), 0u);
    EXPECT_EQ(screen->SlotMode(4), PlayerMode::Human) << "the profile stays, so does its slot";
    EXPECT_EQ(profiles->Get(2)->LastInput().bits, 0);
    // Back again: the same pad, the same profile, which claims another slot.
    VirtualJoystick* back = PlugPad();
    ASSERT_TRUE(back->Ok());
    Frame();
    EXPECT_EQ(PadId(0), id);
    Select(7);
    Tap(back, kRawA);
    EXPECT_EQ(profiles->Count(), 3u);
    EXPECT_EQ(SlotName(7), "Pad 1");
    EXPECT_EQ(screen->SlotMode(4), PlayerMode::Off);
}
