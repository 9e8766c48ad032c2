#pragma once
// The counter the frame timing reads. The game runs on the real steady clock;
// tests hand the manager a clock they advance by hand, so timing rules can be
// checked without waiting.
#include <cstdint>

namespace Orvel {

class Clock {
public:
    virtual ~Clock() = default;
    // Counter value in ticks; only differences matter.
    virtual int64_t Now() = 0;
    // Ticks per second (0 is read as 1 by the users).
    virtual int64_t Frequency() = 0;
    // Blocks the calling thread for about ms milliseconds.
    virtual void Sleep(uint32_t ms) = 0;
    // Blocks for about us microseconds; a clock that cannot wait less than a
    // millisecond waits the milliseconds rounded up.
    virtual void SleepMicroseconds(uint32_t us) { Sleep((us + 999u) / 1000u); }

    // The process-wide real clock.
    static Clock& System();
};

// std::chrono::steady_clock in nanoseconds, std::this_thread::sleep_for.
class SteadyClock : public Clock {
public:
    int64_t Now() override;
    int64_t Frequency() override { return 1000000000; }
    void Sleep(uint32_t ms) override;
    void SleepMicroseconds(uint32_t us) override;
};

// A clock that runs `factor` times faster than the one beneath it: its time
// since it was made is the base clock's multiplied by the factor, and its
// sleeps last a factor-th as long. The frame loop measures, limits and steps
// on it exactly as on the real clock; only the waiting between frames
// shrinks, so tests play a whole match in seconds.
class ScaledClock : public Clock {
public:
    static constexpr int64_t kMaxFactor = 100;

    // The factor is kept within 1..kMaxFactor. The base clock must outlive this one.
    ScaledClock(Clock& base, int64_t factor);
    int64_t Now() override;
    int64_t Frequency() override { return base.Frequency(); }
    void Sleep(uint32_t ms) override;
    void SleepMicroseconds(uint32_t us) override;
    int64_t Factor() const { return factor; }

private:
    Clock& base;
    int64_t factor;
    int64_t origin;
};

}  // namespace Orvel
