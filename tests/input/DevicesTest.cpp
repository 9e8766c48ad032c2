// The device rules: joystick dead zone and hats, the mouse's menu moves, and
// the device list with controllers plugged in and out while it runs.
#include <gtest/gtest.h>

#include "FakeDevices.h"
#include "engine/input/DirectInput.h"
#include "engine/input/InputMappingItem.h"
#include "engine/input/KeyTable.h"

using namespace Orvel;

// Axes run from 0 to 65535 with 32767 at rest; 12768 and 52768 are still centred, and one step
// further out (12767, 52769) gives Left or Right, with Y following the same rule for Up and Down.
TEST(JoystickRules, DeadZoneEdges) {
    struct Case {
        int32_t x, y;
        uint32_t directions;
    };
    const Case cases[] = {
        {32767, 32767, 0},       {12768, 32767, 0},  // on the edge: still centred
        {12767, 32767, JoyLeft}, {52768, 32767, 0},       {52769, 32767, JoyRight}, {32767, 12768, 0},
        {32767, 12767, JoyUp},   {32767, 52769, JoyDown}, {0, 0, JoyUp | JoyLeft},  {65535, 65535, JoyDown | JoyRight},
    };
    for (const Case& c : cases) {
        JoystickState s;
        s.axes[0] = c.x;
        s.axes[1] = c.y;
        EXPECT_EQ(JoystickDirections(s), c.directions) << c.x << "," << c.y;
    }
}

TEST(JoystickRules, HatsCountOnlyWhenTheStickIsCentred) {
    struct Case {
        uint32_t hat;
        uint32_t directions;
        int menu;
    };
    // Hat values are hundredths of a degree clockwise from up, so 9000 is right; diagonals give
    // two direction bits but no menu move, and 65535 or an angle off the eight steps, such as
    // 1234, gives nothing.
    const Case cases[] = {
        {0, JoyUp, MenuUp},          {4500, JoyUp | JoyRight, MenuNone},
        {9000, JoyRight, MenuRight}, {13500, JoyDown | JoyRight, MenuNone},
        {18000, JoyDown, MenuDown},  {22500, JoyDown | JoyLeft, MenuNone},
        {27000, JoyLeft, MenuLeft},  {31500, JoyUp | JoyLeft, MenuNone},
        {65535, 0, MenuNone},        {1234, 0, MenuNone},
    };
    for (const Case& c : cases) {
        JoystickState s;
        s.hats[0] = c.hat;
        EXPECT_EQ(JoystickDirections(s), c.directions) << c.hat;
        EXPECT_EQ(JoystickMenuDirection(s), c.menu) << c.hat;
        // With the stick pushed left the answer is JoyLeft alone whatever the hat holds, so a hat
        // counts only while both axes rest.
        s.axes[0] = 0;  // stick left: the hat is not asked
        EXPECT_EQ(JoystickDirections(s), static_cast<uint32_t>(JoyLeft)) << c.hat;
    }
    // Only the first hat steers.
    JoystickState s;
    // Hat 1 pointing up changes nothing, and a default state gives no direction, so hat 0 defaults
    // to pointing nowhere.
    s.hats[1] = 0;
    EXPECT_EQ(JoystickDirections(s), 0u);
}

TEST(JoystickRules, ConversionsFromThePlatform) {
    // The signed value is moved up by 32768 and clamped to 0..65535: 0 becomes 32768, -100000
    // becomes 0 and 100000 becomes 65535.
    EXPECT_EQ(AxisFromSigned16(-32768), 0);
    EXPECT_EQ(AxisFromSigned16(0), 32768);
    EXPECT_EQ(AxisFromSigned16(32767), 65535);
    EXPECT_EQ(AxisFromSigned16(-100000), 0);
    EXPECT_EQ(AxisFromSigned16(100000), 65535);
    struct Case {
        uint32_t bits, hundredths;
    };
    // Bit 1 is up, 2 right, 4 down and 8 left; 3 gives 4500, between up and right; opposite pairs
    // such as 5 or 10 give 65535, and 7 gives 9000 because up and down cancel.
    const Case hats[] = {{0, 65535}, {1, 0},     {3, 4500},  {2, 9000},   {6, 13500},  {4, 18000}, {12, 22500},
                         {8, 27000}, {9, 31500}, {5, 65535}, {10, 65535}, {15, 65535}, {7, 9000}};
    for (const Case& c : hats) EXPECT_EQ(HatFromBits(c.bits), c.hundredths) << c.bits;
}

TEST(JoystickRules, ButtonsAndTheirMenuMoves) {
    JoystickState s;
    s.axes[1] = 0;  // stick up
    EXPECT_EQ(JoystickMenuDirection(s), MenuUp);
    s.buttons[2] = 0x80;
    // Button 2 confirms and button 31 goes back, and a held button is checked before the stick.
    EXPECT_EQ(JoystickMenuDirection(s), MenuConfirm) << "a button beats the stick";
    s.buttons[2] = 0;
    s.buttons[31] = 0x80;
    EXPECT_EQ(JoystickMenuDirection(s), MenuBack);
    // Held buttons[i] becomes bit i: button 31 alone is 0x80000000, and adding button 0 gives
    // 0x80000001.
    EXPECT_EQ(JoystickButtons(s), 0x80000000u);
    s.buttons[0] = 0x80;
    EXPECT_EQ(JoystickButtons(s), 0x80000001u);
}

// Totals build up until one axis passes 50; that move is reported and the axis total taken back,
// so one 30 gives nothing while a second one (60) gives Right and leaves x at 0.
TEST(MouseRules, MovementPastFiftyCountsAndTotalsGoBack) {
    MouseTotals totals;
    MouseState s;
    s.dx = 30;
    totals.Add(s);
    EXPECT_EQ(MouseMenuDirection(MouseState(), totals), MenuNone);
    totals.Add(s);  // 60 to the right
    EXPECT_EQ(MouseMenuDirection(MouseState(), totals), MenuRight);
    EXPECT_EQ(totals.x, 0);
    s = MouseState();
    s.dy = -51;
    s.dx = 200;
    totals.Add(s);
    EXPECT_EQ(MouseMenuDirection(MouseState(), totals), MenuUp) << "vertical first";
    s = MouseState();
    s.wheel = 2;
    totals.Add(s);
    EXPECT_EQ(MouseMenuDirection(MouseState(), totals), MenuRight);
    EXPECT_EQ(totals.wheel, 1) << "one step back";
    MouseState pressed;
    pressed.buttons[1] = 0x80;
    // Held mouse button 1 turns into Back whatever the totals hold.
    EXPECT_EQ(MouseMenuDirection(pressed, totals), MenuBack);
    // Huge movements saturate instead of wrapping round.
    s = MouseState();
    // Two additions of INT32_MAX must stop at INT32_MAX; a wrap would make the total negative,
    // which would point left.
    s.dx = INT32_MAX;
    totals.Add(s);
    totals.Add(s);
    EXPECT_EQ(totals.x, INT32_MAX);
}

// fake is declared before devices, so it is destroyed after the DirectInput that holds its
// address.
class DeviceList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(devices.Attach(&fake)); }
    FakeDevices fake;
    DirectInput devices;
};

TEST_F(DeviceList, KeyboardEventsComeInScancodeOrder) {
    fake.Press(Dik::Left);
    fake.Press(Dik::Escape);
    fake.Press(Dik::LeftCtrl);
    devices.PollAll();
    std::vector<uint32_t> seen;
    DeviceEventCursor c;
    DeviceEvent e;
    while (devices.NextEvent(DeviceKeyboard, c, e)) seen.push_back(e.code);
    // The keys were pressed in another order but come back in scancode order: Escape (1), LeftCtrl
    // (29), Left (203).
    EXPECT_EQ(seen, (std::vector<uint32_t>{Dik::Escape, Dik::LeftCtrl, Dik::Left}));
    EXPECT_TRUE(devices.IsEscapeDown());
    EXPECT_FALSE(devices.IsPauseDown());
    // A keyboard that cannot be read holds nothing.
    fake.keyboardOk = false;
    devices.PollAll();
    DeviceEventCursor again;
    EXPECT_EQ(devices.NextEvent(DeviceKeyboard, again, e), nullptr);
    EXPECT_FALSE(devices.IsEscapeDown());
}

TEST_F(DeviceList, MenuDirectionOfTheFirstDeviceThatHasOne) {
    JoystickState& pad = fake.Plug(10, 0x11);
    devices.PollAll();
    // UpdateMenuDirection returns true only when the direction differs from the previous call; a
    // new pad with a resting hat gives no direction, so it returns false.
    EXPECT_FALSE(devices.UpdateMenuDirection());
    pad.hats[0] = 27000;
    devices.PollAll();
    EXPECT_TRUE(devices.UpdateMenuDirection());
    EXPECT_EQ(devices.MenuDirection(), MenuLeft);
    fake.Press(Dik::Down);
    devices.PollAll();
    EXPECT_TRUE(devices.UpdateMenuDirection());
    EXPECT_EQ(devices.MenuDirection(), MenuDown) << "the keyboard is asked first";
    EXPECT_FALSE(devices.UpdateMenuDirection()) << "unchanged";
    // The mouse gives no directions unless asked to.
    fake.ReleaseAll();
    // ReadMouse clears dx after each read, so dx is set again before the second poll.
    fake.mouse.dx = 500;
    devices.PollAll();
    EXPECT_FALSE(devices.UpdateMenuDirection());
    EXPECT_EQ(devices.MenuDirection(), MenuNone);
    fake.mouse.dx = 500;
    // With this class mask, mouse motion also counts as a direction, and 500 to the right gives
    // Right.
    devices.SetDirectionClasses(1u | 2u | 4u);
    devices.PollAll();
    devices.UpdateMenuDirection();
    EXPECT_EQ(devices.MenuDirection(), MenuRight);
}

TEST_F(DeviceList, ControllersComeAndGoWhileRunning) {
    EXPECT_EQ(devices.DeviceCount(DeviceController), 0u);
    fake.Plug(5, 0x01, "First");
    fake.Plug(6, 0x02, "Second");
    // Taken after both Plug calls, because a later push_back can move the vector's elements and
    // leave a reference from an earlier Plug pointing at freed storage.
    JoystickState& first = *fake.PadState(5);
    devices.PollAll();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 2u);
    EXPECT_STREQ(devices.Device(DeviceController, 0)->ProductName().CStr(), "First");
    first.buttons[3] = 0x80;
    first.axes[0] = 0;
    devices.PollAll();
    DeviceEventCursor c;
    DeviceEvent e;
    DirectInputDevice* d = devices.NextEvent(DeviceController, c, e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(e.code, static_cast<uint32_t>(JoyLeft));
    // For a controller, code holds the direction bits and mask the button bits, so button 3 is 1u
    // << 3.
    EXPECT_EQ(e.mask, 1u << 3);
    EXPECT_EQ(devices.ControllerNumber(d), 1u);
    EXPECT_EQ(devices.NextEvent(DeviceController, c, e), nullptr) << "the second holds nothing";

    // Pulled out between two frames: it holds nothing in the next poll, and is
    // gone from the list; the other one moves up to number 1.
    fake.pads[0].readable = false;
    devices.PollAll();
    DeviceEventCursor c2;
    EXPECT_EQ(devices.NextEvent(DeviceController, c2, e), nullptr);
    // Unplug raises the generation, so the next poll drops the pad and renumbers the one that is
    // left.
    fake.Unplug(5);
    devices.PollAll();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 1u);
    EXPECT_EQ(devices.ControllerNumber(devices.Device(DeviceController, 0)), 1u);
    EXPECT_STREQ(devices.Device(DeviceController, 0)->ProductName().CStr(), "Second");
}

// A DeviceId is the sum of the GUID's four 32-bit words; when two pads of the same model give the
// same sum, the later one gets the next value, one higher.
TEST_F(DeviceList, DeviceIdsComeFromTheGuidAndStayDistinct) {
    fake.Plug(1, 0x01);
    fake.Plug(2, 0x01);  // the same model
    fake.Plug(3, 0x02);
    devices.PollAll();
    ASSERT_EQ(devices.DeviceCount(DeviceController), 3u);
    auto id = [&](uint32_t i) {
        return static_cast<DirectInputDevice_Joystick*>(devices.Device(DeviceController, i))->DeviceId();
    };
    // Four words of 0x01010101.
    EXPECT_EQ(id(0), 4u * 0x01010101u);
    EXPECT_EQ(id(1), 4u * 0x01010101u + 1);
    EXPECT_EQ(id(2), 4u * 0x02020202u);
    uint8_t guid[16];
    for (int i = 0; i < 16; ++i) guid[i] = static_cast<uint8_t>(i);
    // Bytes 0 to 15 give the words 0x03020100 onward, which shows each word is read little-endian.
    EXPECT_EQ(DirectInputDevice_Joystick::GuidSum(guid), 0x03020100u + 0x07060504u + 0x0B0A0908u + 0x0F0E0D0Cu);
}

TEST_F(DeviceList, TooManyControllersAreIgnored) {
    for (int i = 0; i < 40; ++i) fake.Plug(100 + i, static_cast<uint8_t>(i));
    devices.PollAll();
    EXPECT_EQ(devices.DeviceCount(DeviceController), DirectInput::kMaxControllers);
}

// A learn target set while a key is held stays empty until every input has been released and a new
// one pressed.
TEST_F(DeviceList, LearningWaitsForAllInputsToBeReleased) {
    fake.Press(Dik::Space);
    devices.PollAll();
    InputMappingItem* item = new InputMappingItem;
    devices.SetLearnTarget(item);
    devices.PollAll();
    EXPECT_FALSE(item->learned) << "Space was already held";
    fake.ReleaseAll();
    devices.PollAll();
    EXPECT_FALSE(item->learned);
    fake.Press(Dik::Q);
    devices.PollAll();
    EXPECT_TRUE(item->learned);
    EXPECT_EQ(item->code, Dik::Q);
    // Learning clears the target, and the keyboard reports the learned item as active while Q
    // stays held.
    EXPECT_EQ(devices.LearnTarget(), nullptr);
    auto* kb = devices.Device(DeviceKeyboard, 0);
    EXPECT_TRUE(kb->IsActive(*item));
    // The item was made with new and is given up with Release, not delete.
    item->Release();
}

// SystemCombos holds one bit per combo from the latest poll only: adding LeftWin replaces the
// Alt+Tab bit with the Windows-key bit instead of adding to it.
TEST_F(DeviceList, SystemCombosOfTheLastPoll) {
    fake.Press(Dik::LeftAlt);
    fake.Press(Dik::Tab);
    devices.PollAll();
    EXPECT_EQ(devices.SystemCombos(), 1u << ComboAltTab);
    fake.Press(Dik::LeftWin);
    devices.PollAll();
    EXPECT_EQ(devices.SystemCombos(), 1u << ComboWindowsKey);
}

// With no source, Attach fails and every later call gives nothing; device class number 7 also
// gives null.
TEST(DeviceListWithoutSource, AttachFailsAndPollsNothing) {
    DirectInput devices;
    EXPECT_FALSE(devices.Attach(nullptr));
    devices.PollAll();
    EXPECT_FALSE(devices.UpdateMenuDirection());
    DeviceEventCursor c;
    DeviceEvent e;
    EXPECT_EQ(devices.NextEvent(DeviceKeyboard, c, e), nullptr);
    EXPECT_EQ(devices.NextEvent(7, c, e), nullptr);
}
