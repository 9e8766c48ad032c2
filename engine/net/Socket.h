#pragma once
// One TCP stream socket over IPv4: listen, accept, connect by host name (a
// non-blocking connect that is still in progress counts as started), send
// everything, receive, wait with a time-out. Every wait is bounded: nothing
// here can hold the game thread longer than the time-out it was given.
// Failures are results; a socket that failed is closed, and a closed socket
// makes every operation fail harmlessly. Writing to a peer that has gone
// never raises SIGPIPE.
#include <cstdint>
#include <memory>

#include "NetLimits.h"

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

    // Closes any open socket, then listens on every local IPv4 address at the
    // port (0: the system picks one, see LocalPort).
    bool Listen(uint16_t port);
    // The local port of an open socket, 0 when there is none.
    uint16_t LocalPort() const;

    // Closes any open socket, resolves the name (IPv4 only) and connects to
    // each address in turn. Non-blocking: true once the connection has been
    // started; WaitConnected tells when it stands. Blocking: true when it
    // stands, waiting at most NetLimits::kConnectTimeoutMs per address.
    bool Connect(const char* hostName, uint16_t port, bool blocking);
    // Waits at most timeoutMs for a started connection. True when it stands;
    // false while it is still in progress (the socket stays open) and when it
    // was refused or failed (the socket is then closed, so the caller can tell
    // the two apart with IsOpen and start again).
    bool WaitConnected(int timeoutMs = kConnectPollMs);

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
    // The address as dotted IPv4 text: the peer's for a connected or accepted
    // socket, the local one for a listening socket; empty when there is none.
    void GetPeerAddress(char (&text)[16]) const;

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

    int handle = kInvalidHandle;
    // The IPv4 socket address (family, port, address) of the peer or of the
    // local end; kept as bytes so that users of this header see no system headers.
    uint8_t address[16] = {};
    bool blocking = true;
    bool connected = false;
    uint64_t lastReceiveMs = 0;
    bool closedByPeer = false;
    uint32_t sendTimeoutMs = NetLimits::kSendTimeoutMs;
};

}  // namespace Orvel
