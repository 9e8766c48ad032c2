/*
 * Converts between the system's socket addresses and the bytes a SocketAddress keeps. FromSystem
 * copies in a whole sockaddr_in or sockaddr_in6. FromNumeric and Resolve build addresses from text
 * through inet_pton or getaddrinfo, and both end in FromSystem. Family, Port, SetPort, Text and
 * Origin then read the fields straight from the kept bytes, so they rely on those bytes holding a
 * whole structure of the family named at their start. Text and Origin show an IPv4-mapped IPv6
 * address as the IPv4 address it holds.
 */
#include "SocketAddress.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Orvel {

// This keeps FromSystem's copy of either structure inside the 28-byte array.
static_assert(sizeof(sockaddr_in6) <= 28 && sizeof(sockaddr_in) <= 28, "a socket address fits the bytes kept");

namespace {

const sockaddr_in6* AsIPv6(const uint8_t* bytes) { return reinterpret_cast<const sockaddr_in6*>(bytes); }
const sockaddr_in* AsIPv4(const uint8_t* bytes) { return reinterpret_cast<const sockaddr_in*>(bytes); }

}  // namespace

int SocketAddress::Family() const {
    // An invalid address reports family 0 without reading its bytes.
    if (!size) return 0;
    sa_family_t family = 0;
    std::memcpy(&family, bytes, sizeof family);
    return family;
}

bool SocketAddress::IsIPv6() const { return Family() == AF_INET6 && !IN6_IS_ADDR_V4MAPPED(&AsIPv6(bytes)->sin6_addr); }

bool SocketAddress::IsGlobalIPv6() const {
    if (!IsIPv6()) return false;
    const in6_addr& a = AsIPv6(bytes)->sin6_addr;
    return !IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a) &&
           !IN6_IS_ADDR_SITELOCAL(&a) && !IN6_IS_ADDR_MULTICAST(&a) && !IN6_IS_ADDR_V4COMPAT(&a) &&
           (a.s6_addr[0] & 0xFE) != 0xFC;  // fc00::/7, unique local
}

uint16_t SocketAddress::Port() const {
    switch (Family()) {
        case AF_INET: return ntohs(AsIPv4(bytes)->sin_port);
        case AF_INET6: return ntohs(AsIPv6(bytes)->sin6_port);
        default: return 0;
    }
}

void SocketAddress::SetPort(uint16_t port) {
    // sin_port and sin6_port lie at the same place.
    static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port), "ports at one place");
    // An invalid address has no port field, so it stays unchanged and invalid.
    if (!size) return;
    const uint16_t wire = htons(port);
    std::memcpy(bytes + offsetof(sockaddr_in, sin_port), &wire, sizeof wire);
}

SocketAddress SocketAddress::FromSystem(const void* address, size_t n) {
    SocketAddress a;
    // The family is read first because it decides how many bytes must follow.
    if (!address || n < sizeof(sa_family_t)) return a;
    sa_family_t family = 0;
    std::memcpy(&family, address, sizeof family);
    // For example, an AF_INET6 address offered with n of 16 falls short of a sockaddr_in6 and
    // yields an invalid address; any family other than these two does too.
    const size_t need = family == AF_INET ? sizeof(sockaddr_in) : family == AF_INET6 ? sizeof(sockaddr_in6) : 0;
    if (need == 0 || n < need) return a;
    std::memcpy(a.bytes, address, need);
    a.size = static_cast<uint32_t>(need);
    return a;
}

bool SocketAddress::FromNumeric(const char* text, uint16_t port, SocketAddress& out) {
    out = SocketAddress();
    if (!text || !*text || std::strlen(text) >= 64) return false;
    if (!std::strchr(text, ':')) {
        // Only the four numbers: the system's looser forms ("127.1", hex) are no address here.
        sockaddr_in in{};
        in.sin_family = AF_INET;
        if (inet_pton(AF_INET, text, &in.sin_addr) != 1) return false;
        out = FromSystem(&in, sizeof in);
        out.SetPort(port);
        return true;
    }
    // IPv6, with a zone where one is given: the resolver reads both without a lookup.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &list) != 0 || !list) return false;
    // Only the first result is kept; with AI_NUMERICHOST and one numeric address there is nothing
    // more to choose from.
    out = FromSystem(list->ai_addr, list->ai_addrlen);
    freeaddrinfo(list);
    out.SetPort(port);
    return out.IsValid();
}

bool SocketAddress::Resolve(const char* name, uint16_t port, std::vector<SocketAddress>& out) {
    out.clear();
    if (!name || !*name) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;  // IPv6 and IPv4, in the resolver's order
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
    // The limit counts kept addresses only; results of other families are skipped without using up
    // a place.
    for (addrinfo* ai = list; ai && out.size() < kMaxAddresses; ai = ai->ai_next) {
        SocketAddress a = FromSystem(ai->ai_addr, ai->ai_addrlen);
        if (!a.IsValid()) continue;
        a.SetPort(port);
        out.push_back(a);
    }
    freeaddrinfo(list);
    return !out.empty();
}

void SocketAddress::Text(char (&text)[kTextSize]) const {
    // Starting empty means an invalid address, or one of another family, gives "".
    text[0] = 0;
    const char* done = nullptr;
    if (Family() == AF_INET) {
        done = inet_ntop(AF_INET, &AsIPv4(bytes)->sin_addr, text, kTextSize);
    } else if (Family() == AF_INET6) {
        const in6_addr& a = AsIPv6(bytes)->sin6_addr;
        // An IPv4 peer of a dual-stack socket is shown as the IPv4 address it is.
        done = IN6_IS_ADDR_V4MAPPED(&a) ? inet_ntop(AF_INET, a.s6_addr + 12, text, kTextSize)
                                        : inet_ntop(AF_INET6, &a, text, kTextSize);
    }
    // A failed inet_ntop may have left part of a string behind, so the text is cleared.
    if (!done) text[0] = 0;
}

void SocketAddress::Origin(char (&text)[kTextSize]) const {
    Text(text);
    if (!IsGlobalIPv6()) return;
    const in6_addr& a = AsIPv6(bytes)->sin6_addr;
    in6_addr network{};
    // The network's first 8 bytes go into a zeroed address, so 2001:db8:1:2:a:b:c:d becomes
    // "2001:db8:1:2::/64".
    std::memcpy(network.s6_addr, a.s6_addr, 8);
    char prefix[kTextSize] = {};
    if (!inet_ntop(AF_INET6, &network, prefix, sizeof prefix)) {
        text[0] = 0;
        return;
    }
    std::snprintf(text, kTextSize, "%s/64", prefix);
}

}  // namespace Orvel
