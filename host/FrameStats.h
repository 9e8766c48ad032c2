#pragma once
// Frame times of a windowed run, asked for with DETONAUT_FRAME_STATS=N: after
// the first N frames (loading, the first fade) every frame's wall-clock time,
// the time spent drawing it (the manager's draw and the buffer swap, where a
// software renderer does its pixel work) and the process's CPU time (a
// software renderer's threads included) are summed, and the run prints their
// means as it ends. scripts/frame-rate.sh compares them side by side.
#include <chrono>
#include <cstdint>
#include <cstdio>

class FrameStats {
public:
    static constexpr const char* kVariable = "DETONAUT_FRAME_STATS";
    static constexpr int64_t kMaxSkippedFrames = 1000000;

    // Off without the variable; a value that is not a whole number from 0 to
    // kMaxSkippedFrames is reported on stderr and leaves it off.
    static FrameStats FromEnvironment();

    bool Active() const { return active; }
    // At the start of every frame.
    void FrameStarted();
    // Around the frame's drawing, swap included.
    void DrawStarted();
    void DrawEnded();
    // One line: the frames measured, ms per frame, frames per second, drawing
    // and CPU time per frame (nothing when too few frames ran).
    void Report(FILE* to) const;

private:
    using Clock = std::chrono::steady_clock;
    static double CpuSeconds();

    bool active = false;
    bool measuring = false;
    int64_t skip = 0;
    int64_t skipped = 0;
    int64_t framesFinished = 0;
    int64_t framesDrawn = 0;
    double drawSeconds = 0.0;
    // The frame under way: added once the next one starts.
    int64_t drawnPending = 0;
    double drawPending = 0.0;
    Clock::time_point measureStart;
    Clock::time_point lastFrameStart;
    Clock::time_point drawStart;
    double cpuAtStart = 0.0;
    double cpuAtLastFrame = 0.0;
};
