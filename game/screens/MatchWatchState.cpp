#include "MatchWatchState.h"

#include <cstdio>

#include "engine/app/GameManager.h"
#include "engine/render/RAL.h"

namespace GAME {

namespace {
// Longer frames count as no time at all (the game was stalled, not playing).
constexpr float kMaxFrameStep = 0.1f;
}  // namespace

MatchWatchState::MatchWatchState(Match& m, WatchedWorlds& w, Listener* l)
    : Orvel::GameState(kStateId), match(&m), worlds(&w), listener(l) {}

bool MatchWatchState::Enter() {
    // The render layer exists by now; the pictures load once, before the first round.
    const bool arena = view.LoadArenaPictures();
    const bool animations = view.PrepareAnimations();
    picturesComplete = arena && animations;
    if (!arena) std::fprintf(stderr, "detonaut: some extra or special pictures are missing\n");
    if (!animations) std::fprintf(stderr, "detonaut: some animation sets could not be loaded\n");
    if (manager) manager->ResetTimers();
    return true;
}

void MatchWatchState::Update() {
    Orvel::GameState::Update();
    switch (match->Phase()) {
        case MatchPhase::StartRound:
            if (!match->StartRound()) break;  // tried again next frame
            if (worlds->Last() != view.WorldIndex()) {
                if (!view.LoadWorld(worlds->Last()))
                    std::fprintf(stderr, "detonaut: the pictures of world %d are incomplete\n", worlds->Last());
                // The load's time must not reach the game.
                if (manager) manager->ResetTimers();
            }
            break;
        case MatchPhase::Playing: {
            // The frame loop's step as the simulation counts it: 16.16, truncated.
            const float step = dt > kMaxFrameStep ? 0.0f : dt;
            match->Frame(Orvel::Fixed::FromRaw(static_cast<int32_t>(step * 65536.0f)), nullptr);
            ++framesPlayed;
            if (match->Phase() != MatchPhase::Playing) {
                pause = 0.0f;
                if (listener) listener->RoundEnded(*match);
            }
            break;
        }
        case MatchPhase::RoundDraw:
        case MatchPhase::RoundWon:
            pause += dt;
            if (pause >= kResultSeconds) {
                match->DismissResult();
                pause = 0.0f;
            }
            break;
        case MatchPhase::Over:
            if (!overReported) {
                overReported = true;
                if (listener) listener->MatchOver(*match);
            }
            pause += dt;
            if (pause >= kOverSeconds && manager) manager->SaveAndQuit(false);
            break;
    }
}

void MatchWatchState::Draw() {
    // Nothing to show until the first round has its world.
    const Playfield* field = match->Arena();
    if (field && view.WorldIndex() >= 0) {
        const uint32_t before = Orvel::RAL::Stats().drawCalls;
        view.Draw(*field, match->Roster());
        const uint32_t calls = Orvel::RAL::Stats().drawCalls - before;
        ++framesDrawn;
        drawCallsTotal += calls;
        if (calls > drawCallsMost) drawCallsMost = calls;
    }
    Orvel::GameState::Draw();
}

bool MatchWatchState::Navigate(Orvel::NavCode code) {
    if (code != Orvel::NavCode::Back && code != Orvel::NavCode::Pause) return false;
    if (manager) manager->SaveAndQuit(false);
    return true;
}

}  // namespace GAME
