#pragma once
// Client of a predicted round: how far its present runs ahead of the newest
// frame the host confirmed, so that the inputs it tags for its present reach
// the host before the host plays that frame.
//
// An input tagged when this machine had confirmed frame C reaches the host
// when the host is about to play frame A (the host says which); A - C is a
// round trip in frames. The lead is the largest such trip of the last
// kSamples inputs (the jitter of the way) and a frame of margin.
#include <cstddef>
#include <cstdint>

namespace GAME {

class NetworkRollbackLead {
public:
    static constexpr int kSamples = 64;
    static constexpr int32_t kMargin = 1;
    // Before anything was measured.
    static constexpr int32_t kFirstLead = 2;

    // Forgets what it measured; `most` caps the lead.
    explicit NetworkRollbackLead(int32_t most);
    void Reset();
    // An input of round `round` tagged for `frame` went out when the newest
    // confirmed frame was `confirmed`.
    void Sent(int32_t round, int32_t frame, int32_t confirmed);
    // The host says that input arrived when it was about to play `arrived`;
    // inputs it does not remember are ignored.
    void Arrived(int32_t round, int32_t frame, int32_t arrived);
    // Frames the present should run ahead of the newest confirmed one.
    int32_t Lead() const { return lead; }
    // The newest round trip measured, in frames (-1: none yet).
    int32_t LastTrip() const { return lastTrip; }

private:
    struct Tagged {
        int32_t round = -1, frame = -1, confirmed = 0;
    };
    Tagged sent[kSamples];
    int32_t trips[kSamples] = {};
    int count = 0, next = 0;
    int32_t most;
    int32_t lead = kFirstLead;
    int32_t lastTrip = -1;
};

}  // namespace GAME
