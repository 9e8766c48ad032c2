// The action layer as the frame driver's input mapper: attached on first use,
// told of every frame, keeping the navigation code, saving the profiles and
// bindings when the program ends.
#include <gtest/gtest.h>

#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/input/KeyTable.h"
#include "game/profiles/Profiles.h"

namespace {

class HandClock : public Orvel::Clock {
public:
    int64_t Now() override { return ticks; }
    int64_t Frequency() override { return 1000000; }
    void Sleep(uint32_t ms) override { ticks += static_cast<int64_t>(ms) * 1000; }
    int64_t ticks = 1000000;
};

class ManagerInput : public ::testing::Test {
protected:
    void SetUp() override { manager = Orvel::GameManager::Create(&clock); }
    void TearDown() override { Orvel::GameManager::Destroy(); }
    void Feed(uint32_t key) {
        Orvel::InputBinding b;
        b.SetKey(key);
        Orvel::Input::Main()->Feed(b);
    }
    HandClock clock;
    Orvel::GameManager* manager = nullptr;
};

}  // namespace

TEST_F(ManagerInput, TheMapperIsTheManagersAndSeesEveryFrame) {
    Orvel::Input* input = Orvel::Input::Main();
    EXPECT_EQ(manager->Input(), input);
    EXPECT_EQ(Orvel::Input::Main(), input);

    GAME::Profiles& profiles = GAME::Profiles::Instance();
    profiles.Load();
    ASSERT_GE(profiles.Count(), 1u);
    manager->Update();

    // Up held for three frames: one Up for the screens, the profile walks all along.
    for (int frame = 0; frame < 3; ++frame) {
        manager->Navigate(Orvel::NavCode::Up);
        Feed(Orvel::Dik::Up);
        EXPECT_EQ(manager->FrameNavCode(), frame == 0 ? Orvel::NavCode::Up : Orvel::NavCode::None) << frame;
        EXPECT_EQ(profiles.Get(0)->ReadInput().bits, GAME::InputUp) << frame;
        manager->Update();
        EXPECT_EQ(manager->FrameNavCode(), Orvel::NavCode::None);
    }
    // Let go: the next frame's read shows nothing, whatever the flags of the last frame.
    manager->Navigate(Orvel::NavCode::None);
    EXPECT_EQ(profiles.Get(0)->ReadInput().bits, 0);
    manager->Update();

    // While a binding is being learned, the screens get no code.
    input->StartLearning(profiles.Get(0)->Trigger(GAME::ActionDown)->id);
    manager->Navigate(Orvel::NavCode::Back);
    EXPECT_EQ(manager->FrameNavCode(), Orvel::NavCode::None);
    input->StopLearning();
    manager->Update();
}

TEST_F(ManagerInput, QuittingSavesProfilesAndBindingsAndANewManagerStartsAfresh) {
    Orvel::Settings& settings = Orvel::Settings::Instance();
    GAME::Profiles& profiles = GAME::Profiles::Instance();
    profiles.Load();
    profiles.Get(0)->SetName("Quitter");
    profiles.Get(0)->Trigger(GAME::ActionPrimary)->binding.SetKey(Orvel::Dik::Space);
    manager->Update();
    manager->SaveAndQuit(false);
    EXPECT_STREQ(settings.Get("ctrl_0_name").CStr(), "Quitter");
    EXPECT_STREQ(settings.Get("ctrl_0_Primary").CStr(), "57-0-0-0-");
    EXPECT_STREQ(settings.Get("toilet_mode").CStr(), "67-0-0-0-");
    EXPECT_EQ(profiles.Count(), 0u) << "released at the end";
    EXPECT_FALSE(profiles.Attached());

    // The program's manager goes and a new one comes (as in tests): the list
    // follows the new manager's mapper.
    manager = Orvel::GameManager::Create(&clock);
    GAME::Profiles& again = GAME::Profiles::Instance();
    EXPECT_EQ(&again, &profiles);
    EXPECT_TRUE(again.Attached());
    again.Load();
    EXPECT_STREQ(again.Get(0)->Name().CStr(), "Quitter");
    EXPECT_EQ(again.Get(0)->Trigger(GAME::ActionPrimary)->binding.code, Orvel::Dik::Space);
    EXPECT_EQ(Orvel::Input::Main()->FindTrigger(again.Get(0)->Trigger(0)->id), again.Get(0)->Trigger(0));
    // Destroying the manager takes the mapper, which lets the profiles go first.
    Orvel::GameManager::Destroy();
    EXPECT_FALSE(again.Attached());
    EXPECT_EQ(again.Count(), 0u);
    manager = Orvel::GameManager::Create(&clock);
}
