#pragma once
// Bytes on their way to one peer. What the peer's socket does not take at
// once waits here, up to a limit, and goes out as the socket takes it;
// nothing ever waits for the peer. A peer that stops reading fills its queue,
// and the sender learns so from a failed Send instead of being held (and
// with it everybody else it serves).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

class Socket;

class SendQueue {
public:
    // Far above what a peer that reads has waiting (one message of a frame,
    // or a few dozen frames), far below what a stalled one piles up.
    static constexpr uint32_t kDefaultLimit = 1u << 20;

    explicit SendQueue(uint32_t limitBytes = kDefaultLimit) : limit(limitBytes) {}

    // Queues a whole message and sends what the socket takes now. False when
    // the socket failed (it is then closed) or when the bytes waiting would
    // pass the limit (an empty queue takes any one message); the message is
    // not queued then.
    bool Send(Socket& socket, const void* bytes, uint32_t n);
    // Sends what the socket takes now, without waiting. False when it failed.
    bool Pump(Socket& socket);
    // Waits at most timeoutMs for the socket to become readable (data, or the
    // peer gone), sending what waits here whenever the socket takes more in
    // the meantime: a peer may need the rest of a message before it answers.
    // False when the time ran out or sending failed.
    bool WaitReadable(Socket& socket, uint32_t timeoutMs);

    uint32_t Waiting() const { return static_cast<uint32_t>(bytes.size() - head); }
    uint32_t Limit() const { return limit; }
    void SetLimit(uint32_t bytesLimit) { limit = bytesLimit; }
    void Clear();

private:
    std::vector<uint8_t> bytes;
    size_t head = 0;  // bytes before this have gone out
    uint32_t limit;
};

}  // namespace Orvel
