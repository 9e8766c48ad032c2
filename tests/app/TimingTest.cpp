// The frame timing: the stopwatch, the fixed steps after a switch, the step
// clamp and the frame limiter, all on a clock moved by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AppTestSupport.h"
#include "engine/app/AnimationTimer.h"

using apptest::FakeClock;
using apptest::Probe;

TEST(AnimationTimer, ResetAndTickMeasureTheCounter) {
    FakeClock clock;
    Orvel::AnimationTimer timer(&clock);
    EXPECT_DOUBLE_EQ(timer.LastSeconds(), 1.0 / 60.0);
    EXPECT_FLOAT_EQ(timer.FramesPerSecond(), 60.0f);
    EXPECT_EQ(timer.TickCounter(), 1u);
    EXPECT_DOUBLE_EQ(timer.AccumulatedSeconds(), 1.0 / 60.0);

    clock.AdvanceMilliseconds(20);
    timer.Tick();
    EXPECT_NEAR(timer.LastMilliseconds(), 20.0, 1e-9);
    EXPECT_NEAR(timer.LastSeconds(), 0.020, 1e-12);
    EXPECT_EQ(timer.TickCounter(), 2u);

    // The interval runs from the previous tick, not from the reset.
    clock.AdvanceMilliseconds(5);
    timer.Tick();
    EXPECT_NEAR(timer.LastMilliseconds(), 5.0, 1e-9);

    clock.AdvanceMilliseconds(100);
    timer.Reset();
    clock.AdvanceMilliseconds(7);
    timer.Tick();
    EXPECT_NEAR(timer.LastMilliseconds(), 7.0, 1e-9);
    EXPECT_EQ(timer.TickCounter(), 2u);
}

TEST(AnimationTimer, AveragesTheRateOverSixtyOneTicks) {
    FakeClock clock;
    Orvel::AnimationTimer timer(&clock);
    for (int i = 0; i < 60; ++i) {
        clock.AdvanceMilliseconds(10);
        timer.Tick();
    }
    // Still the value of the reset: the window is not full yet.
    EXPECT_FLOAT_EQ(timer.FramesPerSecond(), 60.0f);
    EXPECT_EQ(timer.WindowFrames(), 60u);
    clock.AdvanceMilliseconds(10);
    timer.Tick();
    const double accumulated = 1.0 / 60.0 + 61 * 0.010;
    EXPECT_NEAR(timer.FramesPerSecond(), 1.0 / (accumulated / 61) + 0.05, 1e-3);
    EXPECT_EQ(timer.WindowFrames(), 0u);
    EXPECT_DOUBLE_EQ(timer.AccumulatedSeconds(), 0.0);
}

TEST(AnimationTimer, ZeroFrequencyCountsAsOneAndIdleWindowKeepsRate) {
    FakeClock clock;
    clock.frequency = 0;
    Orvel::AnimationTimer timer(&clock);
    clock.ticks += 3;
    timer.Tick();
    EXPECT_NEAR(timer.LastSeconds(), 3.0, 1e-9);

    FakeClock still;
    Orvel::AnimationTimer idle(&still);
    for (int i = 0; i < 70; ++i) idle.Tick();
    // The window ends after a reset value of 1/60 s over 61 ticks, then a
    // window in which no time passed at all must not produce infinity.
    for (int i = 0; i < 70; ++i) idle.Tick();
    EXPECT_TRUE(std::isfinite(idle.FramesPerSecond()));
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        manager = Orvel::GameManager::Create(&clock);
        probe = new Probe(1, &log);
        probe->clock = &clock;
        manager->RegisterState(probe);
    }
    void TearDown() override { Orvel::GameManager::Destroy(); }

    FakeClock clock;
    std::vector<std::string> log;
    Orvel::GameManager* manager = nullptr;
    Probe* probe = nullptr;
};

TEST_F(FrameLoop, ThreeFixedStepsAfterASwitchWhateverTheRealTime) {
    manager->Update();
    ASSERT_EQ(manager->Current(), probe);
    // The switch updated the new state once itself, then the manager once more.
    ASSERT_EQ(probe->dts.size(), 2u);
    EXPECT_FLOAT_EQ(probe->dts[0], 1.0f / 120.0f);
    EXPECT_FLOAT_EQ(probe->dts[1], 1.0f / 120.0f);
    EXPECT_EQ(manager->FixedStepFrames(), 3);

    probe->dts.clear();
    for (int i = 0; i < 4; ++i) {
        clock.AdvanceSeconds(0.3);
        manager->Update();
    }
    ASSERT_EQ(probe->dts.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(probe->dts[i], 1.0f / 120.0f) << i;
    // Then the measured time again, clamped: a 0.3 s frame advances 0.05 s.
    EXPECT_FLOAT_EQ(probe->dts[3], 0.05f);
    EXPECT_GE(manager->TotalSeconds(), 1.2f);
}

TEST_F(FrameLoop, SwitchAfterAStallStartsFixedStepsAgain) {
    Probe* second = new Probe(2, &log);
    manager->RegisterState(second);
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceSeconds(0.02);
        manager->Update();
    }
    manager->SwitchState(2);
    clock.AdvanceSeconds(2.0);
    manager->Update();
    ASSERT_EQ(manager->Current(), second);
    // Entered and updated with the clamped step of the stalled frame ...
    ASSERT_EQ(second->dts.size(), 2u);
    EXPECT_FLOAT_EQ(second->dts[0], 0.05f);
    // ... then three fixed steps.
    second->dts.clear();
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceSeconds(1.0);
        manager->Update();
    }
    EXPECT_EQ(second->dts, std::vector<float>(3, 1.0f / 120.0f));
}

TEST_F(FrameLoop, StepBelowTheClampIsTheMeasuredTime) {
    for (int i = 0; i < 4; ++i) {
        clock.AdvanceSeconds(0.02);
        manager->Update();
    }
    probe->dts.clear();
    // 30 ms of the frame plus the limiter's sleep of the previous update.
    clock.ticks += 30000;
    manager->Update();
    ASSERT_EQ(probe->dts.size(), 1u);
    EXPECT_NEAR(probe->dts[0], 0.046f, 1e-5f);
}

TEST_F(FrameLoop, LimiterSleepsInStepsOfFourUntilTwelvePointSevenMilliseconds) {
    struct Case {
        double work;
        int sleeps;
    };
    const Case cases[] = {{0.0, 4}, {1.0, 3}, {5.0, 2}, {8.6, 2}, {8.8, 1}, {12.0, 1}, {12.75, 0}, {30.0, 0}};
    manager->Update();
    for (const Case& c : cases) {
        probe->workMilliseconds = c.work;
        clock.sleeps = 0;
        const int64_t start = clock.ticks;
        manager->Update();
        EXPECT_EQ(clock.sleeps, c.sleeps) << "work " << c.work;
        // Whatever the work, the update lasted at least 12.7 ms.
        EXPECT_GE(clock.ticks - start, 12700) << "work " << c.work;
    }
}
