#pragma once
// Which connections a host takes, by the address they come from: a bounded
// number of attempts per address within a window (refused ones count too, so
// whoever keeps knocking stays outside), a bounded number of connections from
// one address waiting to say hello, and no return for an address whose client
// the host removed from the game. The records themselves are capped.
//
// An address counts by its origin (Origin): an IPv4 peer that came to the
// host's IPv6 socket is the IPv4 address it is, and a global IPv6 address
// counts with its whole /64 network, which one machine or household is given
// and can pick new addresses from at will.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/net/SocketAddress.h"

namespace GAME {

class NetworkAdmission {
public:
    static constexpr int kMaxAttemptsPerAddress = 16;
    static constexpr uint32_t kAttemptWindowMs = 10000;
    static constexpr size_t kMaxAddressRecords = 1024;

    // Forgets every address.
    void Reset() { addresses.clear(); }
    // A connection from `address` (IPv4 or IPv6 text) came at `now`: whether it may
    // stay, while `waitingFromThere` connections of that address wait for their
    // hello and at most `maxWaiting` may. The attempt is recorded either way.
    bool Allow(const char* address, uint64_t now, int waitingFromThere, int maxWaiting);
    // The host removed a client of this address: it may not come back (nor
    // any address of the same origin).
    void Ban(const char* address);
    size_t Records() const { return addresses.size(); }

    // What the address counts as (Orvel::SocketAddress::Origin): "10.0.0.1"
    // for "::ffff:10.0.0.1", "2001:db8:1:2::/64" for "2001:db8:1:2::7"; a
    // text that is no address counts as itself.
    static void Origin(const char* address, char (&origin)[Orvel::SocketAddress::kTextSize]);

private:
    struct AddressRecord {
        char origin[Orvel::SocketAddress::kTextSize] = {};
        std::deque<uint64_t> attempts;  // when connections came, the newest last
        bool removed = false;           // the host removed a client of this address
    };
    std::vector<AddressRecord> addresses;
};

}  // namespace GAME
