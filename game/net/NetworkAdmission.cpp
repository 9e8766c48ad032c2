/*
 * Keeps one record per address origin and decides from it whether a new connection may stay. Allow
 * prunes attempts older than the window from every record, finds or creates the origin's record,
 * refuses banned ones and counts the attempt; Ban marks the origin's records removed, creating one
 * if needed. Banned records are never evicted, so an origin stays refused until Reset.
 */
#include "NetworkAdmission.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace GAME {

void NetworkAdmission::Origin(const char* address, char (&origin)[Orvel::SocketAddress::kTextSize]) {
    Orvel::SocketAddress a;
    // Port 0, as only the address part counts; a text that does not parse is its own origin, and
    // null counts as the empty text.
    if (Orvel::SocketAddress::FromNumeric(address, 0, a))
        a.Origin(origin);
    else
        std::snprintf(origin, sizeof origin, "%s", address ? address : "");
}

bool NetworkAdmission::Allow(const char* address, uint64_t now, int waitingFromThere, int maxWaiting) {
    char origin[Orvel::SocketAddress::kTextSize];
    Origin(address, origin);
    AddressRecord* record = nullptr;
    for (AddressRecord& r : addresses) {
        while (!r.attempts.empty() && now - r.attempts.front() >= kAttemptWindowMs) r.attempts.pop_front();
        if (std::strcmp(r.origin, origin) == 0) record = &r;
    }
    if (!record) {
        // Addresses with nothing to remember make room for new ones.
        if (addresses.size() >= kMaxAddressRecords) {
            // Only records with no attempt in the window and no ban are dropped; if the list is
            // still full the connection is refused without being recorded.
            addresses.erase(std::remove_if(addresses.begin(), addresses.end(),
                                           [](const AddressRecord& r) { return r.attempts.empty() && !r.removed; }),
                            addresses.end());
        }
        if (addresses.size() >= kMaxAddressRecords) return false;
        addresses.emplace_back();
        record = &addresses.back();
        std::snprintf(record->origin, sizeof record->origin, "%s", origin);
    }
    if (record->removed) return false;
    // Refused attempts count too: whoever keeps knocking stays outside.
    const bool allowed = static_cast<int>(record->attempts.size()) < kMaxAttemptsPerAddress;
    record->attempts.push_back(now);
    // The deque keeps the newest 16 attempts, so a steady knocker keeps a full window and is let
    // in again only after 10 s of silence.
    if (record->attempts.size() > static_cast<size_t>(kMaxAttemptsPerAddress)) record->attempts.pop_front();
    // A refusal for too many waiting connections has still been recorded as an attempt above.
    return allowed && waitingFromThere < maxWaiting;
}

void NetworkAdmission::Ban(const char* address) {
    char origin[Orvel::SocketAddress::kTextSize];
    Origin(address, origin);
    bool known = false;
    for (AddressRecord& r : addresses) {
        if (std::strcmp(r.origin, origin) != 0) continue;
        r.removed = known = true;
    }
    if (known) return;
    // An origin never seen gets a banned record, so its first connection is already refused.
    addresses.emplace_back();
    std::snprintf(addresses.back().origin, sizeof addresses.back().origin, "%s", origin);
    addresses.back().removed = true;
}

}  // namespace GAME
