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
    // 3 ms of the frame plus the limiter's sleeps of the previous update:
    // with 3 ms drawn before it, it waited 10 ms more (4, 4 and what was left).
    clock.AdvanceMilliseconds(3.0);
    manager->Update();
    probe->dts.clear();
    clock.AdvanceMilliseconds(30.0);
    manager->Update();
    ASSERT_EQ(probe->dts.size(), 1u);
    EXPECT_NEAR(probe->dts[0], 0.040f, 1e-5f);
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
        // Whatever the work, the update lasted at least 12.7 ms, and the last
        // sleep was only what was left (this clock sleeps whole milliseconds).
        EXPECT_GE(clock.ticks - start, 12700) << "work " << c.work;
        if (c.work < 12.7) {
            EXPECT_LT(clock.ticks - start, 13700) << "work " << c.work;
        }
    }
}

TEST_F(FrameLoop, LimiterCountsTheDrawingOfThePreviousFrame) {
    struct Case {
        double drawing, work;
        int sleeps;
    };
    // A software renderer's 11 ms of drawing leave one sleep where the update
    // alone would have slept three times; drawing past the minimum none.
    const Case cases[] = {{0.0, 1.0, 3}, {4.0, 1.0, 2}, {8.0, 1.0, 1}, {11.0, 1.0, 1}, {12.0, 1.0, 0}, {20.0, 0.0, 0}};
    manager->Update();
    for (const Case& c : cases) {
        probe->workMilliseconds = c.work;
        const int64_t frameStart = clock.ticks;
        clock.AdvanceMilliseconds(c.drawing);
        clock.sleeps = 0;
        manager->Update();
        EXPECT_EQ(clock.sleeps, c.sleeps) << "drawing " << c.drawing;
        // Drawing and update together still last at least 12.7 ms.
        EXPECT_GE(clock.ticks - frameStart, 12700) << "drawing " << c.drawing;
    }
}

namespace {

// A clock moved by hand whose sleeps may be shorter than a millisecond, as a
// scaled clock's are.
class MicroClock : public apptest::FakeClock {
public:
    void SleepMicroseconds(uint32_t us) override {
        ++sleeps;
        ticks += us;
    }
};

}  // namespace

TEST(ScaledClock, RunsFactorTimesFasterAndSleepsAFactorthAsLong) {
    struct Case {
        int64_t asked, factor;
    };
    // Factors outside 1..100 are kept inside.
    const Case cases[] = {{1, 1}, {4, 4}, {10, 10}, {100, 100}, {0, 1}, {-5, 1}, {101, 100}, {1000000, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        MicroClock base;
        Orvel::ScaledClock scaled(base, c.asked);
        EXPECT_EQ(scaled.Factor(), c.factor);
        EXPECT_EQ(scaled.Frequency(), base.Frequency());
        const int64_t start = scaled.Now();
        base.AdvanceMilliseconds(3.0);
        EXPECT_EQ(scaled.Now() - start, 3000 * c.factor);
        // A sleep of 4 ms of the scaled clock is a factor-th of it on the base.
        const int64_t before = base.ticks;
        scaled.Sleep(4);
        EXPECT_EQ(base.ticks - before, 4000 / c.factor);
        EXPECT_EQ(base.sleeps, 1);
        scaled.SleepMicroseconds(1000);
        EXPECT_EQ(base.ticks - before, 4000 / c.factor + 1000 / c.factor);
    }
    // A base that sleeps whole milliseconds only rounds up.
    apptest::FakeClock coarse;
    Orvel::ScaledClock scaled(coarse, 10);
    scaled.Sleep(4);
    EXPECT_EQ(coarse.sleeps, 1);
    EXPECT_EQ(coarse.ticks, 1000000 + 1000);
}

namespace {

// What one update of the frame loop does, in milliseconds of game time: the
// state's work and the time until the next update begins (drawing).
struct FrameWork {
    double work, draw;
};

struct LoopRun {
    std::vector<float> dts;
    int sleeps = 0;
    int64_t baseMicroseconds = 0;  // time that passed on the base clock
};

// Plays the frames on a clock `factor` times faster than the base clock (0:
// on the base clock itself), each frame's work and drawing taking a
// factor-th as long on the base clock.
LoopRun PlayFrames(int64_t factor, const std::vector<FrameWork>& frames) {
    MicroClock base;
    Orvel::ScaledClock scaled(base, factor);
    Orvel::Clock* clock = factor == 0 ? static_cast<Orvel::Clock*>(&base) : &scaled;
    const int64_t divisor = factor == 0 ? 1 : factor;
    Orvel::GameManager* manager = Orvel::GameManager::Create(clock);
    auto* probe = new Probe(1, nullptr);
    probe->clock = &base;
    manager->RegisterState(probe);
    const int64_t start = base.ticks;
    for (const FrameWork& f : frames) {
        probe->workMilliseconds = f.work / static_cast<double>(divisor);
        manager->Update();
        base.AdvanceMilliseconds(f.draw / static_cast<double>(divisor));
    }
    LoopRun run;
    run.dts = probe->dts;
    run.sleeps = base.sleeps;
    run.baseMicroseconds = base.ticks - start;
    Orvel::GameManager::Destroy();
    return run;
}

}  // namespace

TEST(ScaledClock, TheFrameLoopSimulatesTheSameFramesOnlyWaitingLess) {
    // Quick frames the limiter stretches, slow ones beyond the step clamp,
    // a stall, and quick ones again.
    const std::vector<FrameWork> frames = {
        {0.0, 2.0},   {1.0, 0.5},   {3.0, 3.0}, {8.6, 0.0}, {12.0, 1.0}, {20.0, 5.0},
        {40.0, 30.0}, {0.5, 200.0}, {2.0, 1.0}, {6.0, 2.0}, {0.0, 0.0},  {0.1, 0.1},
    };
    // The reference: the loop on the plain clock.
    const LoopRun real = PlayFrames(0, frames);
    ASSERT_EQ(real.dts.size(), frames.size() + 1) << "the switch's own update comes first";
    EXPECT_GT(real.sleeps, 0);
    for (int64_t factor : {1, 2, 4, 10, 100}) {
        SCOPED_TRACE(factor);
        const LoopRun scaled = PlayFrames(factor, frames);
        // Every update runs with the very step it has in real time (fixed
        // steps after the switch, measured ones, clamped ones) ...
        EXPECT_EQ(scaled.dts, real.dts);
        EXPECT_EQ(scaled.sleeps, real.sleeps);
        // ... and the whole run takes a factor-th of the time.
        EXPECT_EQ(scaled.baseMicroseconds * factor, real.baseMicroseconds);
    }
}
