// The service's numeric addresses and the system's socket addresses: one
// reader and one writer for the HTTP front, the reachability check and the
// relay.
#pragma once

#include <sys/socket.h>

#include <string>

namespace GameServer {

// A numeric IPv4 or IPv6 address (an IPv6 one with or without brackets) and
// a port as the system takes them; the length of what was written, 0 when
// the text is no such address or the port is out of 0..65535.
socklen_t ToSocketAddress(const std::string& address, int port, sockaddr_storage* out);

// The address a connection comes from, as text: an IPv4 peer of an IPv6
// socket (an IPv4-mapped address) by its IPv4 address; empty for another family.
std::string AddressText(const sockaddr* from);

}  // namespace GameServer
