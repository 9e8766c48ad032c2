#pragma once
// High-resolution stopwatch of the frame loop: measures the time between two
// ticks and keeps a frame rate averaged over a window of 60 ticks.
#include <cstdint>

#include "Clock.h"

namespace Orvel {

class AnimationTimer {
public:
    // A null clock means the real one.
    explicit AnimationTimer(Clock* clock = nullptr);

    // Starts a new measurement at the counter's present value.
    void Reset();
    // Ends the current interval and starts the next one.
    void Tick();

    double LastSeconds() const { return lastSeconds; }
    double LastMilliseconds() const { return lastMilliseconds; }
    float FramesPerSecond() const { return framesPerSecond; }
    uint32_t TickCounter() const { return tickCounter; }
    double AccumulatedSeconds() const { return accumulatedSeconds; }
    uint32_t WindowFrames() const { return windowFrames; }
    Clock& GetClock() const { return *clock; }

private:
    Clock* clock;
    double lastSeconds = 1.0 / 60.0;
    double lastMilliseconds = 1.0;
    double millisecondsPerTick = 1.0;
    int64_t lastCount = 0;
    int64_t nowCount = 0;
    double accumulatedSeconds = 0.0;
    float framesPerSecond = 30.0f;
    uint32_t tickCounter = 0;
    uint32_t windowFrames = 0;
    uint32_t windowLength = 60;
};

}  // namespace Orvel
