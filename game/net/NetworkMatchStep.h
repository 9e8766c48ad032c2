#pragma once
// The lock-step of a network match's rounds, shared by the match screen and
// the headless network peer so that both run the same code.
//
// Host: each round it draws a seed and sends the round start; every frame it
// reads its own slots' inputs, sends the frame time with the ten inputs and
// simulates that frame with exactly those numbers. Client: it starts a round
// when the host's round start is next in its stream and simulates every frame
// message in order, never just the newest. The first frame after a round
// start only re-seeds the generator on every machine, so that all start the
// round's play from the same generator state.
//
// After each simulated frame the machine's match-state hash goes to the
// session (the host sends it now and then, a client compares), and to an
// optional observer. Frames are counted per round from 1; a frame step of 0
// (or one the match does not accept) simulates nothing and is not counted,
// so the count is the same on every machine.
//
// A predicted round (every client is ours): the host plays as above, its own
// players' inputs at once, and its clients' inputs in the frames they were
// meant for (late ones in the next frame it plays). A client plays ahead of
// the frames the host confirmed (MatchRollback): each displayed frame it
// confirms what the host sent (going back and playing again where a guess
// was wrong), then plays one frame ahead with its own players' inputs,
// which go to the host tagged with that frame; the others' inputs are
// guessed. It runs as far ahead as its inputs take to reach the host
// (NetworkRollbackLead), a frame more or less per displayed frame to stay
// there. The state hashes, the observer and the frame count follow the
// confirmed frames only, and a round ends on a client only when the host's
// frames say so.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/MatchTypes.h"
#include "game/match/ShownFigures.h"
#include "game/net/NetworkRollbackLead.h"

namespace GAME {

class Match;
class MatchRollback;
class NetworkGame;
struct MatchRules;
enum class MatchPhase : int32_t;

// The players' modes of a network match: taken slots are people, free ones
// are off (no computer players over the network).
void ApplyNetworkModes(const NetworkGame& session, MatchRules& rules);

class NetworkMatchStep {
public:
    // Sees every simulated frame (after it was simulated and reported).
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void AfterFrame(int32_t round, int32_t frame, uint64_t hash) = 0;
    };

    // All borrowed; they must outlive the step.
    NetworkMatchStep(NetworkGame& session, Match& match, Orvel::RandomGenerator& rng);
    ~NetworkMatchStep();
    NetworkMatchStep(const NetworkMatchStep&) = delete;
    NetworkMatchStep& operator=(const NetworkMatchStep&) = delete;

    // Round start. Host: the session draws and sends the seed; the generator
    // takes it and the match builds its round. Client: only when the host's
    // round start is next in the stream (a result still shown is closed
    // first). True when the round started; false: try again next frame.
    bool BeginRound();
    // One display frame of play (see the top of this file); the number of
    // frames simulated (a client may simulate several, or none). A client of
    // a pipelined round plays one frame from its jitter buffer, and all it
    // holds beyond the buffer besides (PipelinedBudget).
    int Frame(Orvel::Fixed hostStep);
    // A pipelined client holding this many playable frames plays this many
    // in one display frame: one, or all but kJitterFrames - 1.
    static int PipelinedBudget(size_t held);
    // While a round's result is shown: the host keeps sending frames (no
    // simulation) so that the clients keep hearing from it; a client drops
    // the stale ones.
    void MessageFrame(Orvel::Fixed hostStep);
    // Client: simulates every frame it holds at once (the host has left the
    // round, so nothing is left to even out), beginning the rounds the host
    // began meanwhile; the number simulated.
    int CatchUp();

    // Frames simulated in the present round (1 after its first).
    int32_t FramesInRound() const { return frames; }
    // The round's number (1 for the first), 0 before the first.
    int32_t Round() const { return round; }
    // A round has started and its re-seeding frame has not come yet.
    bool StartPending() const { return startPending; }
    // A client's state hash differed from the host's at some frame.
    bool OutOfStep() const { return outOfStep; }
    // Client: the present round is played ahead of the host's frames.
    bool Predicting() const { return predicting; }
    // The phase the screens go by: a predicting client's round ends only
    // with the host's frames (its present may have ended on a guess).
    MatchPhase ShownPhase() const;
    // The frame of the round this machine's own players' inputs go into next.
    int32_t NextOwnFrame() const;
    // Client: its rollbacks over the session (null before a predicted round).
    const MatchRollback* Rollback() const { return rollback.get(); }
    // Client of a predicted round: frames it runs ahead of the host's
    // newest confirmed frame.
    int32_t Lead() const { return lead.Lead(); }
    // What prediction cost and how often a guess showed, over the session:
    // the time each displayed frame spent going back and playing again, and
    // how far each correction moved a figure (in the units of SetCellSize;
    // cells until it is set).
    struct PredictionFigures {
        uint64_t displayFrames = 0;  // displayed frames of predicted rounds
        double resimulationMs = 0.0, longestResimulationMs = 0.0;
        uint64_t corrections = 0;  // figures a correction moved
        double correctionSum = 0.0, largestCorrection = 0.0;
    };
    const PredictionFigures& Prediction() const { return figures; }
    // How to draw the figures of a predicted round (null when the round is
    // not predicted here): glides of corrections, deaths not confirmed yet,
    // the confirmed scores. Renewed every displayed frame.
    const ShownFigures* Shown() const { return predicting ? &shown : nullptr; }
    // A correction glides over a few frames when it is at most this far
    // (cells, each way); a longer one (a warp, a trampoline) jumps.
    static constexpr float kLongestGlide = 1.0f;
    // What is left of a glide after each displayed frame.
    static constexpr float kGlideKept = 0.55f;
    // The size of a cell where corrections are measured (pixels on a screen).
    void SetCellSize(float width, float height) {
        cellWidth = width;
        cellHeight = height;
    }
    // The newest frame time the host played (a predicting machine without
    // a display of its own keeps that pace).
    Orvel::Fixed LastStep() const { return lastStep; }

    void SetObserver(Observer* o) { observer = o; }

private:
    // Whether the match simulates a frame with this step.
    static bool Simulates(Orvel::Fixed step);
    // After a simulated frame: count it, report the hash.
    void Simulated();
    // The round's re-seeding frame: clears the pending start.
    void TakePendingStart();
    // Client: simulates queued frames, at most `budget` (-1: all).
    int PlayQueued(int budget);
    // Client of a predicted round: one displayed frame (see the top).
    int PredictedFrame();
    // Confirms the host's frames that came; the number confirmed.
    int ConfirmArrived();
    // How many frames to play ahead in this displayed frame.
    int FramesAhead();
    // Stops predicting: the match goes back to the last confirmed frame.
    void StopPredicting();
    // Reconciles the rollback, measuring what it took and moved; false when
    // the match could not go back (no memory).
    bool Reconcile();

    NetworkGame* session;
    Match* match;
    Orvel::RandomGenerator* rng;
    Observer* observer = nullptr;
    int32_t frames = 0;
    int32_t round = 0;
    int32_t seed = 0;
    bool startPending = false;
    // The round start was sent (host) or taken (client) but the round could
    // not be built yet (its world did not load); it is tried again with the
    // same seed.
    bool startTaken = false;
    bool outOfStep = false;
    bool predicting = false;
    std::unique_ptr<MatchRollback> rollback;
    NetworkRollbackLead lead;
    // How far the present trails where it should be, smoothed over frames.
    float trailing = 0.0f;
    // Presses read in a displayed frame that played nothing ahead.
    int32_t carriedPresses[10] = {};
    // The own inputs of the last frame played ahead, as read.
    int32_t lastOwnBits[10] = {};
    // The newest step the host played (a predicted round's first guess).
    Orvel::Fixed lastStep;
    PredictionFigures figures;
    ShownFigures shown;
    // Renews `shown` for the frame about to be drawn.
    void UpdateShown();
    double frameResimulationMs = 0.0;  // of the displayed frame being played
    float cellWidth = 1.0f, cellHeight = 1.0f;
};

}  // namespace GAME
