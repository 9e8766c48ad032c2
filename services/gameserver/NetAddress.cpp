/*
 * Converts between numeric address text and socket addresses, in both directions. ToSocketAddress
 * fills a sockaddr_storage to bind or connect to, and AddressText turns a peer's sockaddr back
 * into the text the service stores and compares.
 */
#include "services/gameserver/NetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace GameServer {

socklen_t ToSocketAddress(const std::string& address, int port, sockaddr_storage* out) {
    *out = sockaddr_storage{};
    // The bound leaves room for two brackets around the longest IPv6 text; longer input is
    // rejected before any parse.
    if (port < 0 || port > 65535 || address.size() > INET6_ADDRSTRLEN + 2) return 0;
    std::string bare = address;
    // Brackets are stripped only when both are present, so "[::1]" becomes "::1", while a lone
    // bracket makes both parses fail.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    auto* four = reinterpret_cast<sockaddr_in*>(out);
    auto* six = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET, bare.c_str(), &four->sin_addr) == 1) {
        four->sin_family = AF_INET;
        four->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof *four;
    }
    if (inet_pton(AF_INET6, bare.c_str(), &six->sin6_addr) == 1) {
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(static_cast<uint16_t>(port));
        return sizeof *six;
    }
    *out = sockaddr_storage{};
    return 0;
}

std::string AddressText(const sockaddr* from) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!from) return std::string();
    if (from->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(from)->sin_addr, text, sizeof text);
    } else if (from->sa_family == AF_INET6) {
        const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(from)->sin6_addr;
        // An IPv4 peer of a dual-stack socket arrives as ::ffff:a.b.c.d; only its last four bytes
        // are printed, as plain IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&six)) {
            inet_ntop(AF_INET, &six.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &six, text, sizeof text);
        }
    }
    return text;
}

}  // namespace GameServer
