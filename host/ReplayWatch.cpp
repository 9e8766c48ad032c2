/*
 * Shows a replay in the game's window as a GameState. Run copies the watch options into
 * HostOptions and registers the state with a new GameManager. It runs a HostWindow until the
 * window closes, then reads the state's status before destroying the manager. Each Update reads
 * the pause and fast keys and turns elapsed time into a budget that PlayFrames spends on recorded
 * steps. It holds for a while after each round. When the player stops, Update reports once and
 * quits after kEndSeconds. Enter adds the key triggers and Leave removes them.
 */
#include "ReplayWatch.h"

#include <cstdio>
#include <memory>

#include "AudioHost.h"
#include "HostWindow.h"
#include "ReplayRun.h"
#include "engine/app/GameManager.h"
#include "engine/input/Input.h"
#include "engine/input/InputTrigger.h"
#include "engine/input/KeyTable.h"

namespace ReplayWatch {

namespace {

// The most recorded frames one shown frame plays (a stalled window does not
// make the replay race to catch up).
constexpr int kMostFramesPerUpdate = 40;

// Returns null when there is no main Input, so every use of a key checks it first. The trigger is
// moved into Input, which then owns it.
Orvel::InputTrigger* AddKey(int id, const char* description, uint32_t scancode, bool noRepeat) {
    Orvel::Input* input = Orvel::Input::Main();
    if (!input) return nullptr;
    auto t = std::make_unique<Orvel::InputTrigger>(id, "", description, 0);
    t->binding.SetKey(scancode);
    t->noRepeat = noRepeat;
    return input->AddTrigger(std::move(t));
}

}  // namespace

ReplayWatchState::ReplayWatchState(GAME::Match& m, GAME::ReplayPlayer& p)
    : Orvel::GameState(kStateId), match(&m), player(&p) {}

void ReplayWatchState::AddKeys() {
    // The null checks keep a repeated Enter from adding a second trigger. Leave clears the
    // pointers so that the next Enter adds fresh ones.
    if (!pauseKey) pauseKey = AddKey(kPauseTrigger, "replay pause", Orvel::Dik::P, true);
    if (!fastKey) fastKey = AddKey(kFastTrigger, "replay fast forward", Orvel::Dik::F, false);
    if (!fastTabKey) fastTabKey = AddKey(kFastTabTrigger, "replay fast forward", Orvel::Dik::Tab, false);
}

bool ReplayWatchState::Enter() {
    const bool arena = view.LoadArenaPictures();
    const bool animations = view.PrepareAnimations();
    if (!arena) std::fprintf(stderr, "detonaut: some extra or special pictures are missing\n");
    if (!animations) std::fprintf(stderr, "detonaut: some animation sets could not be loaded\n");
    AddKeys();
    if (manager) manager->ResetTimers();
    return true;
}

void ReplayWatchState::Leave() {
    if (Orvel::Input* input = Orvel::Input::Main()) {
        // Each trigger is removed and its pointer cleared.
        for (Orvel::InputTrigger** t : {&pauseKey, &fastKey, &fastTabKey}) {
            if (*t) input->RemoveTrigger(*t);
            *t = nullptr;
        }
    }
    Orvel::GameState::Leave();
}

void ReplayWatchState::PlayFrames(int speed) {
    // The recorded steps set the pace: as much match time as has passed here.
    budget += Orvel::Fixed::FromRaw(static_cast<int32_t>(dt * 65536.0f)) * Orvel::Fixed::FromInt(speed);
    // At most 40 steps at speed 1, and 40 * kFastForward steps when fast.
    for (int n = 0; n < kMostFramesPerUpdate * speed && budget > Orvel::Fixed(); ++n) {
        const GAME::MatchPhase before = match->Phase();
        Orvel::Fixed step = player->NextStep();
        // A step the match does not count (too long, none) takes no time here either.
        if (step < Orvel::Fixed() || step > GAME::Match::kMaxStep) step = Orvel::Fixed();
        status = player->Step(*match);
        if (status != GAME::ReplayPlayer::Status::Playing) return;
        // The budget can go below zero on the last step. That overshoot is kept and paid off in
        // the next Update.
        budget -= step;
        // A new world is loaded only when the round's world changes to a valid (non-negative)
        // index.
        if (match->RoundWorld() != view.WorldIndex() && match->RoundWorld() >= 0) {
            if (!view.LoadWorld(match->RoundWorld()))
                std::fprintf(stderr, "detonaut: the pictures of world %d are incomplete\n",
                             static_cast<int>(match->RoundWorld()));
            if (manager) manager->ResetTimers();
        }
        // A round's end shows for a moment before the next one.
        if (before == GAME::MatchPhase::Playing && match->Phase() != GAME::MatchPhase::Playing) {
            // The budget is cleared and the wait reset, so the result pause in Update starts from
            // zero.
            budget = Orvel::Fixed();
            wait = 0.0f;
            return;
        }
    }
    // Budget left over after the step cap is dropped, so a slow window never makes the replay race
    // ahead later.
    if (budget > Orvel::Fixed()) budget = Orvel::Fixed();
}

void ReplayWatchState::Update() {
    Orvel::GameState::Update();
    // The pause key has noRepeat set, so holding it toggles once.
    if (pauseKey && pauseKey->IsPressed()) paused = !paused;
    if (paused) return;
    const bool fast = (fastKey && fastKey->IsHeld()) || (fastTabKey && fastTabKey->IsHeld());
    const int speed = fast ? kFastForward : 1;
    // After the player stops, the result is printed once. The window then closes after kEndSeconds
    // of unscaled time.
    if (status != GAME::ReplayPlayer::Status::Playing) {
        if (!reported) {
            reported = true;
            if (status == GAME::ReplayPlayer::Status::Diverged)
                std::printf("replay: %s\n", player->Error().CStr());
            else
                std::printf("replay: %d frames played, the end state %s the recording\n",
                            static_cast<int>(player->FramesPlayed()),
                            player->EndMatches(*match) ? "equals" : "differs from");
            std::fflush(stdout);
        }
        wait += dt;
        if (wait >= kEndSeconds && manager) manager->SaveAndQuit(false);
        return;
    }
    const GAME::MatchPhase phase = match->Phase();
    if (phase == GAME::MatchPhase::RoundWon || phase == GAME::MatchPhase::RoundDraw) {
        // The round-end pause counts time multiplied by speed, so fast forward shortens it as
        // well.
        wait += dt * static_cast<float>(speed);
        if (wait < kResultSeconds) return;
        wait = 0.0f;
    }
    PlayFrames(speed);
}

void ReplayWatchState::Draw() {
    const GAME::Playfield* field = match->Arena();
    // Drawing starts only when an arena exists and a world has been loaded (WorldIndex >= 0).
    if (field && view.WorldIndex() >= 0) view.Draw(*field, match->Roster());
    Orvel::GameState::Draw();
}

// Pause toggles playback, and Back quits without a replay of its own to save. Any other code is
// left to the caller (false).
bool ReplayWatchState::Navigate(Orvel::NavCode code) {
    if (code == Orvel::NavCode::Pause) {
        paused = !paused;
        return true;
    }
    if (code != Orvel::NavCode::Back) return false;
    if (manager) manager->SaveAndQuit(false);
    return true;
}

int Run(GAME::Match& match, GAME::ReplayPlayer& player, const WatchOptions& options) {
    HostOptions host;
    host.allowSoftwareGl = options.allowSoftwareGl;
    host.noSound = options.noSound;
    host.screenshotFile = options.screenshotFile;
    host.frames = options.frames;
    Orvel::GameManager* manager = HostWindow::CreateManager();
    auto made = std::make_unique<ReplayWatchState>(match, player);
    ReplayWatchState* state = made.get();
    manager->RegisterState(std::move(made));
    int code;
    {
        HostWindow window(host);
        code = window.Run();
    }
    // The status is read while the manager still holds the state, before Destroy.
    const GAME::ReplayPlayer::Status status = state->Status();
    Orvel::GameManager::Destroy();
    // A nonzero code from the window comes first. Otherwise a diverged replay gives kExitDiffers.
    if (code != 0) return code;
    if (status == GAME::ReplayPlayer::Status::Diverged) return ReplayRun::kExitDiffers;
    return 0;
}

}  // namespace ReplayWatch
