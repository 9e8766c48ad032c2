#pragma once
// A screen that shows a match of computer players as it is played: each
// frame the match advances by the frame loop's time step and the arena is
// drawn. Between rounds the outcome stays on screen for a moment; when the
// match is over the program ends. Used by "detonaut --simulate --watch".
#include <cstdint>

#include "engine/app/GameState.h"
#include "game/match/Match.h"
#include "game/view/MatchView.h"

namespace GAME {

// Tells which world each round was built on, so the view can load its pictures.
class WatchedWorlds : public WorldSource {
public:
    explicit WatchedWorlds(WorldSource& inner) : inner(&inner) {}
    bool LoadWorld(int32_t index, WorldInfo& out) override {
        last = index;
        return inner->LoadWorld(index, out);
    }
    int32_t Last() const { return last; }

private:
    WorldSource* inner;
    int32_t last = -1;
};

class MatchWatchState : public Orvel::GameState {
public:
    // An id of its own: it never meets the game's screens on one level.
    static constexpr uint32_t kStateId = 100;
    // Seconds a round's outcome stays on screen, and the end of the match.
    static constexpr float kResultSeconds = 2.0f;
    static constexpr float kOverSeconds = 3.0f;

    // Hears the match's progress (the simulation prints it).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void RoundEnded(Match& match) = 0;
        virtual void MatchOver(Match& match) = 0;
    };

    // The match must have begun; worlds is the source the match was made with.
    MatchWatchState(Match& match, WatchedWorlds& worlds, Listener* listener);

    bool Enter() override;
    void Update() override;
    void Draw() override;
    // Escape or Pause ends the program.
    bool Navigate(Orvel::NavCode code) override;

    MatchView& View() { return view; }
    // Whether the arena's own pictures and every animation set loaded.
    bool PicturesComplete() const { return picturesComplete; }
    int32_t FramesPlayed() const { return framesPlayed; }
    // The render layer's draw calls of the arena frames drawn so far.
    uint32_t FramesDrawn() const { return framesDrawn; }
    uint64_t DrawCallsTotal() const { return drawCallsTotal; }
    uint32_t DrawCallsMost() const { return drawCallsMost; }

private:
    Match* match;
    WatchedWorlds* worlds;
    Listener* listener;
    MatchView view;
    float pause = 0.0f;
    bool picturesComplete = false;
    bool overReported = false;
    int32_t framesPlayed = 0;
    uint32_t framesDrawn = 0;
    uint64_t drawCallsTotal = 0;
    uint32_t drawCallsMost = 0;
};

}  // namespace GAME
