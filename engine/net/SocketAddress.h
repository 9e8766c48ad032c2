#pragma once
// One end of a TCP connection: an IPv4 or IPv6 address and a port. It is
// kept as the bytes of the system's socket address, so that users of this
// header see no system headers.
//
// An IPv4 peer of a dual-stack listening socket arrives as an IPv4-mapped
// IPv6 address (::ffff:a.b.c.d); everything that shows or compares an
// address here takes it as the IPv4 address it is.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

class SocketAddress {
public:
    // The room of an address as text, its end included: an IPv6 address
    // written out whole (the system's INET6_ADDRSTRLEN).
    static constexpr size_t kTextSize = 46;
    // The addresses kept of one name; a name with more is tried on its first ones.
    static constexpr size_t kMaxAddresses = 16;

    SocketAddress() = default;

    bool IsValid() const { return size != 0; }
    // An IPv6 address that is not an IPv4-mapped one.
    bool IsIPv6() const;
    // An IPv6 address that others on the internet can reach: not loopback,
    // unspecified, link-local, site-local, unique local (fc00::/7),
    // multicast, IPv4-mapped or IPv4-compatible. The documentation range
    // 2001:db8::/32 counts as global (it stands for a public one).
    bool IsGlobalIPv6() const;
    uint16_t Port() const;
    void SetPort(uint16_t port);

    // A numeric address alone: four decimal numbers with dots, or an IPv6
    // address (a zone such as "%eth0" allowed); no brackets, no port and no
    // name (nothing is looked up). False, and `out` left invalid, otherwise.
    static bool FromNumeric(const char* text, uint16_t port, SocketAddress& out);
    // The addresses of a host name or numeric address, IPv6 and IPv4, in the
    // order the system's resolver prefers (at most kMaxAddresses). This may
    // wait for the name servers: the game looks names up on the web client's
    // resolver thread (WebAccess::RequestAddress) and hands over numbers.
    static bool Resolve(const char* name, uint16_t port, std::vector<SocketAddress>& out);
    // A system socket address (sockaddr_in or sockaddr_in6); invalid for any other.
    static SocketAddress FromSystem(const void* address, size_t bytes);

    // The system socket address and its length, for the system's calls.
    const void* System() const { return bytes; }
    uint32_t SystemSize() const { return size; }
    // The system's address family (AF_INET or AF_INET6), 0 when invalid.
    int Family() const;

    // The address as text: dotted IPv4 (an IPv4-mapped one too) or IPv6
    // without its zone; empty when invalid.
    void Text(char (&text)[kTextSize]) const;
    // What a host counts as one origin when it limits connections per
    // address: an IPv4 address (mapped ones too) by itself; a global IPv6
    // address (IsGlobalIPv6) by its /64 network ("2001:db8:1:2::/64"), since one household
    // or machine is given a whole /64 and may pick any address in it; other
    // IPv6 addresses (loopback, link-local, unique local: machines of one
    // site, each with its own) by themselves. Empty when invalid.
    void Origin(char (&text)[kTextSize]) const;

private:
    // Room for a sockaddr_in6 (28 bytes), which is larger than a sockaddr_in.
    alignas(8) uint8_t bytes[28] = {};
    uint32_t size = 0;
};

}  // namespace Orvel
