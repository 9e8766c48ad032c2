/*
 * Runs a Match ahead of its confirmed inputs by predicting them, and replays frames when the
 * confirmed inputs turn out different. Each frame's record sits in a ring at frame modulo
 * kRingFrames. It holds the snapshot taken before the frame, the inputs and step used, the
 * confirmed ones, the sounds, and the end hash and phase. AdvancePredicted plays new frames,
 * Confirm stores the truth and marks the first frame that differs, and Reconcile restores that
 * frame's snapshot and replays up to the present. Rehear then lines up the sounds already played
 * with those of the replay. While a frame is simulated, SoundSeam stands in for the sound device
 * so that sound IDs can be captured.
 */
#include "game/match/MatchRollback.h"

#include <algorithm>

namespace GAME {

namespace {

// Any phase other than Playing or StartRound counts as ended: RoundDraw, RoundWon or Over.
bool Ended(MatchPhase p) { return p != MatchPhase::Playing && p != MatchPhase::StartRound; }

bool SameInputs(const ProfileInput* a, const ProfileInput* b, int count) {
    for (int i = 0; i < count; ++i)
        if (ProfileInput::Differs(a[i], b[i])) return false;
    return true;
}

}  // namespace

// With no device, an ID passes through unchanged.
Orvel::NameId MatchRollback::SoundSeam::Load(Orvel::NameId id) { return device ? device->Load(id) : id; }

void MatchRollback::SoundSeam::Unload(Orvel::NameId id) {
    if (device) device->Unload(id);
}

// Every simulated sound is recorded. Only a frame's first simulation also lists sounds as played
// and sends them to the device, so replays are captured without being heard twice.
void MatchRollback::SoundSeam::Play(Orvel::NameId id) {
    if (record) record->push_back(id);
    if (!played) return;
    played->push_back(id);
    if (device) device->Play(id);
}

MatchRollback::MatchRollback(Match& m, SfxManager& s) : match(&m), sfx(&s), ring(kRingFrames) {
    BeginRound(Orvel::Fixed());
}

// Setting each record's frame to 0 empties the ring, because Held only accepts frames of 1 or
// more.
void MatchRollback::BeginRound(Orvel::Fixed firstStep) {
    confirmed = 0;
    present = 0;
    differsFrom = 0;
    confirmedPhase = MatchPhase::Playing;
    for (ProfileInput& in : lastConfirmed) in = ProfileInput();
    lastStep = firstStep;
    for (FrameRecord& r : ring) {
        r.frame = 0;
        r.isConfirmed = false;
        r.sounds.clear();
        r.played.clear();
    }
}

// Frames f and f + kRingFrames share a slot, so a record is returned only when its stored frame is
// the one asked for.
const MatchRollback::FrameRecord* MatchRollback::Held(int32_t frame) const {
    if (frame < 1 || frame > present) return nullptr;
    const FrameRecord& r = ring[static_cast<size_t>(frame % kRingFrames)];
    return r.frame == frame ? &r : nullptr;
}

void MatchRollback::Predict(FrameRecord& r) const {
    // Slots in ownMask use the local inputs; all other slots repeat the last confirmed inputs, and
    // the step repeats the last confirmed step.
    for (int i = 0; i < kSlots; ++i) r.used[i] = (r.ownMask >> i) & 1u ? r.own[i] : lastConfirmed[i];
    r.usedStep = lastStep;
}

void MatchRollback::Simulate(FrameRecord& r, bool first) {
    r.sounds.clear();
    if (first) r.played.clear();
    seam.record = &r.sounds;
    seam.played = first ? &r.played : nullptr;
    seam.device = sfx->Player();
    // The SfxManager's current player is swapped for the seam during this one frame and put back
    // afterwards.
    sfx->SetPlayer(&seam);
    match->Frame(r.usedStep, r.used);
    sfx->SetPlayer(seam.device);
    seam.device = nullptr;
    seam.record = nullptr;
    seam.played = nullptr;
    // Only frames that are multiples of hashInterval pay for a state hash.
    r.hashed = r.frame % hashInterval == 0;
    r.endHash = r.hashed ? match->StateHash() : 0;
    r.endPhase = match->Phase();
}

bool MatchRollback::AdvancePredicted(const ProfileInput* ownInputs, uint32_t ownMask) {
    if (differsFrom && Reconcile() < 0) return false;
    // The present may run at most kMaxPredictedFrames ahead of the confirmed frame; beyond that
    // the call waits.
    if (present - confirmed >= kMaxPredictedFrames) {
        ++counts.waits;
        return false;
    }
    if (match->Phase() != MatchPhase::Playing) return false;
    const int32_t frame = present + 1;
    FrameRecord& r = Record(frame);
    // The snapshot is taken before simulating, so Reconcile can restart from this frame.
    match->TakeSnapshot(r.start);
    r.frame = frame;
    r.isConfirmed = false;
    r.ownMask = ownMask;
    // Slots outside the mask, or every slot when ownInputs is null, get empty inputs.
    for (int i = 0; i < kSlots; ++i) r.own[i] = ownInputs && ((ownMask >> i) & 1u) ? ownInputs[i] : ProfileInput();
    Predict(r);
    Simulate(r, true);
    present = frame;
    return true;
}

bool MatchRollback::Confirm(int32_t frame, const ProfileInput* allInputs, Orvel::Fixed step) {
    // Null confirmed inputs count as every slot empty.
    static const ProfileInput kNone[kSlots] = {};
    if (!allInputs) allInputs = kNone;
    // Frames are confirmed strictly one at a time in order, and the step follows the same limits
    // as Match::Frame.
    if (frame != confirmed + 1 || step <= Orvel::Fixed() || step > Match::kMaxStep) return false;
    // Once a confirmed round end stands, nothing more is confirmed. A pending difference may still
    // undo that end, so it is exempt.
    if (!differsFrom && Ended(confirmedPhase)) return false;
    if (frame > present) {
        // The present waited for this frame: played now on what is true.
        if (differsFrom && Reconcile() < 0) return false;
        // Even after reconciling, the present must be the confirmed frame, otherwise this frame
        // cannot be played directly.
        if (present != confirmed || match->Phase() != MatchPhase::Playing) return false;
        FrameRecord& r = Record(frame);
        match->TakeSnapshot(r.start);
        r.frame = frame;
        r.ownMask = 0;
        for (int i = 0; i < kSlots; ++i) {
            r.own[i] = ProfileInput();
            r.used[i] = r.confirmedInputs[i] = lastConfirmed[i] = allInputs[i];
        }
        r.usedStep = r.confirmedStep = lastStep = step;
        r.isConfirmed = true;
        Simulate(r, true);
        present = confirmed = frame;
        confirmedPhase = r.endPhase;
        return true;
    }
    // The frame was already predicted, so only the truth is stored; its used inputs stay as they
    // were predicted until a replay.
    FrameRecord& r = Record(frame);
    for (int i = 0; i < kSlots; ++i) r.confirmedInputs[i] = lastConfirmed[i] = allInputs[i];
    r.confirmedStep = lastStep = step;
    r.isConfirmed = true;
    confirmed = frame;
    // An earlier frame already differs, and the replay will cover this one too, so there is
    // nothing to compare.
    if (differsFrom) return true;
    // A mismatch marks this as the first frame to replay. Otherwise the prediction held, and its
    // end phase becomes the confirmed one.
    if (r.usedStep != step || !SameInputs(r.used, allInputs, kSlots))
        differsFrom = frame;
    else
        confirmedPhase = r.endPhase;
    return true;
}

// Returns the number of frames replayed, 0 when nothing differs, and -1 when the restore fails.
// Example: with differsFrom 8, confirmed 10 and present 12, it restores frame 8's start, replays 8
// to 10 on confirmed inputs and 11 to 12 on fresh predictions, and returns 5.
int32_t MatchRollback::Reconcile() {
    if (!differsFrom) return 0;
    const int32_t from = differsFrom;
    // Only when memory runs out (the snapshot is of this very match): the
    // difference stays, and nothing is played on from a broken state.
    if (Record(from).frame != from || !match->RestoreSnapshot(Record(from).start)) return -1;
    differsFrom = 0;
    int32_t ended = 0;
    for (int32_t frame = from; frame <= present; ++frame) {
        FrameRecord& r = Record(frame);
        // The first frame's snapshot was just restored; later frames take a new start snapshot as
        // the replay reaches them.
        if (frame != from) match->TakeSnapshot(r.start);
        if (frame <= confirmed) {
            for (int i = 0; i < kSlots; ++i) r.used[i] = r.confirmedInputs[i];
            r.usedStep = r.confirmedStep;
        } else {
            Predict(r);
        }
        Simulate(r, false);
        if (frame <= confirmed) confirmedPhase = r.endPhase;
        if (!ended && Ended(r.endPhase)) ended = frame;
    }
    const int32_t resimulated = present - from + 1;
    const int32_t oldPresent = present;
    // Frames past a round's end do not exist.
    if (ended) present = std::max(ended, confirmed);
    for (int32_t frame = from; frame <= oldPresent; ++frame) Rehear(Record(frame), frame > present);
    ++counts.rollbacks;
    counts.resimulatedFrames += static_cast<uint64_t>(resimulated);
    counts.largestResimulation = std::max(counts.largestResimulation, resimulated);
    return resimulated;
}

// The sounds heard for this frame are matched one by one with its recomputed sounds. Heard sounds
// without a match are stopped, and recomputed sounds without a match are played late.
void MatchRollback::Rehear(FrameRecord& r, bool gone) {
    if (gone) r.sounds.clear();
    SfxPlayer* device = sfx->Player();
    // Each sound heard is matched with one of the frame's sounds now; what
    // is left on either side differs. (A frame has a handful of sounds; past
    // 64 of them the rest count as matched.)
    uint64_t matched = 0;
    const size_t count = std::min<size_t>(r.sounds.size(), 64);
    for (const Orvel::NameId id : r.played) {
        bool found = false;
        for (size_t k = 0; k < count && !found; ++k)
            if (!((matched >> k) & 1u) && r.sounds[k] == id) {
                matched |= uint64_t{1} << k;
                found = true;
            }
        if (found) continue;
        ++counts.cutSounds;
        if (device) device->Stop(id);
    }
    for (size_t k = 0; k < count; ++k) {
        if ((matched >> k) & 1u) continue;
        ++counts.lateSounds;
        if (device) device->Play(r.sounds[k]);
    }
    // After this, played equals the replayed sounds, so a later rollback compares against what is
    // now heard.
    r.played = r.sounds;
}

bool MatchRollback::ConfirmedHash(int32_t frame, uint64_t& hash) const {
    // Only hashed, confirmed frames that come before any pending difference have a trustworthy
    // hash.
    if (frame > confirmed || (differsFrom && frame >= differsFrom)) return false;
    const FrameRecord* r = Held(frame);
    if (!r || !r->isConfirmed || !r->hashed) return false;
    hash = r->endHash;
    return true;
}

// The start snapshot of the first unconfirmed frame is the state after the last confirmed frame.
// It is offered only when no difference is pending.
const MatchSnapshot* MatchRollback::ConfirmedEnd() const {
    if (differsFrom || present == confirmed) return nullptr;
    const FrameRecord* next = Held(confirmed + 1);
    return next ? &next->start : nullptr;
}

bool MatchRollback::DropPredictions() {
    if (differsFrom && Reconcile() < 0) return false;
    if (present == confirmed) return true;
    FrameRecord& next = Record(confirmed + 1);
    // Restoring the start of the first unconfirmed frame removes every predicted frame at once.
    if (next.frame != confirmed + 1 || !match->RestoreSnapshot(next.start)) return false;
    present = confirmed;
    return true;
}

const std::vector<Orvel::NameId>* MatchRollback::PlayedSounds(int32_t frame) const {
    const FrameRecord* r = Held(frame);
    return r ? &r->played : nullptr;
}

const std::vector<Orvel::NameId>* MatchRollback::FrameSounds(int32_t frame) const {
    const FrameRecord* r = Held(frame);
    return r ? &r->sounds : nullptr;
}

// This is an estimate based on the capacity of each record's vectors, not on what they currently
// hold.
size_t MatchRollback::StorageBytes() const {
    size_t bytes = 0;
    for (const FrameRecord& r : ring)
        bytes += sizeof r + r.start.objects.capacity() * sizeof(MatchSnapshot::ObjectState) +
                 r.start.soundIds.capacity() * sizeof(uint32_t) +
                 (r.sounds.capacity() + r.played.capacity()) * sizeof(Orvel::NameId);
    return bytes;
}

}  // namespace GAME
