#include "NetworkMatchStep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "game/match/Match.h"
#include "game/match/MatchRollback.h"
#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/net/NetworkGame.h"

namespace GAME {

namespace {

bool Ended(MatchPhase p) { return p != MatchPhase::Playing && p != MatchPhase::StartRound; }

// The guess of a round's first frames before the host's first arrives.
const Orvel::Fixed kFirstStepGuess = Orvel::Fixed::FromRaw(Orvel::Fixed::kOne / 60);

}  // namespace

void ApplyNetworkModes(const NetworkGame& session, MatchRules& rules) {
    for (int i = 0; i < MatchRules::kPlayers && i < NetworkGame::kSlots; ++i)
        rules.playerModes[i] = session.SlotMode(i);
}

NetworkMatchStep::NetworkMatchStep(NetworkGame& s, Match& m, Orvel::RandomGenerator& r)
    : session(&s), match(&m), rng(&r), lead(MatchRollback::kMaxPredictedFrames), lastStep(kFirstStepGuess) {}

NetworkMatchStep::~NetworkMatchStep() = default;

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
    predicting = false;
    session->SetPredicting(false);
    if (session->IsHost()) session->SetPlayedFrame(round, 0);
    return true;
}

void NetworkMatchStep::Simulated() {
    ++frames;
    if (session->IsHost()) session->SetPlayedFrame(round, frames);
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
    if (session->IsHost() || !session->Predicted()) return;
    // From here the round is played ahead of the host's frames.
    if (!rollback) rollback = std::make_unique<MatchRollback>(*match, match->Sounds());
    // Every frame is hashed for an observer, else only those the host compares.
    rollback->SetHashInterval(observer ? 1 : session->HashInterval());
    rollback->BeginRound(lastStep);
    shown = ShownFigures();
    predicting = true;
    trailing = 0.0f;
    std::fill(std::begin(carriedPresses), std::end(carriedPresses), 0);
}

int NetworkMatchStep::Frame(Orvel::Fixed hostStep) {
    if (startPending) {
        TakePendingStart();
        return 0;
    }
    if (predicting) return PredictedFrame();
    if (match->Phase() != MatchPhase::Playing) return 0;
    ProfileInput inputs[NetworkGame::kSlots];
    if (session->IsHost()) {
        session->SendLocalInputs();
        session->ApplyTaggedInputs();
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
    // What was guessed is undone: from here on only the host's frames count.
    if (predicting) {
        simulated += ConfirmArrived();
        StopPredicting();
    }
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

MatchPhase NetworkMatchStep::ShownPhase() const {
    if (!predicting) return match->Phase();
    const MatchPhase confirmed = rollback->ConfirmedPhase();
    return Ended(confirmed) ? confirmed : MatchPhase::Playing;
}

int32_t NetworkMatchStep::NextOwnFrame() const { return predicting ? rollback->PresentFrame() + 1 : frames + 1; }

void NetworkMatchStep::StopPredicting() {
    if (!predicting) return;
    predicting = false;
    session->SetPredicting(false);
    if (!rollback->DropPredictions()) {
        std::fprintf(stderr, "detonaut: the match could not go back to the host's frame %d (no memory)\n",
                     rollback->ConfirmedFrame());
        outOfStep = true;
    }
}

int NetworkMatchStep::ConfirmArrived() {
    ProfileInput inputs[NetworkGame::kSlots];
    Orvel::Fixed step;
    int confirmedNow = 0;
    while (!outOfStep && !Ended(rollback->ConfirmedPhase()) && session->NextFrame(step, inputs)) {
        if (!Simulates(step)) continue;
        const int32_t frame = rollback->ConfirmedFrame() + 1;
        // Reconciled at once, so that a round the host ended here is known
        // to have ended before any later frame is taken for it.
        if (!rollback->Confirm(frame, inputs, step) || !Reconcile()) {
            std::fprintf(stderr, "detonaut: the host's frame %d of round %d could not be played here\n", frame, round);
            outOfStep = true;
            break;
        }
        lastStep = step;
        frames = frame;
        ++confirmedNow;
        const bool reported = session->WantsStateHash(round, frame);
        uint64_t hash = 0;
        if ((!reported && !observer) || !rollback->ConfirmedHash(frame, hash)) continue;
        if (reported && !session->ReportStateHash(round, frame, hash)) outOfStep = true;
        if (observer) observer->AfterFrame(round, frame, hash);
    }
    return confirmedNow;
}

bool NetworkMatchStep::Reconcile() {
    // Most confirmed frames were guessed right: nothing to go back for.
    if (!rollback->Differs()) return true;
    // Where every figure stands in the present before and after: what a
    // player sees jump (a figure that died or was born by it is left out).
    const Players& roster = match->Roster();
    GridPosition before[Players::kCount];
    bool standing[Players::kCount];
    for (int i = 0; i < Players::kCount; ++i) {
        before[i] = roster[i].position;
        standing[i] = roster[i].IsActive() && !roster[i].IsDead();
    }
    const int32_t present = rollback->PresentFrame();
    const auto start = std::chrono::steady_clock::now();
    const int32_t redone = rollback->Reconcile();
    if (redone <= 0) return redone == 0;
    frameResimulationMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (rollback->PresentFrame() != present) return true;
    for (int i = 0; i < Players::kCount; ++i) {
        if (!standing[i] || !roster[i].IsActive() || roster[i].IsDead()) continue;
        const float cellsX = (before[i].x - roster[i].position.x).ToFloat();
        const float cellsY = (before[i].y - roster[i].position.y).ToFloat();
        if (cellsX == 0.0f && cellsY == 0.0f) continue;
        // On the screen the figure starts from where it was shown.
        float& gx = shown.glideX[i];
        float& gy = shown.glideY[i];
        gx += cellsX;
        gy += cellsY;
        if (std::fabs(gx) > kLongestGlide || std::fabs(gy) > kLongestGlide) gx = gy = 0.0f;
        const double dx = static_cast<double>(cellsX) * cellWidth;
        const double dy = static_cast<double>(cellsY) * cellHeight;
        const double moved = std::sqrt(dx * dx + dy * dy);
        ++figures.corrections;
        figures.correctionSum += moved;
        figures.largestCorrection = std::max(figures.largestCorrection, moved);
    }
    return true;
}

int NetworkMatchStep::FramesAhead() {
    const int32_t ahead = rollback->PresentFrame() - rollback->ConfirmedFrame();
    const int32_t behind = lead.Lead() - ahead;
    trailing += (static_cast<float>(behind) - trailing) / 16.0f;
    // Far behind (a round's start, a new lead): a few frames at once. Else
    // one per displayed frame, and one more or one less when the smoothed
    // distance says the present drifts (a display slower or faster than
    // the host's frames). A frame less is a frame the player's own input
    // waits, so only a steady drift makes one; a lead that shrank a little
    // is left to cost a frame or two more of guessing.
    if (behind >= 6) return std::min(behind - 1, 4);
    if (trailing > 2.0f) return 2;
    if (trailing < -2.5f) return 0;
    return 1;
}

int NetworkMatchStep::PredictedFrame() {
    session->HoldFrames(false);
    session->SetPredicting(true);
    frameResimulationMs = 0.0;
    for (int i = 0; i < ShownFigures::kCount; ++i) {
        shown.glideX[i] *= kGlideKept;
        shown.glideY[i] *= kGlideKept;
        if (std::fabs(shown.glideX[i]) < 0.01f && std::fabs(shown.glideY[i]) < 0.01f)
            shown.glideX[i] = shown.glideY[i] = 0.0f;
    }
    const int confirmedNow = ConfirmArrived();
    ++figures.displayFrames;
    figures.resimulationMs += frameResimulationMs;
    figures.longestResimulationMs = std::max(figures.longestResimulationMs, frameResimulationMs);
    if (outOfStep) return confirmedNow;
    if (Ended(rollback->ConfirmedPhase())) {
        // The round is over for good; what remains is the result.
        predicting = false;
        session->SetPredicting(false);
        return confirmedNow;
    }
    int32_t timingRound = 0, timingFrame = 0, arrived = 0;
    if (session->TakeInputTiming(timingRound, timingFrame, arrived) && timingRound == round)
        lead.Arrived(timingRound, timingFrame, arrived);

    ProfileInput own[NetworkGame::kSlots];
    const uint32_t mask = session->ReadOwnInputs(own);
    constexpr int32_t kPresses = InputPrimary | InputSecondary;
    for (int i = 0; i < NetworkGame::kSlots; ++i) {
        own[i].bits |= carriedPresses[i];
        carriedPresses[i] = 0;
    }
    // What goes to the host: the inputs as read, presses and all.
    ProfileInput read[NetworkGame::kSlots];
    std::copy(std::begin(own), std::end(own), std::begin(read));
    // A frame held back for a drift is one where this machine's players did
    // nothing new: a new key or press is played at once all the same.
    bool fresh = false;
    for (int i = 0; i < NetworkGame::kSlots; ++i)
        if (((mask >> i) & 1u) && (own[i].bits != lastOwnBits[i])) fresh = true;
    const int wanted = std::max(FramesAhead(), fresh ? 1 : 0);
    int played = 0;
    int32_t firstFrame = 0;
    for (int k = 0; k < wanted; ++k) {
        const int32_t frame = rollback->PresentFrame() + 1;
        if (!rollback->AdvancePredicted(own, mask)) break;
        if (played++ == 0) {
            firstFrame = frame;
            for (int i = 0; i < NetworkGame::kSlots; ++i) {
                lastOwnBits[i] = own[i].bits;
                if ((mask >> i) & 1u) session->NoteShown(i, own[i]);
            }
            // Presses belong to the first frame they are played in.
            for (ProfileInput& in : own) in.bits &= ~kPresses;
        }
    }
    if (played == 0) {
        // Nothing played ahead now: the presses wait for the next frame that is.
        for (int i = 0; i < NetworkGame::kSlots; ++i) carriedPresses[i] = own[i].bits & kPresses;
        session->SendTaggedInputs(round, 0, own, 0);
        UpdateShown();
        return confirmedNow;
    }
    session->SendTaggedInputs(round, firstFrame, read, mask);
    lead.Sent(round, firstFrame, rollback->ConfirmedFrame());
    UpdateShown();
    return confirmedNow;
}

void NetworkMatchStep::UpdateShown() {
    shown.confirmed = rollback->ConfirmedEnd();
    const Players& roster = match->Roster();
    for (int i = 0; i < ShownFigures::kCount; ++i)
        shown.held[i] = shown.confirmed && roster[i].IsDead() &&
                        shown.confirmed->players[i].state != static_cast<int32_t>(PlayerState::Dead);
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
