#include "LocalAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Orvel {

std::vector<SocketAddress> LocalAddresses::IPv6() {
    std::vector<SocketAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i && out.size() < kMaxAddresses; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET6) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        const SocketAddress a = SocketAddress::FromSystem(i->ifa_addr, sizeof(sockaddr_in6));
        if (a.IsValid()) out.push_back(a);
    }
    freeifaddrs(list);
    return out;
}

SocketAddress LocalAddresses::FirstGlobal(const std::vector<SocketAddress>& addresses, uint16_t port) {
    for (const SocketAddress& a : addresses) {
        if (!a.IsGlobalIPv6()) continue;
        SocketAddress found = a;
        found.SetPort(port);
        return found;
    }
    return SocketAddress();
}

}  // namespace Orvel
