/*
 * Implements the real clock on std::chrono::steady_clock and a scaled clock whose elapsed time is
 * the base's multiplied by its factor and whose sleeps are divided by it.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace Orvel {

Clock& Clock::System() {
    static SteadyClock clock;
    return clock;
}

int64_t SteadyClock::Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SteadyClock::SleepMicroseconds(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Out-of-range factors are clamped, so 0 becomes 1 and 250 becomes 100.
ScaledClock::ScaledClock(Clock& b, int64_t f)
    : base(b),
      factor(f < 1            ? 1
             : f > kMaxFactor ? kMaxFactor
                              : f),
      origin(b.Now()) {}

// Counted from the moment the clock was made: the base counter itself,
// multiplied, could overflow.
int64_t ScaledClock::Now() { return (base.Now() - origin) * factor; }

void ScaledClock::Sleep(uint32_t ms) {
    // Widened to 64 bits before multiplying; for example, 16 ms at factor 4 sleeps 4000 us.
    const uint64_t us = static_cast<uint64_t>(ms) * 1000u / static_cast<uint64_t>(factor);
    base.SleepMicroseconds(us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us));
}

// Integer division truncates, so 99 us at factor 100 waits 0 us.
void ScaledClock::SleepMicroseconds(uint32_t us) { base.SleepMicroseconds(us / static_cast<uint32_t>(factor)); }

}  // namespace Orvel
