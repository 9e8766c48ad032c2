#pragma once
// A client's match as the host sends it: one ordered stream of round starts
// and frames, however many arrive in one receive and whatever screen the
// client is on at the time. The stream also counts the frames received and
// taken (simulated or dropped), which a pipelined round reports to the host
// for its flow control.
//
// Frames and round starts are read as every peer of the protocol reads them:
// over the values of the last one, so a chunk cut short keeps what it lacks.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "engine/core/Fixed.h"
#include "engine/net/NetworkData.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class NetworkFrameStream {
public:
    static constexpr int kSlots = 10;
    // A stream that grows past this (nothing takes it) belongs to a client
    // that is out of step: it must leave rather than hold more and more.
    static constexpr size_t kMaxQueued = 20000;

    // Empty, counts at 0, the last values read forgotten.
    void Reset();

    // The body of a round start (chunk 12) up to its rules: the seed, kept
    // from the last one when it did not arrive. False when the stream is full
    // (nothing was queued).
    bool ReadRoundStart(Orvel::NetworkData& data);
    // The body of a frame (chunk 13): the step and ten inputs. It counts as
    // received; while paused it counts as taken at once and is not queued
    // (a paused session simulates nothing, whatever step the host sends).
    // False when the stream is full.
    bool ReadFrame(Orvel::NetworkData& data, bool paused);
    // The values of the newest frame read (the host's latest).
    Orvel::Fixed LastStep() const { return last.step; }
    const ProfileInput& LastInput(int slot) const { return last.inputs[slot]; }

    // True when the head is a round start: frames before it are dropped, the
    // start is taken and seed becomes its seed.
    bool TakeRoundStart(int32_t& seed);
    // The oldest frame, unless a round start comes first (then false, and the
    // round start stays).
    bool NextFrame(Orvel::Fixed& step, ProfileInput inputs[kSlots]);
    // Drops the frames at the head, never a round start or what follows it.
    void DropStaleFrames();
    // Frames queued before any round start.
    size_t PlayableFrames() const;
    size_t Size() const { return queue.size(); }
    bool Empty() const { return queue.empty(); }

    // Counted since Reset (modulo 2^32).
    uint32_t FramesReceived() const { return framesReceived; }
    uint32_t FramesTaken() const { return framesTaken; }

private:
    struct Entry {
        bool roundStart = false;
        int32_t seed = 0;
        Orvel::Fixed step;
        ProfileInput inputs[kSlots];
    };
    std::deque<Entry> queue;
    // What the host's last round start and frame carried.
    struct {
        int32_t seed = 0;
        Orvel::Fixed step;
        ProfileInput inputs[kSlots];
    } last;
    uint32_t framesReceived = 0, framesTaken = 0;
};

}  // namespace GAME
