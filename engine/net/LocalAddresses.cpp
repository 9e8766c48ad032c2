/*
 * Asks the kernel, over a netlink route socket, for a dump of its IPv6 addresses, then reads the
 * RTM_NEWADDR replies into entries carrying the address and its flag states. A receive time-out,
 * the done or error message, and a byte cap each end the reading, and whatever was read is
 * returned. Choose then ranks the usable global entries by their flags.
 */
#include "LocalAddresses.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Orvel {

namespace {

// The kernel answers at once; this only bounds a kernel that does not.
constexpr long kAnswerWaitMicroseconds = 250000;
// Replies are matched to the request by this sequence number; messages with any other number are
// skipped.
constexpr uint32_t kSequence = 1;

// One RTM_NEWADDR message: its address and flags, when it is an IPv6 one.
bool ReadAddress(const nlmsghdr* header, LocalAddresses::Entry& out) {
    // A message too short to hold an ifaddrmsg is rejected before it is read.
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
    const ifaddrmsg* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
    if (message->ifa_family != AF_INET6) return false;
    uint32_t flags = message->ifa_flags;
    const void* address = nullptr;
    const void* local = nullptr;
    // rest is the number of attribute bytes after the header and ifaddrmsg; RTA_OK stops the walk
    // when what is left cannot hold an attribute.
    int rest = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ifaddrmsg)));
    for (const rtattr* a = IFA_RTA(message); RTA_OK(a, rest); a = RTA_NEXT(a, rest)) {
        const size_t size = RTA_PAYLOAD(a);
        if (a->rta_type == IFA_ADDRESS && size >= sizeof(in6_addr)) address = RTA_DATA(a);
        if (a->rta_type == IFA_LOCAL && size >= sizeof(in6_addr)) local = RTA_DATA(a);
        // The whole flags, beyond the eight bits of the message's own field.
        if (a->rta_type == IFA_FLAGS && size >= sizeof(uint32_t)) std::memcpy(&flags, RTA_DATA(a), sizeof flags);
    }
    // With a peer, IFA_LOCAL is this end and IFA_ADDRESS the other.
    if (local) address = local;
    if (!address) return false;
    sockaddr_in6 system{};
    system.sin6_family = AF_INET6;
    std::memcpy(&system.sin6_addr, address, sizeof(in6_addr));
    // A link-local address is one of its interface.
    if (IN6_IS_ADDR_LINKLOCAL(&system.sin6_addr)) system.sin6_scope_id = message->ifa_index;
    out.address = SocketAddress::FromSystem(&system, sizeof system);
    out.temporary = (flags & IFA_F_TEMPORARY) != 0;
    out.deprecated = (flags & IFA_F_DEPRECATED) != 0;
    out.unusable = (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) != 0;
    // The entry counts only when SocketAddress accepts the converted address.
    return out.address.IsValid();
}

}  // namespace

std::vector<LocalAddresses::Entry> LocalAddresses::IPv6() {
    std::vector<Entry> out;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    // No socket means an empty list.
    if (fd < 0) return out;
    timeval wait{};
    wait.tv_usec = kAnswerWaitMicroseconds;
    // Bounds each recvfrom, so a silent kernel ends the loop instead of blocking it.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = kSequence;
    request.message.ifa_family = AF_INET6;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
        0) {
        close(fd);
        return out;
    }
    // One receive takes up to 16 KiB; a longer dump arrives over several receives.
    alignas(nlmsghdr) char buffer[16384];
    size_t total = 0;
    bool done = false;
    // total counts every byte received, skipped messages included, so the loop stops once
    // kMaxAnswerBytes is reached.
    while (!done && total < kMaxAnswerBytes) {
        sockaddr_nl from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0 && errno == EINTR) continue;
        // A time-out, an error or a closed socket ends the reading, keeping what was gathered.
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        // Only the kernel's answer to this request counts.
        if (from.nl_pid != 0) continue;
        int rest = static_cast<int>(n);
        for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, rest); h = NLMSG_NEXT(h, rest)) {
            if (h->nlmsg_seq != kSequence) continue;
            // An error reply also ends the reading; the addresses already read are returned.
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            Entry entry;
            // Past kMaxAddresses, messages are still read up to the done message but not kept.
            if (h->nlmsg_type == RTM_NEWADDR && out.size() < kMaxAddresses && ReadAddress(h, entry))
                out.push_back(entry);
        }
    }
    close(fd);
    return out;
}

// Rank 0 is stable, 1 temporary, 2 deprecated and 3 deprecated temporary. The strict less-than
// keeps the first of equal rank; for example, a temporary address followed by a stable one yields
// the stable one.
SocketAddress LocalAddresses::Choose(const std::vector<Entry>& entries, uint16_t port) {
    const Entry* best = nullptr;
    int bestRank = 0;
    for (const Entry& e : entries) {
        if (e.unusable || !e.address.IsGlobalIPv6()) continue;
        const int rank = (e.deprecated ? 2 : 0) + (e.temporary ? 1 : 0);
        if (!best || rank < bestRank) {
            best = &e;
            bestRank = rank;
        }
    }
    // With no usable global entry, a default SocketAddress is returned.
    if (!best) return SocketAddress();
    SocketAddress chosen = best->address;
    chosen.SetPort(port);
    return chosen;
}

}  // namespace Orvel
