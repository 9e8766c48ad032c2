/*
 * Sent keeps each tagged input in a slot chosen by frame mod kSamples; Arrived finds it there
 * again, records the trip and sets the lead from the last kSamples trips.
 */
#include "game/net/NetworkRollbackLead.h"

#include <algorithm>

namespace GAME {

NetworkRollbackLead::NetworkRollbackLead(int32_t m) : most(m < 1 ? 1 : m) { Reset(); }

void NetworkRollbackLead::Reset() {
    for (Tagged& t : sent) t = Tagged();
    count = next = 0;
    lead = std::min(kFirstLead, most);
    lastTrip = -1;
}

void NetworkRollbackLead::Sent(int32_t round, int32_t frame, int32_t confirmed) {
    if (frame < 0) return;
    sent[frame % kSamples] = Tagged{round, frame, confirmed};
}

void NetworkRollbackLead::Arrived(int32_t round, int32_t frame, int32_t arrived) {
    if (frame < 0) return;
    const Tagged& t = sent[frame % kSamples];
    // A slot since taken by a later frame, or a reply for another round, is passed over.
    if (t.round != round || t.frame != frame) return;
    const int32_t trip = std::max(0, arrived - t.confirmed);
    lastTrip = trip;
    trips[next] = trip;
    next = (next + 1) % kSamples;
    if (count < kSamples) ++count;
    const int32_t longest = *std::max_element(trips, trips + count);
    // For example, trips 3, 5 and 4 with most 8 give 5 + 1 = 6.
    lead = std::clamp(longest + kMargin, 1, most);
}

}  // namespace GAME
