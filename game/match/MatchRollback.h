#pragma once
// A round of a match played ahead of its confirmed frames: this machine's
// own players take their inputs in the very next frame, every other slot is
// predicted, and when the true inputs of a frame arrive and differ from what
// was used, the match goes back to the start of that frame and plays up to
// the present again.
//
// Frames are numbered from the round's start (1 is the first frame played).
// The "confirmed" frame is the last one whose ten inputs and time step are
// known (in order, as the host's stream gives them); the "present" frame is
// the last one simulated, on predictions beyond the confirmed one. The
// present runs at most kMaxPredictedFrames ahead; past that the caller waits
// as a lock-step machine does.
//
// A prediction is the last confirmed input of the slot (no input before the
// first) and the last confirmed time step (before the first: the step the
// round began with). Before a frame is simulated the state at its start goes
// into a ring of snapshots taken into reused storage, so once the ring has
// grown to a busy round no frame allocates.
//
// Sounds: the match's sound slots draw as part of the state, and a frame's
// sounds reach the sound device only when the frame is simulated for the
// first time. While this class simulates, the SfxManager's player is a seam
// of its own that records each frame's sounds and passes them on to the
// player that was set, except in a re-simulation, which is silent. The
// records stay per frame: the sounds played when the frame was first shown,
// and those of its latest simulation. After a re-simulation what was heard
// of each frame follows what the frame is now: a sound of a guess that did
// not come true is cut short (SfxPlayer::Stop), and one that only the truth
// brought plays then, late rather than not at all.
//
// Nothing here knows of the network: the caller feeds the confirmed frames
// and its own inputs, and reads the confirmed state hashes and phase.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Fixed.h"
#include "engine/core/NameId.h"
#include "game/match/Match.h"
#include "game/match/MatchSnapshot.h"
#include "game/match/MatchTypes.h"
#include "game/match/SfxManager.h"

namespace GAME {

class MatchRollback {
public:
    static constexpr int kSlots = MatchSnapshot::kPlayers;
    // How far the present may run ahead of the confirmed frame: a round trip
    // of some 350 ms at 78 frames a second (200 ms with its jitter and a
    // machine's own frame on the way need some 22).
    static constexpr int32_t kMaxPredictedFrames = 32;
    // Snapshots kept: one for each frame that may still be undone, and one
    // for the frame about to be simulated.
    static constexpr int32_t kRingFrames = kMaxPredictedFrames + 1;

    // What the rollbacks cost, over every round since construction.
    struct Counts {
        uint64_t rollbacks = 0;          // reconciliations that went back
        uint64_t resimulatedFrames = 0;  // frames simulated again by them
        int32_t largestResimulation = 0;
        uint64_t waits = 0;       // displayed frames refused at the bound
        uint64_t lateSounds = 0;  // sounds the truth brought, played when it came
        uint64_t cutSounds = 0;   // sounds of guesses that did not come true, cut short
    };

    // Both borrowed; they must outlive this. `sfx` is the match's sound slots.
    MatchRollback(Match& match, SfxManager& sfx);
    MatchRollback(const MatchRollback&) = delete;
    MatchRollback& operator=(const MatchRollback&) = delete;

    // A round has just started (its play begins with the next frame, the
    // generator already where every machine has it): nothing confirmed,
    // nothing predicted. `firstStep` is the step predicted until the first
    // confirmed one. Nothing of the round before can be undone after this.
    void BeginRound(Orvel::Fixed firstStep);

    // One displayed frame ahead: the slots in `ownMask` (bit i: slot i) take
    // `ownInputs[i]`, the others are predicted. False, and nothing is
    // simulated, when the present is kMaxPredictedFrames past the confirmed
    // frame (counted as a wait), when the present's round has ended, or when
    // a difference confirmed before, reconciled first, could not be. Null
    // inputs: none for every slot.
    bool AdvancePredicted(const ProfileInput* ownInputs, uint32_t ownMask);

    // The true inputs and step of `frame`, which must be ConfirmedFrame() + 1
    // and a step the match plays (above 0, at most Match::kMaxStep; null
    // inputs: none); false
    // and nothing changes otherwise, or when the confirmed round has ended.
    // A frame already simulated is only compared (a difference waits for
    // Reconcile); a frame not simulated yet is simulated now (the present
    // was waiting), after reconciling what differed before.
    bool Confirm(int32_t frame, const ProfileInput* allInputs, Orvel::Fixed step);

    // When a confirmed frame differed from what it was simulated with: back
    // to the start of the earliest such frame and up to the present again,
    // confirmed inputs where known, predictions beyond (this machine's own
    // inputs as it gave them). The number of frames re-simulated (0: nothing
    // differed); -1 when the match refused the snapshot (no memory left):
    // the difference stays and nothing more is played (the caller treats
    // the machine as out of step).
    int32_t Reconcile();

    // A confirmed frame differed from what it was played with: Reconcile has
    // work to do.
    bool Differs() const { return differsFrom != 0; }
    int32_t ConfirmedFrame() const { return confirmed; }
    int32_t PresentFrame() const { return present; }
    // The state hash (Match::StateHash) at the end of `frame` as played with
    // its confirmed inputs; false for a frame not confirmed, one whose
    // difference is not reconciled yet, one no longer in the ring, or one
    // the hash interval leaves out.
    bool ConfirmedHash(int32_t frame, uint64_t& hash) const;
    // Hashing the whole state costs as much as a frame: only every
    // `interval`-th frame is hashed (0 or 1: every frame). Takes effect with
    // the next frame simulated.
    void SetHashInterval(int32_t interval) { hashInterval = interval > 1 ? interval : 1; }
    // Back to the end of the last confirmed frame: what was predicted beyond
    // it is undone (a machine that stops predicting, for one). False when
    // the match refused the snapshot.
    bool DropPredictions();
    // The phase at the end of the last confirmed frame (as reconciled; the
    // round's start: Playing): a round's end is final only here.
    MatchPhase ConfirmedPhase() const { return confirmedPhase; }
    // The state at the end of the last confirmed frame while the present is
    // ahead of it (null when the present is that frame, or a difference
    // waits to be reconciled).
    const MatchSnapshot* ConfirmedEnd() const;
    // The phase of the present, which may be a prediction.
    MatchPhase PresentPhase() const { return match->Phase(); }

    // The sounds handed to the device when `frame` was first simulated, and
    // those of its latest simulation (the same unless it was re-simulated
    // and sounded otherwise); null for a frame not in the ring.
    const std::vector<Orvel::NameId>* PlayedSounds(int32_t frame) const;
    const std::vector<Orvel::NameId>* FrameSounds(int32_t frame) const;

    const Counts& Figures() const { return counts; }
    // Bytes the ring holds reserved (snapshots and sound records): once grown
    // it stays as it is.
    size_t StorageBytes() const;

private:
    // Passes the match's sounds on to the player that was set, recording
    // them; silent while re-simulating.
    class SoundSeam : public SfxPlayer {
    public:
        Orvel::NameId Load(Orvel::NameId id) override;
        void Unload(Orvel::NameId id) override;
        void Play(Orvel::NameId id) override;

        SfxPlayer* device = nullptr;
        std::vector<Orvel::NameId>* record = nullptr;
        std::vector<Orvel::NameId>* played = nullptr;  // null: silent
    };

    struct FrameRecord {
        int32_t frame = 0;  // the frame this entry holds now
        MatchSnapshot start;
        ProfileInput used[kSlots];
        Orvel::Fixed usedStep;
        ProfileInput own[kSlots];
        uint32_t ownMask = 0;
        ProfileInput confirmedInputs[kSlots];
        Orvel::Fixed confirmedStep;
        bool isConfirmed = false;
        uint64_t endHash = 0;
        bool hashed = false;
        MatchPhase endPhase = MatchPhase::Playing;
        std::vector<Orvel::NameId> sounds;  // of the latest simulation
        std::vector<Orvel::NameId> played;  // handed to the device at the first
    };

    FrameRecord& Record(int32_t frame) { return ring[static_cast<size_t>(frame % kRingFrames)]; }
    const FrameRecord* Held(int32_t frame) const;
    // The inputs and step a frame beyond the confirmed one is played with.
    void Predict(FrameRecord& r) const;
    // Simulates r's frame with r.used and r.usedStep from the match's state
    // (the start of that frame), keeping its end; first: heard.
    void Simulate(FrameRecord& r, bool first);
    // What was heard of r's frame becomes what it sounds like now (`gone`:
    // the frame no longer exists, so nothing).
    void Rehear(FrameRecord& r, bool gone);

    Match* match;
    SfxManager* sfx;
    SoundSeam seam;
    std::vector<FrameRecord> ring;
    int32_t confirmed = 0;
    int32_t present = 0;
    int32_t differsFrom = 0;  // earliest confirmed frame that differed, 0 none
    int32_t hashInterval = 1;
    MatchPhase confirmedPhase = MatchPhase::Playing;
    ProfileInput lastConfirmed[kSlots];
    Orvel::Fixed lastStep;
    Counts counts;
};

}  // namespace GAME
