#include "AnimationTimer.h"

namespace Orvel {

AnimationTimer::AnimationTimer(Clock* c) : clock(c ? c : &Clock::System()) {
    int64_t frequency = clock->Frequency();
    if (frequency == 0) frequency = 1;
    millisecondsPerTick = 1000.0 / static_cast<double>(frequency);
    Reset();
}

void AnimationTimer::Reset() {
    lastSeconds = 1.0 / 60.0;
    lastCount = nowCount = clock->Now();
    tickCounter = 1;
    windowFrames = 0;
    accumulatedSeconds = 1.0 / 60.0;
    framesPerSecond = 60.0f;
}

void AnimationTimer::Tick() {
    // Zero marks "never ticked" for callers that compare counters.
    if (++tickCounter == 0) tickCounter = 1;
    nowCount = clock->Now();
    lastMilliseconds = static_cast<double>(nowCount - lastCount) * millisecondsPerTick;
    lastSeconds = lastMilliseconds * 0.001;
    accumulatedSeconds += lastSeconds;
    ++windowFrames;
    if (windowFrames > windowLength) {
        // A window in which no time passed at all keeps the previous rate
        // instead of dividing by zero.
        if (accumulatedSeconds > 0.0)
            framesPerSecond = static_cast<float>(1.0 / (accumulatedSeconds / windowFrames) + 0.05);
        windowFrames = 0;
        accumulatedSeconds = 0.0;
    }
    lastCount = nowCount;
}

}  // namespace Orvel
