#pragma once
// The window of detonaut --replay: a screen that feeds a recorded match into
// the match frame by frame and draws it.
#include <cstdint>

#include "engine/app/GameState.h"
#include "engine/core/Fixed.h"
#include "game/match/Match.h"
#include "game/match/ReplayPlayer.h"
#include "game/view/MatchView.h"

namespace Orvel {
class InputTrigger;
}

namespace ReplayWatch {

class ReplayWatchState : public Orvel::GameState {
public:
    static constexpr uint32_t kStateId = 101;
    // Recorded frames played per shown frame while fast forward is held.
    static constexpr int kFastForward = 4;
    // Seconds a round's outcome stays on screen, and the end.
    static constexpr float kResultSeconds = 1.5f;
    static constexpr float kEndSeconds = 3.0f;
    // Trigger ids of the replay's own keys (far from the profiles' ids).
    static constexpr int kPauseTrigger = 9301;
    static constexpr int kFastTrigger = 9302;
    static constexpr int kFastTabTrigger = 9303;

    ReplayWatchState(GAME::Match& match, GAME::ReplayPlayer& player);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Draw() override;
    // Escape ends the program, the pause key pauses.
    bool Navigate(Orvel::NavCode code) override;

    bool Paused() const { return paused; }
    GAME::ReplayPlayer::Status Status() const { return status; }

private:
    void AddKeys();
    void PlayFrames(int count);

    GAME::Match* match;
    GAME::ReplayPlayer* player;
    GAME::MatchView view;
    GAME::ReplayPlayer::Status status = GAME::ReplayPlayer::Status::Playing;
    Orvel::InputTrigger* pauseKey = nullptr;
    Orvel::InputTrigger* fastKey = nullptr;
    Orvel::InputTrigger* fastTabKey = nullptr;
    bool paused = false;
    bool reported = false;
    float wait = 0.0f;    // time the outcome or the end has been shown
    Orvel::Fixed budget;  // match time owed to the recording
};

// Plays the begun replay in a window; the process exit code.
struct WatchOptions {
    bool allowSoftwareGl = false;
    bool noSound = false;
    Orvel::StringDynA screenshotFile;
    long frames = 0;
};
int Run(GAME::Match& match, GAME::ReplayPlayer& player, const WatchOptions& options);

}  // namespace ReplayWatch
