#pragma once
// This machine's own addresses, as its network interfaces hold them. Asking
// the system (getifaddrs) waits for nothing outside the machine; a host asks
// once, when it begins to listen.
//
// The system's list does not say which IPv6 addresses are temporary ones
// (privacy addresses that change every day or so) and which are stable: the
// first global one in the system's order is taken.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SocketAddress.h"

namespace Orvel {

class LocalAddresses {
public:
    // The IPv6 addresses kept of the interfaces (a machine with more is read on its first ones).
    static constexpr size_t kMaxAddresses = 64;

    // The IPv6 addresses of the interfaces that are up, loopback aside, in
    // the system's order; empty when the system cannot tell.
    static std::vector<SocketAddress> IPv6();
    // The first address that others on the internet can reach
    // (SocketAddress::IsGlobalIPv6) with its port set; invalid when none is.
    static SocketAddress FirstGlobal(const std::vector<SocketAddress>& addresses, uint16_t port);
    // This machine's global IPv6 address with the port set (IPv6, then
    // FirstGlobal); invalid when it has none.
    static SocketAddress GlobalIPv6(uint16_t port) { return FirstGlobal(IPv6(), port); }
};

}  // namespace Orvel
