#include "Clock.h"

#include <chrono>
#include <thread>

namespace Orvel {

Clock& Clock::System() {
    static SteadyClock clock;
    return clock;
}

int64_t SteadyClock::Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace Orvel
