#pragma once
// Which connections a host takes, by the address they come from: a bounded
// number of attempts per address within a window (refused ones count too, so
// whoever keeps knocking stays outside), a bounded number of connections from
// one address waiting to say hello, and no return for an address whose client
// the host removed from the game. The records themselves are capped.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace GAME {

class NetworkAdmission {
public:
    static constexpr int kMaxAttemptsPerAddress = 16;
    static constexpr uint32_t kAttemptWindowMs = 10000;
    static constexpr size_t kMaxAddressRecords = 1024;

    // Forgets every address.
    void Reset() { addresses.clear(); }
    // A connection from `address` (dotted IPv4) came at `now`: whether it may
    // stay, while `waitingFromThere` connections of that address wait for their
    // hello and at most `maxWaiting` may. The attempt is recorded either way.
    bool Allow(const char* address, uint64_t now, int waitingFromThere, int maxWaiting);
    // The host removed a client of this address: it may not come back.
    void Ban(const char* address);
    size_t Records() const { return addresses.size(); }

private:
    struct AddressRecord {
        char address[16] = {};
        std::deque<uint64_t> attempts;  // when connections came, the newest last
        bool removed = false;           // the host removed a client of this address
    };
    std::vector<AddressRecord> addresses;
};

}  // namespace GAME
