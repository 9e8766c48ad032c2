#pragma once
// Host of a predicted round: the inputs its clients send are meant for a
// frame of the round, the one the client's own machine showed them in. Each
// waits here until the host plays that frame and is used in it; one that
// comes after its frame is used in the next frame the host plays (late,
// never lost), and one of a round that is over counts for the next frame
// played without its presses. Late inputs keep their order and each gets a
// frame of its own, so a direction held for a while is held as long on the
// host, however late it came (a machine sends one input per frame it plays,
// so a backlog does not grow; at kMaxWaiting the oldest is used at once).
#include <cstddef>
#include <cstdint>
#include <deque>

namespace GAME {

class NetworkTaggedInputs {
public:
    static constexpr int kSlots = 10;
    // Inputs waiting per slot; beyond that the oldest is used at once.
    static constexpr size_t kMaxWaiting = 128;
    // A frame further ahead than this of the host's next is taken as this
    // far ahead (a peer cannot park an input for ever).
    static constexpr int32_t kMaxAhead = 64;

    struct Frame {
        int32_t round = 0, frame = 0;
    };
    struct Input {
        Frame tag;
        int32_t bits = 0;
        uint8_t verticalLast = 0;
    };

    void Reset();
    // Forgets the waiting inputs of one slot (its machine left).
    void Clear(int slot);
    // An input for a slot; `next` is the frame the host plays next. Returns
    // the input the slot must take at once when its line was full (the
    // oldest), else false.
    bool Add(int slot, const Input& input, Frame next, Input& overflow);
    // The input of a slot that is due in frame `next`, and whether the next
    // one is due in it too (both of a round that is over); false when none is.
    bool TakeDue(int slot, Frame next, Input& out, bool& more);

private:
    std::deque<Input> lines[kSlots];
};

}  // namespace GAME
