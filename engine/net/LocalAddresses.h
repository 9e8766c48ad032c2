#pragma once
// This machine's own IPv6 addresses, as the kernel holds them on its network
// interfaces, with what it says of each: whether it is a temporary (privacy)
// address that the system replaces every day or so, whether its preferred
// time is over (deprecated: kept only for connections that stand), and
// whether it cannot be used yet or at all (its duplicate check is running,
// or failed). The C library's getifaddrs cannot tell these apart, so the
// kernel is asked directly (a netlink route socket: an answer from the
// kernel itself, bounded, that waits for nothing outside the machine). A
// host asks once, when it begins to listen.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SocketAddress.h"

namespace Orvel {

class LocalAddresses {
public:
    // The addresses kept (a machine with more is read on its first ones),
    // and the most of the kernel's answer that is read.
    static constexpr size_t kMaxAddresses = 64;
    static constexpr size_t kMaxAnswerBytes = 1u << 20;

    struct Entry {
        SocketAddress address;
        bool temporary = false;   // a privacy address, replaced now and then
        bool deprecated = false;  // its preferred time is over
        bool unusable = false;    // tentative (duplicate check running) or failed that check
    };

    // The IPv6 addresses of this machine's interfaces, in the kernel's
    // order; empty when the kernel cannot be asked.
    static std::vector<Entry> IPv6();
    // The address to name to players on the internet, with its port set:
    // among the usable global ones (SocketAddress::IsGlobalIPv6), a stable
    // one before a temporary one and either before a deprecated one, else
    // the first in the order given; invalid when there is none.
    static SocketAddress Choose(const std::vector<Entry>& entries, uint16_t port);
    // This machine's global IPv6 address with the port set (IPv6, then
    // Choose); invalid when it has none.
    static SocketAddress GlobalIPv6(uint16_t port) { return Choose(IPv6(), port); }
};

}  // namespace Orvel
