/*
 * Wraps one POSIX TCP descriptor. It can listen (dual-stack where possible), connect by trying a
 * list of addresses one after another with a time limit for each, and send and receive against
 * deadlines built on poll. The state lives in handle, blocking, connected, the pending attempts
 * with nextAttempt and attemptStartMs, and lastReceiveMs, which drives the silence checks. Close
 * returns all of it to the unconnected defaults. A connection is always started non-blocking, and
 * the socket is switched to blocking mode only afterwards when blocking was asked for.
 */
#include "Socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Orvel {

namespace {

bool SetNonBlockingFlag(int fd, bool nonBlocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // The second fcntl is skipped when the flag already has the wanted value.
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

// EISCONN is counted as in progress, since the connection is then already made.
bool InProgress(int error) { return error == EINPROGRESS || error == EALREADY || error == EISCONN || error == EAGAIN; }

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Clamps to 0 once the deadline has passed, so poll never receives a negative (endless) timeout.
int RemainingMs(uint64_t deadline) {
    uint64_t now = Socket::NowMs();
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

// A listening socket of the family at the port, on every local address
// (IPv6: IPv4 peers too); -1 with errno set when it cannot be had.
int OpenListening(int family, uint16_t port) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int error = 0;
    if (family == AF_INET6) {
        // One socket for both: IPv4 peers arrive as IPv4-mapped addresses.
        // Where the system keeps it IPv6 only, IPv4 peers could not come.
        int off = 0;
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_any;
        // A failure to clear IPV6_V6ONLY is reported as EAFNOSUPPORT, so that Listen falls back to
        // IPv4.
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0)
            error = EAFNOSUPPORT;
        else if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0)
            error = errno;
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0) error = errno;
    }
    if (error == 0) return fd;
    close(fd);
    // errno is restored after close, which may overwrite it, because Listen inspects it.
    errno = error;
    return -1;
}

}  // namespace

// The steady clock is unaffected by changes to the wall clock; only differences between its values
// mean anything.
uint64_t Socket::NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

Socket::~Socket() { Close(); }

// Takes ownership of fd and counts it as connected. The address is cleared, and the caller sets it
// where known, as Accept does. Received() starts the silence clock.
void Socket::Adopt(int fd, bool isBlocking) {
    Close();
    address = SocketAddress();
    handle = fd;
    blocking = isBlocking;
    connected = true;
    closedByPeer = false;
    Received();
}

// closedByPeer is left as it is, so that it can still be read after the peer hung up; Connect,
// ConnectTo and Adopt reset it.
void Socket::Close() {
    if (handle != kInvalidHandle) {
        shutdown(handle, SHUT_RDWR);
        close(handle);
    }
    handle = kInvalidHandle;
    blocking = true;
    connected = false;
    lastReceiveMs = 0;
    attempts.clear();
    nextAttempt = 0;
}

bool Socket::WaitFor(short events, int timeoutMs) const {
    if (handle == kInvalidHandle) return false;
    pollfd p{handle, events, 0};
    // A negative timeout is treated as 0, which polls once. An interrupted poll resumes with only
    // the time that is left.
    uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int r = poll(&p, 1, RemainingMs(deadline));
        // Hangup and error count as ready, so that the caller's next send or receive finds the
        // failure.
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool Socket::Listen(uint16_t port) {
    Close();
    int fd = OpenListening(AF_INET6, port);
    // A machine without IPv6 (no such sockets, or no address to bind them
    // to) listens on IPv4 as before.
    if (fd < 0 && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT || errno == EADDRNOTAVAIL))
        fd = OpenListening(AF_INET, port);
    if (fd < 0) return false;
    handle = fd;
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    // With port 0 the system picks a port; LocalPort reads the real one back.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
        address = SocketAddress::FromSystem(&local, len);
    blocking = true;
    return true;
}

uint16_t Socket::LocalPort() const {
    if (handle == kInvalidHandle) return 0;
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return SocketAddress::FromSystem(&local, len).Port();
}

bool Socket::Connect(const char* hostName, uint16_t port, bool blockingFlag) {
    Close();
    closedByPeer = false;
    std::vector<SocketAddress> found;
    // A null or empty host name is refused before any lookup.
    if (!hostName || !*hostName || !SocketAddress::Resolve(hostName, port, found)) return false;
    return ConnectTo(found, blockingFlag);
}

bool Socket::ConnectTo(const std::vector<SocketAddress>& addresses, bool blockingFlag) {
    Close();
    closedByPeer = false;
    for (const SocketAddress& a : addresses)
        if (a.IsValid() && attempts.size() < SocketAddress::kMaxAddresses) attempts.push_back(a);
    if (!StartNextAttempt()) return false;
    // Without blocking, this returns while the attempt is still pending; WaitConnected finishes
    // it.
    if (!blockingFlag) return true;
    // Each address's wait is bounded, so this ends.
    while (!WaitConnected(static_cast<int>(NetLimits::kConnectTimeoutMs)))
        if (!IsOpen()) return false;
    // The loop above ends either connected or closed once every address has failed. The descriptor
    // is switched from its connecting non-blocking mode to blocking here, and a failure to do so
    // closes it.
    if (SetBlocking(true)) return true;
    Close();
    return false;
}

bool Socket::StartNextAttempt() {
    // The previous attempt's descriptor is closed before the next one starts.
    if (handle != kInvalidHandle) close(handle);
    handle = kInvalidHandle;
    while (nextAttempt < attempts.size()) {
        // A copy, because a successful attempt clears the list.
        const SocketAddress target = attempts[nextAttempt++];
        // The connection is always started without blocking; a blocking
        // socket then waits for it, but never longer than the time-outs.
        int fd = socket(target.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;  // e.g. an IPv6 address on a machine without IPv6
        if (!SetNonBlockingFlag(fd, true)) {
            close(fd);
            continue;
        }
        handle = fd;
        blocking = false;
        address = target;
        attemptStartMs = NowMs();
        // A connect can succeed at once, for instance to a local address.
        if (connect(fd, static_cast<const sockaddr*>(target.System()), target.SystemSize()) == 0) {
            connected = true;
            Received();
            attempts.clear();
            return true;
        }
        // EINPROGRESS is the usual answer of a non-blocking connect. The handle is kept for
        // WaitConnected.
        if (InProgress(errno)) return true;
        // Refused at once (no route, for instance): the next one.
        close(fd);
        handle = kInvalidHandle;
    }
    // Every address has failed; Close also clears the list.
    Close();
    return false;
}

bool Socket::WaitConnected(int timeoutMs) {
    if (handle == kInvalidHandle) return false;
    if (connected) return true;
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // The last address waits longest: nothing follows it.
        const uint64_t attemptEnd =
            attemptStartMs + (nextAttempt < attempts.size() ? attemptLimitMs : NetLimits::kConnectTimeoutMs);
        // The wait stops at whichever comes first: the caller's deadline or the end of this
        // attempt.
        const int waitMs = std::min(RemainingMs(deadline), RemainingMs(attemptEnd));
        if (WaitFor(POLLOUT, waitMs)) {
            // Writable also means "failed": the pending error tells which.
            int error = 0;
            socklen_t len = sizeof error;
            if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
                connected = true;
                attempts.clear();
                Received();
                return true;
            }
            // The attempt failed, so the next address starts. That attempt may connect at once,
            // which the check at the end of the loop catches.
            if (!StartNextAttempt()) return false;
        } else if (NowMs() >= attemptEnd) {
            if (!StartNextAttempt()) return false;
        } else if (NowMs() >= deadline) {
            // The socket stays open with the attempt pending, and a later call continues it.
            return false;  // still on its way
        }
        if (connected) return true;
    }
}

bool Socket::SendAll(const void* bytes, uint32_t n) {
    if (handle == kInvalidHandle) return false;
    if (n == 0) return true;
    if (!bytes) return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The deadline is renewed after every accepted chunk, so a slow but steady peer is never cut
    // off; only a stall of sendTimeoutMs fails.
    uint64_t deadline = NowMs() + sendTimeoutMs;
    while (n > 0) {
        // MSG_NOSIGNAL avoids SIGPIPE when the peer has gone. MSG_DONTWAIT means that even a
        // blocking socket waits only through the bounded poll.
        ssize_t sent = send(handle, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            p += sent;
            n -= static_cast<uint32_t>(sent);
            deadline = NowMs() + sendTimeoutMs;  // the peer is taking: wait anew
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && WouldBlock(errno) && RemainingMs(deadline) > 0 && WaitFor(POLLOUT, RemainingMs(deadline)))
            continue;
        // Any other error, or running out of time, closes the socket.
        Close();
        return false;
    }
    return true;
}

int Socket::SendSome(const void* bytes, uint32_t n) {
    if (handle == kInvalidHandle || (n && !bytes)) return -1;
    if (n == 0) return 0;
    for (;;) {
        const ssize_t sent = send(handle, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        // A return of 0 and a would-block look the same to the caller: nothing was taken now.
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EINTR) continue;
        if (WouldBlock(errno)) return 0;
        Close();
        return -1;
    }
}

int Socket::WaitReadOrWrite(int timeoutMs, bool writeToo) {
    if (handle == kInvalidHandle) return -1;
    pollfd p{handle, static_cast<short>(POLLIN | (writeToo ? POLLOUT : 0)), 0};
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const int r = poll(&p, 1, RemainingMs(deadline));
        if (r > 0) {
            int ready = 0;
            // Hangup, error and an invalid descriptor all report readable, so that the following
            // receive discovers the failure.
            if (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ready |= kReadable;
            if (writeToo && (p.revents & POLLOUT)) ready |= kWritable;
            return ready;
        }
        if (r == 0) return 0;
        if (errno != EINTR) return kReadable;  // let the receive find out what is wrong
    }
}

int Socket::Receive(void* bytes, uint32_t n) {
    if (handle == kInvalidHandle || !bytes) return -1;
    if (n == 0) return 0;
    // A blocking socket waits at most the silence limit, and closes when nothing arrives in that
    // time.
    if (blocking && !WaitFor(POLLIN, static_cast<int>(NetLimits::SilentPeerLimitMs()))) {
        Close();
        return -1;
    }
    for (;;) {
        ssize_t r = recv(handle, bytes, n, MSG_DONTWAIT);
        if (r > 0) {
            Received();
            return static_cast<int>(r);
        }
        if (r < 0 && errno == EINTR) continue;
        // A non-blocking socket with no data returns -1 but stays open, which IsOpen tells apart
        // from a failure.
        if (r < 0 && WouldBlock(errno)) return -1;
        Close();
        // recv returning 0 is the peer's orderly close, reported as 0 with closedByPeer set.
        closedByPeer = r == 0;
        return r == 0 ? 0 : -1;
    }
}

bool Socket::ReceiveExactly(void* bytes, uint32_t n, uint32_t timeoutMs) {
    if (handle == kInvalidHandle || (n && !bytes)) return false;
    uint8_t* p = static_cast<uint8_t*>(bytes);
    uint64_t deadline = NowMs() + timeoutMs;
    while (n > 0) {
        // Wait first, so that a blocking socket never blocks past the deadline.
        if (!WaitFor(POLLIN, RemainingMs(deadline))) {
            Close();
            return false;
        }
        ssize_t r = recv(handle, p, n, MSG_DONTWAIT);
        if (r > 0) {
            Received();
            p += r;
            n -= static_cast<uint32_t>(r);
            continue;
        }
        // A would-block after readiness was reported goes back to the wait, which still keeps to
        // the deadline.
        if (r < 0 && (errno == EINTR || WouldBlock(errno))) continue;
        Close();
        closedByPeer = r == 0;
        return false;
    }
    return true;
}

std::unique_ptr<Socket> Socket::Accept(int waitMs) {
    if (handle == kInvalidHandle || !WaitFor(POLLIN, waitMs)) return nullptr;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // Without blocking: a connection that went away between the wait and here
    // must not hold the game.
    int fd = accept4(handle, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return nullptr;
    auto s = std::make_unique<Socket>();
    s->Adopt(fd, false);
    s->address = SocketAddress::FromSystem(&peer, len);
    // Accepted sockets come back blocking. On failure s is destroyed, and its destructor closes
    // the descriptor.
    if (!s->SetBlocking(true)) return nullptr;
    return s;
}

SocketAddress Socket::PeerAddress() const { return handle == kInvalidHandle ? SocketAddress() : address; }

void Socket::GetPeerAddress(char (&text)[SocketAddress::kTextSize]) const { PeerAddress().Text(text); }

bool Socket::WaitReadable(long seconds, long microseconds) {
    if (seconds < 0 || microseconds < 0) return false;
    // Sub-millisecond parts are dropped. For example, 2 s and 500000 µs give 2500 ms. The total is
    // capped at INT_MAX for poll.
    long long ms = static_cast<long long>(seconds) * 1000 + microseconds / 1000;
    if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
    return WaitFor(POLLIN, static_cast<int>(ms));
}

bool Socket::SetBlocking(bool flag) {
    if (handle == kInvalidHandle) return false;
    if (flag == blocking) return true;
    if (!SetNonBlockingFlag(handle, !flag)) return false;
    blocking = flag;
    return true;
}

bool Socket::SetNoDelay(bool flag) {
    if (handle == kInvalidHandle) return false;
    int value = flag ? 0 : 1;
    return setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

uint64_t Socket::MillisecondsSinceReceive() const {
    // Returns 0 for a closed socket or one that has never received anything.
    if (handle == kInvalidHandle || lastReceiveMs == 0) return 0;
    uint64_t now = NowMs();
    return now > lastReceiveMs ? now - lastReceiveMs : 0;
}

bool Socket::IsSilent(uint32_t limitMs) const {
    // Only a connected socket can be silent; a listening socket never is.
    return handle != kInvalidHandle && connected && MillisecondsSinceReceive() >= limitMs;
}

bool Socket::MakePair(Socket& a, Socket& b) {
    int fds[2];
    // Both ends come back connected and blocking, with the silence clock started.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    a.Adopt(fds[0], true);
    b.Adopt(fds[1], true);
    return true;
}

}  // namespace Orvel
