/*
 * Shows one begun simulated match in the game's window. A Reporter listener prints each round's
 * result and the match's end when the watch screen calls it. Run makes the manager, hands it a
 * MatchWatchState tied to the match, runs the window loop, then prints the frame cost and the
 * match's state hash.
 */
#include "SimulateWatch.h"

#include <memory>
#include <sys/resource.h>

#include <cstdio>

#include "HostWindow.h"
#include "engine/app/GameManager.h"
#include "game/match/Match.h"
#include "game/match/Players.h"
#include "game/screens/MatchWatchState.h"

namespace SimulateWatch {

namespace {

// Prints the outcome of each round as it happens.
class Reporter : public GAME::MatchWatchState::Listener {
public:
    explicit Reporter(bool quiet) : quiet(quiet) {}
    void RoundEnded(GAME::Match& match) override {
        if (quiet) return;
        // A winner is named only in the RoundWon phase; any other phase at a round's end prints a
        // draw.
        GAME::Player* winner = match.Phase() == GAME::MatchPhase::RoundWon ? match.Roster().LastSide() : nullptr;
        if (winner)
            std::printf("round %d: winner slot %d\n", match.RoundsPlayed(), winner->index);
        else
            std::printf("round %d: draw\n", match.RoundsPlayed());
        std::fflush(stdout);
    }
    void MatchOver(GAME::Match& match) override {
        // Unlike RoundEnded, this ignores quiet, so --quiet output still shows each match's end.
        GAME::Player* leader = match.Roster().Leader();
        if (leader)
            std::printf("match over: winner slot %d after %d rounds\n", leader->index, match.RoundsPlayed());
        else
            std::printf("match over: no winner after %d rounds\n", match.RoundsPlayed());
        std::fflush(stdout);
    }

private:
    bool quiet;
};

}  // namespace

int Run(GAME::Match& match, GAME::WatchedWorlds& watched, const WatchOptions& options) {
    Reporter reporter(options.quiet);
    HostOptions host;
    host.allowSoftwareGl = options.allowSoftwareGl;
    host.noSound = options.noSound;
    host.screenshotFile = options.screenshotFile;
    host.frames = options.frames;
    // The only screen of this run; registered first, it is the one shown.
    Orvel::GameManager* manager = HostWindow::CreateManager();
    auto made = std::make_unique<GAME::MatchWatchState>(match, watched, &reporter);
    // Kept before ownership moves to the manager, so the counters can be read after the window
    // loop; it stays valid until Destroy.
    GAME::MatchWatchState* state = made.get();
    manager->RegisterState(std::move(made));
    int code;
    {
        // The block closes the window before the statistics are read and the manager is destroyed.
        HostWindow window(host);
        code = window.Run();
    }
    // What the frames cost: the render layer's draw calls and this process's CPU time.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User 1 s 500000 µs plus system 0 s 250000 µs gives 1.75 s; over 350 frames that is 5.00 ms
    // per frame.
    const double cpu =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // With no frame drawn the line is skipped, so the averages never divide by zero.
    if (const uint32_t frames = state->FramesDrawn())
        std::printf(
            "watch: %u arena frames, draw calls per frame %.1f on average, %u at most; "
            "CPU time %.2f ms per frame (%.2f s in all)\n",
            frames, static_cast<double>(state->DrawCallsTotal()) / frames, state->DrawCallsMost(),
            cpu * 1000.0 / frames, cpu);
    std::printf("state hash: %016llx\n", static_cast<unsigned long long>(match.StateHash()));
    // The states go with the manager, before the match they look at.
    Orvel::GameManager::Destroy();
    return code;
}

}  // namespace SimulateWatch
