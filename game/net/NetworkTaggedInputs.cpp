#include "game/net/NetworkTaggedInputs.h"

namespace GAME {

namespace {

bool Before(NetworkTaggedInputs::Frame a, NetworkTaggedInputs::Frame b) {
    return a.round != b.round ? a.round < b.round : a.frame < b.frame;
}

}  // namespace

void NetworkTaggedInputs::Reset() {
    for (auto& line : lines) line.clear();
}

void NetworkTaggedInputs::Clear(int slot) {
    if (slot >= 0 && slot < kSlots) lines[slot].clear();
}

bool NetworkTaggedInputs::Add(int slot, const Input& input, Frame next, Input& overflow) {
    if (slot < 0 || slot >= kSlots) return false;
    Input in = input;
    // A round the host has not begun, or a frame too far ahead: as far
    // ahead as may be waited for.
    if (Before(Frame{next.round, next.frame + kMaxAhead}, in.tag)) in.tag = Frame{next.round, next.frame + kMaxAhead};
    std::deque<Input>& line = lines[slot];
    // A machine's inputs come in the order it played them; one tagged before
    // the last waiting one is due no later than that one.
    if (!line.empty() && Before(in.tag, line.back().tag)) in.tag = line.back().tag;
    line.push_back(in);
    if (line.size() <= kMaxWaiting) return false;
    overflow = line.front();
    line.pop_front();
    return true;
}

bool NetworkTaggedInputs::TakeDue(int slot, Frame next, Input& out, bool& more) {
    more = false;
    if (slot < 0 || slot >= kSlots) return false;
    std::deque<Input>& line = lines[slot];
    if (line.empty() || Before(next, line.front().tag)) return false;
    out = line.front();
    line.pop_front();
    // Of a round that is over: what follows of it counts now as well.
    more = !line.empty() && out.tag.round != next.round && line.front().tag.round != next.round;
    return true;
}

}  // namespace GAME
