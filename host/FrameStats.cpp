/*
 * Reads DETONAUT_FRAME_STATS into a FrameStats, then measures at frame boundaries. FrameStarted
 * skips the first N calls, opens the measuring window on the next one, and from then on folds the
 * previous frame's pending draw time into the totals. DrawStarted and DrawEnded accumulate only
 * while measuring, and Report turns the totals into means over the measured span.
 */
#include "FrameStats.h"

#include <sys/resource.h>

#include <cstdlib>

#include "OptionWords.h"

FrameStats FrameStats::FromEnvironment() {
    FrameStats stats;
    const char* text = std::getenv(kVariable);
    if (!text) return stats;
    int64_t n = 0;
    // Digits only: no sign, no spaces.
    if (!(*text >= '0' && *text <= '9') || !OptionWords::ParseNumber(text, 0, kMaxSkippedFrames, n)) {
        std::fprintf(stderr, "Detonaut: %s '%.40s' is not a whole number from 0 to %lld; no frame statistics\n",
                     kVariable, text, static_cast<long long>(kMaxSkippedFrames));
        return stats;
    }
    stats.active = true;
    stats.skip = n;
    return stats;
}

double FrameStats::CpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
    // User plus system CPU time of the whole process, with microseconds scaled to seconds.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void FrameStats::FrameStarted() {
    if (!active) return;
    // With skip 2, calls 1 and 2 return (skipped 0 and 1), and call 3 starts measuring; once
    // measuring, the short-circuit stops skipped from growing.
    if (!measuring && skipped++ < skip) return;
    // The frames counted are those finished by the start of this one: the
    // last frame of a run (a screenshot saved, the shutdown) never counts.
    const Clock::time_point now = Clock::now();
    const double cpu = CpuSeconds();
    // The first measured call only stamps the start and counts no frame.
    if (!measuring) {
        measuring = true;
        measureStart = now;
        cpuAtStart = cpu;
    } else {
        ++framesFinished;
        framesDrawn += drawnPending;
        drawSeconds += drawPending;
    }
    lastFrameStart = now;
    cpuAtLastFrame = cpu;
    drawnPending = 0;
    drawPending = 0.0;
}

void FrameStats::DrawStarted() {
    if (measuring) drawStart = Clock::now();
}

void FrameStats::DrawEnded() {
    if (!measuring) return;
    drawPending += std::chrono::duration<double>(Clock::now() - drawStart).count();
    ++drawnPending;
}

void FrameStats::Report(FILE* to) const {
    if (!active) return;
    if (framesFinished < 1) {
        std::fprintf(to, "frame stats: no frame measured after the first %lld\n", static_cast<long long>(skip));
        return;
    }
    // The span runs from the first measured start to the last frame start, the interval in which
    // framesFinished frames ended.
    const double seconds = std::chrono::duration<double>(lastFrameStart - measureStart).count();
    const double frames = static_cast<double>(framesFinished);
    const double ms = seconds * 1000.0 / frames;
    std::fprintf(to,
                 "frame stats: %lld frames after the first %lld in %.2f s: %.2f ms per frame (%.1f frames/s); "
                 "drawing %.2f ms per drawn frame (%lld drawn); CPU %.2f ms per frame\n",
                 static_cast<long long>(framesFinished), static_cast<long long>(skip), seconds, ms,
                 ms > 0.0 ? 1000.0 / ms : 0.0, framesDrawn ? drawSeconds * 1000.0 / framesDrawn : 0.0,
                 static_cast<long long>(framesDrawn), (cpuAtLastFrame - cpuAtStart) * 1000.0 / frames);
    std::fflush(to);
}
