#include "NetworkAdmission.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace GAME {

bool NetworkAdmission::Allow(const char* address, uint64_t now, int waitingFromThere, int maxWaiting) {
    AddressRecord* record = nullptr;
    for (AddressRecord& r : addresses) {
        while (!r.attempts.empty() && now - r.attempts.front() >= kAttemptWindowMs) r.attempts.pop_front();
        if (std::strcmp(r.address, address) == 0) record = &r;
    }
    if (!record) {
        // Addresses with nothing to remember make room for new ones.
        if (addresses.size() >= kMaxAddressRecords) {
            addresses.erase(std::remove_if(addresses.begin(), addresses.end(),
                                           [](const AddressRecord& r) { return r.attempts.empty() && !r.removed; }),
                            addresses.end());
        }
        if (addresses.size() >= kMaxAddressRecords) return false;
        addresses.emplace_back();
        record = &addresses.back();
        std::snprintf(record->address, sizeof record->address, "%s", address);
    }
    if (record->removed) return false;
    // Refused attempts count too: whoever keeps knocking stays outside.
    const bool allowed = static_cast<int>(record->attempts.size()) < kMaxAttemptsPerAddress;
    record->attempts.push_back(now);
    if (record->attempts.size() > static_cast<size_t>(kMaxAttemptsPerAddress)) record->attempts.pop_front();
    return allowed && waitingFromThere < maxWaiting;
}

void NetworkAdmission::Ban(const char* address) {
    bool known = false;
    for (AddressRecord& r : addresses) {
        if (std::strcmp(r.address, address) != 0) continue;
        r.removed = known = true;
    }
    if (known) return;
    addresses.emplace_back();
    std::snprintf(addresses.back().address, sizeof addresses.back().address, "%s", address);
    addresses.back().removed = true;
}

}  // namespace GAME
