#pragma once
// The desync check of a network match, apart from the wire: the host hashes
// its match state every so many frames and sends the hash (chunk 17, to the
// clients that asked for it); a client keeps the host's hashes until it has
// simulated their frames and compares its own. The first frame found out of
// step is kept.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace GAME {

class NetworkDesyncCheck {
public:
    // Frames between two hashes of the host (0: none).
    static constexpr int32_t kDefaultInterval = 30;
    // Host hashes a client keeps while it has not simulated their frames yet.
    static constexpr size_t kMaxExpected = 256;

    enum class Result { NotCompared, Same, Differs };

    // Negative counts as 0.
    void SetInterval(int32_t frames) { interval = frames < 0 ? 0 : frames; }
    int32_t Interval() const { return interval; }
    // Host: the hash of this frame goes out.
    bool HostSends(int32_t frame) const { return interval > 0 && frame >= 0 && frame % interval == 0; }

    // Client: the host's hash of a frame arrived (the oldest is forgotten
    // beyond kMaxExpected).
    void Expect(int32_t round, int32_t frame, uint64_t hash);
    // Client: there is a host's hash for this frame to compare with.
    bool Expects(int32_t round, int32_t frame) const;
    // Client: after simulating a frame. The host's hashes of this frame and
    // of the frames before it are used up.
    Result Compare(int32_t round, int32_t frame, uint64_t hash, uint64_t* hostHash = nullptr);
    // The first frame that differed (-1: none).
    int32_t DesyncFrame() const { return desyncFrame; }

    // A new session: no hashes, in step; the interval stays.
    void Reset();

private:
    struct Expected {
        int32_t round = 0, frame = 0;
        uint64_t hash = 0;
    };
    std::vector<Expected> expected;
    int32_t interval = kDefaultInterval;
    int32_t desyncFrame = -1;
};

}  // namespace GAME
