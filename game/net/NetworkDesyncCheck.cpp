/*
 * Holds the host's frame hashes in arrival order until the client has simulated those frames.
 * Compare consumes the matching entry and every entry before it, and the first mismatch fixes
 * desyncFrame until Reset.
 */
#include "NetworkDesyncCheck.h"

namespace GAME {

void NetworkDesyncCheck::Expect(int32_t round, int32_t frame, uint64_t hash) {
    // When full the oldest hash is dropped, so a client more than 256 hashes behind loses the
    // earliest ones.
    if (expected.size() >= kMaxExpected) expected.erase(expected.begin());
    Expected e;
    e.round = round;
    e.frame = frame;
    e.hash = hash;
    expected.push_back(e);
}

bool NetworkDesyncCheck::Expects(int32_t round, int32_t frame) const {
    for (const Expected& e : expected)
        if (e.round == round && e.frame == frame) return true;
    return false;
}

NetworkDesyncCheck::Result NetworkDesyncCheck::Compare(int32_t round, int32_t frame, uint64_t hash,
                                                       uint64_t* hostHash) {
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected e = expected[i];
        if (e.round != round || e.frame != frame) continue;
        // Hashes of frames before this one can no longer be compared.
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(i + 1));
        if (hostHash) *hostHash = e.hash;
        if (e.hash == hash) return Result::Same;
        // Later mismatches leave the first differing frame in place.
        if (desyncFrame < 0) desyncFrame = frame;
        return Result::Differs;
    }
    // No hash for this frame: nothing is consumed.
    return Result::NotCompared;
}

void NetworkDesyncCheck::Reset() {
    expected.clear();
    desyncFrame = -1;
}

}  // namespace GAME
