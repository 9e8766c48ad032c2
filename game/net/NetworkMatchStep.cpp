#include "NetworkMatchStep.h"

#include "game/match/Match.h"
#include "game/match/MatchRules.h"
#include "game/net/NetworkGame.h"

namespace GAME {

void ApplyNetworkModes(const NetworkGame& session, MatchRules& rules) {
    for (int i = 0; i < MatchRules::kPlayers && i < NetworkGame::kSlots; ++i)
        rules.playerModes[i] = session.SlotMode(i);
}

NetworkMatchStep::NetworkMatchStep(NetworkGame& s, Match& m, Orvel::RandomGenerator& r)
    : session(&s), match(&m), rng(&r) {}

bool NetworkMatchStep::Simulates(Orvel::Fixed step) { return step > Orvel::Fixed() && step <= Match::kMaxStep; }

bool NetworkMatchStep::BeginRound() {
    if (session->IsHost()) {
        if (match->Phase() != MatchPhase::StartRound) return false;
        // A round whose world did not load is tried again with the seed the
        // clients already have: a second round start would find them holding
        // the first.
        if (!startTaken) {
            session->StartRound();
            seed = session->Seed();
            startTaken = true;
        }
    } else {
        session->HoldFrames(false);
        if (!startTaken) {
            // A result still shown on this machine closes: the host has moved on.
            const MatchPhase p = match->Phase();
            if (p == MatchPhase::RoundWon || p == MatchPhase::RoundDraw) {
                if (!session->TakeRoundStart()) return false;
                match->DismissResult();
            } else if (p != MatchPhase::StartRound || !session->TakeRoundStart()) {
                return false;
            }
            startTaken = true;
            seed = session->Seed();
        }
        if (match->Phase() != MatchPhase::StartRound) {
            // The match is over here: a round start the host should not have sent.
            startTaken = false;
            return false;
        }
    }
    rng->Seed(static_cast<uint32_t>(seed));
    if (!match->StartRound()) return false;
    startTaken = false;
    startPending = true;
    frames = 0;
    round = match->RoundsPlayed();
    return true;
}

void NetworkMatchStep::Simulated() {
    ++frames;
    // The whole match state is hashed only for a frame someone compares.
    const bool reported = session->WantsStateHash(round, frames);
    if (!reported && !observer) return;
    const uint64_t hash = match->StateHash();
    if (reported && !session->ReportStateHash(round, frames, hash)) outOfStep = true;
    if (observer) observer->AfterFrame(round, frames, hash);
}

void NetworkMatchStep::TakePendingStart() {
    // Every machine starts the round's play from the same generator state,
    // whatever the building of the round drew.
    startPending = false;
    rng->Seed(static_cast<uint32_t>(seed));
}

int NetworkMatchStep::Frame(Orvel::Fixed hostStep) {
    if (startPending) {
        TakePendingStart();
        return 0;
    }
    if (match->Phase() != MatchPhase::Playing) return 0;
    ProfileInput inputs[NetworkGame::kSlots];
    if (session->IsHost()) {
        session->SendLocalInputs();
        session->FrameSync(hostStep);
        for (int i = 0; i < NetworkGame::kSlots; ++i)
            if (!session->SlotInput(i, inputs[i])) inputs[i] = ProfileInput();
        if (!Simulates(hostStep)) return 0;
        match->Frame(hostStep, inputs);
        Simulated();
        return 1;
    }
    // A pipelined round plays one frame per display frame from the jitter
    // buffer, and every frame it holds beyond the buffer besides: a display
    // slower than the host's frames (a busy machine draws slowly) shows the
    // newest frames it can, as a client without a window does, instead of
    // falling behind by the frames it could not draw. A stop-and-wait round
    // plays whatever came.
    session->HoldFrames(true);
    int budget = -1;
    if (session->Pipelined()) budget = PipelinedBudget(session->PlayableFrames());
    return PlayQueued(budget);
}

int NetworkMatchStep::PipelinedBudget(size_t held) {
    // The client waits for kJitterFrames in hand and plays one, so it shows
    // the frame kJitterFrames - 1 behind the newest: whatever it holds
    // beyond that is played now.
    const size_t keep = NetworkGame::kJitterFrames - 1;
    return held > keep + 1 ? static_cast<int>(held - keep) : 1;
}

int NetworkMatchStep::CatchUp() {
    if (session->IsHost()) return 0;
    int simulated = 0;
    // A client that lags may hold a round start and the frames after it when
    // the host leaves the match: it begins that round as its own frames would
    // have (each pass takes one round start, so this ends), and the start's
    // re-seeding comes before the round's first frame as it does in Frame.
    for (;;) {
        if (!startPending && match->Phase() != MatchPhase::Playing && !BeginRound()) break;
        if (startPending) TakePendingStart();
        simulated += PlayQueued(-1);
        if (match->Phase() == MatchPhase::Playing) break;
    }
    return simulated;
}

int NetworkMatchStep::PlayQueued(int budget) {
    ProfileInput inputs[NetworkGame::kSlots];
    int simulated = 0;
    Orvel::Fixed step;
    while (budget-- != 0 && match->Phase() == MatchPhase::Playing && session->NextFrame(step, inputs)) {
        if (!Simulates(step)) continue;
        match->Frame(step, inputs);
        Simulated();
        ++simulated;
    }
    return simulated;
}

void NetworkMatchStep::MessageFrame(Orvel::Fixed hostStep) {
    if (session->IsHost()) {
        session->FrameSync(hostStep);
    } else {
        session->HoldFrames(false);
        session->DropStaleFrames();
    }
}

}  // namespace GAME
