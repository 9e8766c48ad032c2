/*
 * Queues what the host sends, round starts with their seed and frames with a step and per-slot
 * inputs, for the simulation to take in order. ReadFrame reads over the last values, so fields
 * that did not arrive repeat; NextFrame hands out frames until a round start reaches the front;
 * TakeRoundStart first discards frames left from the old round. framesReceived and framesTaken
 * count frames in and out, a paused frame counting as both.
 */
#include "NetworkFrameStream.h"

namespace GAME {

void NetworkFrameStream::Reset() {
    queue.clear();
    last = {};
    framesReceived = framesTaken = 0;
}

bool NetworkFrameStream::ReadRoundStart(Orvel::NetworkData& data) {
    // A seed that did not arrive is the one before.
    data.GetInt(last.seed);
    if (queue.size() >= kMaxQueued) return false;
    Entry start;
    start.roundStart = true;
    start.seed = last.seed;
    queue.push_back(start);
    return true;
}

bool NetworkFrameStream::ReadFrame(Orvel::NetworkData& data, bool paused) {
    // Read over the last frame's values: a frame cut short is still a frame,
    // with what did not arrive as it was.
    int32_t raw = last.step.Raw();
    data.GetInt(raw);
    last.step = Orvel::Fixed::FromRaw(raw);
    // Each slot's bits and then its verticalLast, in slot order; the host must write them in the
    // same order.
    for (ProfileInput& in : last.inputs) {
        data.GetInt(in.bits);
        data.GetByte(in.verticalLast);
    }
    // A full queue refuses the frame, but last already holds its values for the next one.
    if (queue.size() >= kMaxQueued) return false;
    ++framesReceived;
    if (paused) {
        // A frame arriving while paused is counted as taken at once and never queued.
        ++framesTaken;
        return true;
    }
    Entry frame;
    frame.step = last.step;
    for (int i = 0; i < kSlots; ++i) frame.inputs[i] = last.inputs[i];
    queue.push_back(frame);
    return true;
}

bool NetworkFrameStream::TakeRoundStart(int32_t& seed) {
    // Frames still ahead of the round start are dropped and counted as taken, so the front is now
    // a round start or nothing.
    DropStaleFrames();
    if (queue.empty()) return false;
    seed = queue.front().seed;
    queue.pop_front();
    return true;
}

bool NetworkFrameStream::NextFrame(Orvel::Fixed& step, ProfileInput inputs[kSlots]) {
    // NextFrame never passes a round start; only TakeRoundStart removes one.
    if (queue.empty() || queue.front().roundStart) return false;
    const Entry& frame = queue.front();
    step = frame.step;
    for (int i = 0; i < kSlots; ++i) inputs[i] = frame.inputs[i];
    queue.pop_front();
    ++framesTaken;
    return true;
}

void NetworkFrameStream::DropStaleFrames() {
    const size_t n = PlayableFrames();
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    framesTaken += static_cast<uint32_t>(n);
}

size_t NetworkFrameStream::PlayableFrames() const {
    size_t n = 0;
    while (n < queue.size() && !queue[n].roundStart) ++n;
    return n;
}

}  // namespace GAME
