#pragma once
// One TCP stream socket over IPv6 and IPv4: listen (one dual-stack socket
// that IPv4 peers reach too), accept, connect to each address of a host name
// in turn (a non-blocking connect that is still in progress counts as
// started), send everything, receive, wait with a time-out. Every wait is
// bounded: nothing here can hold the game thread longer than the time-out it
// was given.
// Failures are results; a socket that failed is closed, and a closed socket
// makes every operation fail harmlessly. Writing to a peer that has gone
// never raises SIGPIPE.
#include <cstdint>
#include <memory>
#include <vector>

#include "NetLimits.h"
#include "SocketAddress.h"

namespace Orvel {

class Socket {
public:
    static constexpr int kInvalidHandle = -1;
    // How long WaitConnected waits by default.
    static constexpr int kConnectPollMs = 10;

    Socket() = default;
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool IsOpen() const { return handle != kInvalidHandle; }
    bool IsBlocking() const { return blocking; }

    // Closes any open socket, then listens at the port (0: the system picks
    // one, see LocalPort) on every local address, IPv6 and IPv4 alike: one
    // IPv6 socket that takes IPv4 peers too, or, on a machine without IPv6,
    // an IPv4 socket.
    bool Listen(uint16_t port);
    // The local port of an open socket, 0 when there is none.
    uint16_t LocalPort() const;

    // Closes any open socket, resolves the name (IPv6 and IPv4, waiting for
    // the name servers unless it is a numeric address) and connects to each
    // of its addresses in turn, as ConnectTo does.
    bool Connect(const char* hostName, uint16_t port, bool blocking);
    // Closes any open socket and connects to each address in turn (at most
    // SocketAddress::kMaxAddresses), in the order given: the next one is
    // tried when one is refused or fails, or when its wait ran out (the
    // attempt limit while more addresses follow, NetLimits::kConnectTimeoutMs
    // for the last). Non-blocking: true once a connection has been started;
    // WaitConnected moves on from address to address and tells when one
    // stands. Blocking: true when one stands.
    bool ConnectTo(const std::vector<SocketAddress>& addresses, bool blocking);
    // Waits at most timeoutMs for a started connection, going on to the next
    // address when one fails or its wait runs out. True when it stands; false
    // while it is still in progress (the socket stays open) and when every
    // address was refused or failed (the socket is then closed, so the caller
    // can tell the two apart with IsOpen and start again).
    bool WaitConnected(int timeoutMs = kConnectPollMs);
    // How long a connection to one address may take before the next one is
    // tried (NetLimits::kConnectAttemptMs unless set otherwise).
    void SetAttemptLimit(uint32_t ms) { attemptLimitMs = ms; }

    // Shuts both directions down and closes; blocking again afterwards.
    void Close();

    // Sends all n bytes. False (and the socket closed) on any error, when the
    // peer is gone, or when the peer takes nothing for the send time-out
    // (NetLimits::kSendTimeoutMs unless set otherwise).
    bool SendAll(const void* bytes, uint32_t n);
    // Sends what the socket takes now of the n bytes, without waiting: the
    // count (0 when it takes nothing now), or -1 (and the socket closed) on
    // an error or when the peer is gone.
    int SendSome(const void* bytes, uint32_t n);
    void SetSendTimeout(uint32_t ms) { sendTimeoutMs = ms; }
    // One receive of at most n bytes: the count, 0 when the peer closed (the
    // socket is then closed), -1 on an error (closed too), or -1 with the
    // socket left open when a non-blocking socket has nothing yet. A blocking
    // socket waits at most the silence limit (NetLimits); a peer silent for
    // that long counts as gone (-1, closed).
    int Receive(void* bytes, uint32_t n);
    // Receives exactly n bytes, never more, waiting at most timeoutMs in all.
    // False when the peer closes, fails or does not deliver in time; the socket
    // is then closed (part of a message may have been consumed, so the stream
    // cannot be read on).
    bool ReceiveExactly(void* bytes, uint32_t n, uint32_t timeoutMs);
    // The address: the peer's for a connected or accepted socket (while a
    // connection is on its way, the address being tried), the local one for
    // a listening socket; invalid when there is none.
    SocketAddress PeerAddress() const;
    // The same as text (SocketAddress::Text: an IPv4 peer that came to an
    // IPv6 socket shows as IPv4); empty when there is none.
    void GetPeerAddress(char (&text)[SocketAddress::kTextSize]) const;

    // Waits at most waitMs (0: only looks) for a connection on a listening
    // socket and accepts it; the new socket is blocking and belongs to the
    // caller. None when no connection waits or accepting fails.
    std::unique_ptr<Socket> Accept(int waitMs = 0);

    // True when a receive would not block (data, or the peer closed or failed).
    bool WaitReadable(long seconds, long microseconds);
    // Waits at most timeoutMs until a receive would not block or, when asked,
    // a send would take bytes: kReadable and kWritable as they hold (a peer
    // that closed or failed counts as readable), 0 when the time ran out, -1
    // for a closed socket.
    static constexpr int kReadable = 1, kWritable = 2;
    int WaitReadOrWrite(int timeoutMs, bool writeToo);

    bool SetBlocking(bool flag);
    // A true flag leaves Nagle's algorithm on; false sends small messages at once.
    bool SetNoDelay(bool flag);

    // Milliseconds since the peer last delivered a byte (or since the
    // connection stood, when it never did); 0 for a closed socket.
    uint64_t MillisecondsSinceReceive() const;
    // The peer has been silent for at least limitMs.
    bool IsSilent(uint32_t limitMs = NetLimits::SilentPeerLimitMs()) const;
    // The last connection ended because the peer closed it (a receive saw
    // its end), not by an error, a time-out or this side; until the next Connect.
    bool ClosedByPeer() const { return closedByPeer; }

    // Two connected stream sockets of this process (tests and fuzzing).
    static bool MakePair(Socket& a, Socket& b);

    // A monotonic clock in milliseconds.
    static uint64_t NowMs();

private:
    void Adopt(int fd, bool isBlocking);
    // Waits for readiness (POLLIN or POLLOUT); true when ready, false on time-out or error.
    bool WaitFor(short events, int timeoutMs) const;
    void Received() { lastReceiveMs = NowMs(); }
    // Opens a socket for the next address to try and starts connecting;
    // false when none is left (the socket is then closed).
    bool StartNextAttempt();

    int handle = kInvalidHandle;
    // The peer's address, or the local end's for a listening socket.
    SocketAddress address;
    // A connection on its way: the addresses to try and the next of them,
    // and when the present attempt began.
    std::vector<SocketAddress> attempts;
    size_t nextAttempt = 0;
    uint64_t attemptStartMs = 0;
    uint32_t attemptLimitMs = NetLimits::kConnectAttemptMs;
    bool blocking = true;
    bool connected = false;
    uint64_t lastReceiveMs = 0;
    bool closedByPeer = false;
    uint32_t sendTimeoutMs = NetLimits::kSendTimeoutMs;
};

}  // namespace Orvel
