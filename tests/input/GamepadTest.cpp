// Game pads as SDL knows them: controller mappings read from files (bad lines
// skipped, the user's file over the distribution's), a mapped pad read in the
// pad layout through the whole chain (SDL, devices, host step, action layer,
// profile), its Back and Start buttons as Back and Pause, a mapping that
// arrives while the pad is plugged in, and unplugging in the middle of play.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Settings.h"
#include "engine/input/DirectInput.h"
#include "engine/input/Input.h"
#include "engine/input/InputPump.h"
#include "game/profiles/Profiles.h"
#include "platform/SdlInputDevices.h"
#include "support/TestFiles.h"

using namespace Orvel;
using GAME::Profile;
using GAME::ProfileInput;
using platform::SdlInputDevices;
using platform::VirtualJoystick;

namespace {

// The virtual pad: six axes, a hat and twelve buttons numbered its own way.
constexpr const char* kPadName = "Mapped Test Pad";
constexpr int kAxes = 6, kHats = 1, kButtons = 12;
// SDL finds mappings by USB vendor and product, as for a real pad.
constexpr uint16_t kVendor = 0x1234, kProduct = 0x5678;
// Its raw numbers: A is button 2, B 3, X 0, Y 1, Back 8, Start 9, Guide 10.
enum Raw { RawX = 0, RawY = 1, RawA = 2, RawB = 3, RawLB = 4, RawRB = 5, RawBack = 8, RawStart = 9, RawGuide = 10 };
const char* const kLayout =
    "a:b2,b:b3,x:b0,y:b1,back:b8,start:b9,guide:b10,leftshoulder:b4,rightshoulder:b5,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,"
    "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,";

class PadChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        sdl.reset(new SdlInputDevices);
        if (!sdl->ControllersAvailable()) GTEST_SKIP() << "no game-controller support in this SDL";
        ASSERT_TRUE(devices.Attach(sdl.get()));
        settings.Set("ctrl_count", "2");
        profiles.reset(new GAME::Profiles(input, settings));
        profiles->Load();
        // The pad's GUID, as a mappings line names it: plugged in once to ask.
        VirtualJoystick probe(kPadName, kAxes, kHats, kButtons, kVendor, kProduct);
        if (!probe.Ok()) GTEST_SKIP() << "virtual controllers are not available";
        char text[40];
        probe.GuidText(text, sizeof text);
        guid = text;
        ASSERT_EQ(guid.size(), 32u);
    }
    void TearDown() override {
        profiles.reset();
        devices.Detach();
        pads.clear();
        sdl.reset();
    }
    std::string Mapping(const std::string& layout = kLayout) const {
        return guid + "," + kPadName + "," + layout + "platform:Linux,";
    }
    // Loads a mappings file with the pad's line.
    void LoadPadMapping() { ASSERT_EQ(sdl->AddControllerMappings(Write("pad.txt", Mapping() + "\n").c_str()), 1); }
    VirtualJoystick* Plug() {
        pads.emplace_back(new VirtualJoystick(kPadName, kAxes, kHats, kButtons, kVendor, kProduct));
        return pads.back().get();
    }
    DirectInputDevice_Joystick* Pad(uint32_t i = 0) {
        return static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, i));
    }
    // One host frame: the raw navigation code; `in` gets the second profile's input.
    NavCode Frame(ProfileInput* in = nullptr) {
        input.Update(0.02f);
        const NavCode code = pump.PollAndNavigate(false, 0);
        input.SetNavigationCode(code);
        pump.FeedEvents();
        const ProfileInput read = profiles->Get(1)->ReadInput();
        if (in) *in = read;
        input.FrameConsumed();
        return code;
    }
    uint8_t Bits() {
        ProfileInput in;
        Frame(&in);
        return static_cast<uint8_t>(in.bits);
    }

    // A file of the test's own folder with this text: its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = folder / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    fixtures::TempFolder folder{"pads"};
    Settings settings;
    Input input{settings};
    DirectInput devices;
    InputPump pump{devices, input};
    std::unique_ptr<SdlInputDevices> sdl;
    std::vector<std::unique_ptr<VirtualJoystick>> pads;
    std::unique_ptr<GAME::Profiles> profiles;
    std::string guid;
};

}  // namespace

TEST_F(PadChain, AMappingsFileWithBadLinesKeepsItsGoodOnes) {
    const std::string other = "03000000aaaa0000bbbb000000000000";
    const std::string text =
        "# a comment\n"
        "\n" +
        Mapping() + "\r\n" +                      // the pad, with a Windows line end
        "not a mapping at all,platform:Linux,\n"  // no GUID
        "zz000000000000000000000000000000,Broken,a:b0,platform:Linux,\n"
        "03000000cccc0000dddd,Short GUID,a:b0,platform:Linux,\n" +
        other + ",Other Pad,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n" +
        "03000000eeee0000ffff000000000000,Elsewhere,a:b0,platform:Windows,\n" + std::string(5000, 'x') +
        ",platform:Linux,\n";  // a very long line
    const std::string file = Write("mixed.txt", text);
    EXPECT_EQ(sdl->AddControllerMappings(file.c_str()), 2) << "the pad's line and the other pad's line";

    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    EXPECT_TRUE(Pad()->PadLayout()) << "the good line after the Windows line end and before the bad ones counts";
    pad->SetButton(RawA, true);
    Frame();
    EXPECT_EQ(Pad()->Buttons(), 1u << PadA) << "its raw button 2 is A";
}

TEST_F(PadChain, UnreadableMappingFilesAreRefused) {
    EXPECT_EQ(sdl->AddControllerMappings((folder.path + "/missing.txt").c_str()), -1);
    EXPECT_EQ(sdl->AddControllerMappings(folder.path.c_str()), -1) << "a folder";
    EXPECT_EQ(sdl->AddControllerMappings(Write("empty.txt", "").c_str()), -1);
    // Past the size limit nothing is read, not even the good line at its start.
    std::string big = Mapping() + "\n";
    big.resize(SdlInputDevices::kMaxMappingsFileSize + 1, '#');
    EXPECT_EQ(sdl->AddControllerMappings(Write("big.txt", big).c_str()), -1);
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    EXPECT_FALSE(Pad()->PadLayout());
    // A file of nothing but other systems' lines is read and gives nothing.
    EXPECT_EQ(sdl->AddControllerMappings(Write("win.txt", guid + ",P,a:b0,platform:Windows,\n").c_str()), 0);
}

TEST_F(PadChain, TheUsersFileWinsOverTheSystemsAndOnlyTheFirstSystemFileIsRead) {
    // The distribution's line puts A on raw button 0; the user's on raw button 2.
    const std::string system = Write("system.txt", Mapping("a:b0,b:b1,leftx:a0,lefty:a1,") + "\n");
    const std::string second = Write("second.txt", "03000000aaaa0000bbbb000000000000,Other,a:b0,platform:Linux,\n");
    const std::string user = Write("user.txt", Mapping() + "\n");
    const std::string missing = folder.path + "/nowhere.txt";
    const char* const systemFiles[] = {missing.c_str(), system.c_str(), second.c_str(), nullptr};

    // One controller is new: the second system file (another pad) is not read, the user's line replaces the first's.
    EXPECT_EQ(sdl->LoadControllerDatabase(user.c_str(), systemFiles), 1);
    EXPECT_EQ(std::string(sdl->SystemMappingFile()), system);
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    ASSERT_TRUE(Pad() && Pad()->PadLayout());
    pad->SetButton(RawA, true);
    Frame();
    EXPECT_EQ(Pad()->Buttons(), 1u << PadA);
    pad->SetButton(RawA, false);
    pad->SetButton(RawX, true);
    Frame();
    EXPECT_EQ(Pad()->Buttons(), 1u << PadX);

    // No system file and no user file: nothing taken, nothing named.
    const char* const none[] = {missing.c_str(), nullptr};
    EXPECT_EQ(sdl->LoadControllerDatabase(missing.c_str(), none), 0);
    EXPECT_STREQ(sdl->SystemMappingFile(), "");
}

TEST_F(PadChain, APadSteersAProfileThroughTheWholeChain) {
    LoadPadMapping();
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    ASSERT_TRUE(Pad()->PadLayout());
    const uint32_t id = Pad()->DeviceId();
    Profile* p = profiles->Get(1);
    p->BindController(id, 1, true);
    EXPECT_STREQ(p->Trigger(GAME::ActionPrimary)->binding.name, "Joy 1 A");
    EXPECT_STREQ(p->Trigger(GAME::ActionSecondary)->binding.name, "Joy 1 B");
    EXPECT_STREQ(p->Trigger(GAME::ActionLeft)->binding.name, "Joy 1 Left");

    struct Step {
        const char* what;
        int axis;  // -1: none
        int axisValue;
        int hat;     // hat bits
        int button;  // raw button pressed this step, -1: none
        uint8_t bits;
    };
    const Step steps[] = {
        {"A", -1, 0, 0, RawA, GAME::InputPrimary | GAME::InputPrimaryHeld},
        {"A held", -1, 0, 0, RawA, GAME::InputPrimaryHeld},
        {"B", -1, 0, 0, RawB, GAME::InputSecondary},
        {"X is no action", -1, 0, 0, RawX, 0},
        {"stick left", 0, -32768, 0, -1, GAME::InputLeft},
        {"stick in the dead zone", 0, -20000, 0, -1, 0},
        {"stick down", 1, 32767, 0, -1, GAME::InputDown},
        {"right stick is no direction", 3, 32767, 0, -1, 0},
        {"d-pad up", -1, 0, 1, -1, GAME::InputUp},
        {"d-pad right", -1, 0, 2, -1, GAME::InputRight},
        {"d-pad up and left", -1, 0, 1 | 8, -1, GAME::InputUp | GAME::InputLeft},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (int b = 0; b < kButtons; ++b) pad->SetButton(b, b == s.button);
        for (int a = 0; a < kAxes; ++a) pad->SetAxis(a, a == s.axis ? s.axisValue : 0);
        pad->SetHat(0, static_cast<uint8_t>(s.hat));
        EXPECT_EQ(Bits(), s.bits);
    }
    // The action layer sees the same: Primary is pressed on the frame A goes down.
    for (int a = 0; a < kAxes; ++a) pad->SetAxis(a, 0);
    pad->SetHat(0, 0);
    pad->SetButton(RawA, false);
    Frame();
    pad->SetButton(RawA, true);
    input.Update(0.02f);
    input.SetNavigationCode(pump.PollAndNavigate(false, 0));
    pump.FeedEvents();
    EXPECT_TRUE(input.IsPressed(p->Trigger(GAME::ActionPrimary)->id));
    EXPECT_FALSE(input.IsPressed(p->Trigger(GAME::ActionSecondary)->id));
    input.FrameConsumed();
    // The keyboard profile is not touched by the pad.
    EXPECT_EQ(profiles->Get(0)->ReadInput().bits, 0);
}

TEST_F(PadChain, LearningAPadButtonNamesItByItsLabel) {
    LoadPadMapping();
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    struct Case {
        int raw;
        const char* name;
    };
    const Case cases[] = {{RawA, "Joy 1 A"}, {RawY, "Joy 1 Y"}, {RawRB, "Joy 1 RB"}, {RawGuide, "Joy 1 Guide"}};
    for (const Case& c : cases) {
        const InputTrigger* t = profiles->Get(1)->Trigger(GAME::ActionSecondary);
        input.StartLearning(t->id);
        Frame();
        pad->SetButton(c.raw, true);
        Frame();
        pad->SetButton(c.raw, false);
        Frame();
        ASSERT_FALSE(input.IsLearning());
        EXPECT_STREQ(t->binding.name, c.name);
        EXPECT_EQ(t->binding.source, InputSourceButton);
    }
}

TEST_F(PadChain, BackAndStartGoBackAndPauseAndAConfirms) {
    LoadPadMapping();
    VirtualJoystick* pad = Plug();
    // A plain joystick beside it keeps the controllers' old rule: even buttons confirm.
    pads.emplace_back(new VirtualJoystick("Plain Stick", 2, 0, 4));
    VirtualJoystick* plain = pads.back().get();
    ASSERT_TRUE(pad->Ok() && plain->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 2u);
    struct Case {
        VirtualJoystick* stick;
        int button;  // raw, -1 none
        int hat;
        NavCode code;
    };
    const Case cases[] = {
        {pad, RawA, 0, NavCode::Confirm}, {pad, RawBack, 0, NavCode::Back}, {pad, RawStart, 0, NavCode::Pause},
        {pad, RawB, 0, NavCode::None},    {pad, RawX, 0, NavCode::None},    {pad, RawRB, 0, NavCode::None},
        {pad, -1, 1, NavCode::Up},        {pad, -1, 8, NavCode::Left},      {pad, RawBack, 1, NavCode::Back},
        {plain, 0, 0, NavCode::Confirm},  {plain, 2, 0, NavCode::Confirm},  {plain, 1, 0, NavCode::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.stick == pad ? "pad" : "plain") << " button " << c.button);
        for (int b = 0; b < kButtons; ++b) pad->SetButton(b, false);
        for (int b = 0; b < 4; ++b) plain->SetButton(b, false);
        pad->SetHat(0, static_cast<uint8_t>(c.stick == pad ? c.hat : 0));
        if (c.button >= 0) c.stick->SetButton(c.button, true);
        EXPECT_EQ(Frame(), c.code);
    }
}

TEST_F(PadChain, AMappingThatArrivesWhileThePadIsPluggedIn) {
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    EXPECT_FALSE(Pad()->PadLayout());
    pad->SetButton(RawA, true);
    Frame();
    EXPECT_EQ(Pad()->Buttons(), 1u << RawA) << "unmapped: its own numbering";
    LoadPadMapping();
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    EXPECT_TRUE(Pad()->PadLayout());
    Frame();
    EXPECT_EQ(Pad()->Buttons(), 1u << PadA);
}

TEST_F(PadChain, UnpluggingInTheMiddleOfPlay) {
    LoadPadMapping();
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    const uint32_t id = Pad()->DeviceId();
    profiles->Get(1)->BindController(id, 1, true);
    pad->SetButton(RawA, true);
    pad->SetAxis(0, 32767);
    EXPECT_EQ(Bits(), GAME::InputRight | GAME::InputPrimary | GAME::InputPrimaryHeld);
    pad->Unplug();
    EXPECT_EQ(Bits(), 0) << "everything it held is let go";
    EXPECT_EQ(Bits(), 0);
    EXPECT_EQ(devices.DeviceCount(DeviceController), 0u);
    EXPECT_EQ(Frame(), NavCode::None);
    // Plugged in again it is the same pad, read as a pad, and its profile steers again.
    VirtualJoystick* back = Plug();
    ASSERT_TRUE(back->Ok());
    Frame();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    EXPECT_TRUE(Pad()->PadLayout());
    EXPECT_EQ(Pad()->DeviceId(), id);
    back->SetAxis(1, -32768);
    back->SetButton(RawB, true);
    EXPECT_EQ(Bits(), GAME::InputUp | GAME::InputSecondary);
}

TEST_F(PadChain, ButtonsOfNoActionAreNotedOnceAsNewPresses) {
    LoadPadMapping();
    VirtualJoystick* pad = Plug();
    ASSERT_TRUE(pad->Ok());
    Frame();
    auto loose = [&](int raw) -> const LooseButton* {
        pad->SetButton(raw, true);
        input.Update(0.02f);
        input.SetNavigationCode(pump.PollAndNavigate(false, 0));
        pump.FeedEvents();
        return input.LooseButtonCount() > 0 ? input.LooseButtonAt(0) : nullptr;
    };
    const LooseButton* l = loose(RawA);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->fresh);
    EXPECT_TRUE(l->padLayout);
    EXPECT_EQ(l->controller, 1u);
    EXPECT_EQ(l->binding.code, 1u << PadA);
    EXPECT_EQ(l->binding.deviceId, Pad()->DeviceId());
    input.FrameConsumed();
    l = loose(RawA);
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->fresh) << "held since the last frame";
    input.FrameConsumed();
    // Bound to an action, the button is no longer loose; directions never are.
    profiles->Get(1)->BindController(Pad()->DeviceId(), 1, true);
    pad->SetAxis(0, -32768);
    EXPECT_EQ(loose(RawA), nullptr);
    input.FrameConsumed();
    pad->SetButton(RawA, false);
    pad->SetAxis(0, 0);
    // While an action is being learned nothing is loose.
    profiles->Get(1)->Trigger(GAME::ActionSecondary)->binding.Clear();
    input.StartLearning(profiles->Get(1)->Trigger(GAME::ActionUp)->id);
    EXPECT_EQ(loose(RawY), nullptr);
    input.FrameConsumed();
}

// ---- new controllers becoming profiles, by the action layer's loose buttons alone

namespace {

class Adopt : public ::testing::Test {
protected:
    void SetUp() override {
        settings.Set("ctrl_count", "1");
        profiles.reset(new GAME::Profiles(input, settings));
        profiles->Load();
    }
    // One frame in which these controllers' first buttons are held and bound to nothing.
    uint32_t Frame(std::vector<uint32_t> deviceIds, std::vector<Profile*>* made = nullptr) {
        input.Update(0.02f);
        for (size_t i = 0; i < deviceIds.size(); ++i) {
            InputBinding b;
            b.code = 1;
            b.source = InputSourceButton;
            b.deviceId = deviceIds[i];
            if (input.Feed(b) == 0) input.NoteLooseButton(b, static_cast<uint32_t>(i + 1), true);
        }
        Profile* out[GAME::Profiles::kMaxAdoptedPerFrame] = {};
        const uint32_t n = profiles->AdoptNewControllers("Pad %u", out, GAME::Profiles::kMaxAdoptedPerFrame);
        if (made) made->assign(out, out + n);
        input.FrameConsumed();
        return n;
    }

    Settings settings;
    Input input{settings};
    std::unique_ptr<GAME::Profiles> profiles;
};

}  // namespace

TEST_F(Adopt, NewControllersGetProfilesOncePerPress) {
    std::vector<Profile*> made;
    EXPECT_EQ(Frame({101, 202}, &made), 2u) << "two new pads in one frame";
    ASSERT_EQ(made.size(), 2u);
    EXPECT_STREQ(made[0]->Name().CStr(), "Pad 1");
    EXPECT_STREQ(made[1]->Name().CStr(), "Pad 2");
    EXPECT_EQ(made[1]->Trigger(GAME::ActionRight)->binding.deviceId, 202u);
    EXPECT_EQ(profiles->Get(2), made[1]) << "appended in order";
    EXPECT_EQ(Frame({101, 202}), 0u) << "bound now";
    EXPECT_EQ(Frame({}), 0u);
    // More new pads in one frame than are taken at once: the rest on their next press.
    std::vector<uint32_t> many;
    for (uint32_t id = 300; id < 300 + GAME::Profiles::kMaxAdoptedPerFrame + 2; ++id) many.push_back(id);
    EXPECT_EQ(Frame(many), GAME::Profiles::kMaxAdoptedPerFrame);
    EXPECT_EQ(Frame(many), 0u) << "held, not pressed";
    Frame({});
    EXPECT_EQ(Frame(many), 2u);
    EXPECT_STREQ(settings.Get("ctrl_count").CStr(), std::to_string(profiles->Count()).c_str()) << "saved";
}

TEST_F(Adopt, AFullListTakesNoMore) {
    while (profiles->Count() < GAME::Profiles::kMaxProfiles) {
        const uint32_t before = profiles->Count();
        Frame({1000 + before});
        Frame({});
        ASSERT_EQ(profiles->Count(), before + 1);
    }
    EXPECT_EQ(Frame({5000}), 0u);
    EXPECT_EQ(profiles->Count(), GAME::Profiles::kMaxProfiles);
}
