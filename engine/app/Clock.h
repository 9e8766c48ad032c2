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

    // The process-wide real clock.
    static Clock& System();
};

// std::chrono::steady_clock in nanoseconds, std::this_thread::sleep_for.
class SteadyClock : public Clock {
public:
    int64_t Now() override;
    int64_t Frequency() override { return 1000000000; }
    void Sleep(uint32_t ms) override;
};

}  // namespace Orvel
