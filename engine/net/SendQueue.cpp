/*
 * Keeps the bytes for one peer that the socket has not yet taken, in a vector with a read index
 * `head`, so that messages leave in order and no call ever waits for the peer. Send first pumps
 * older bytes, then writes the new message straight to the socket when nothing is waiting, and
 * queues only what the socket refused. Pump drains the queue and compacts it. WaitReadable waits
 * for incoming data and keeps pumping while it waits.
 */
#include "SendQueue.h"

#include "Socket.h"

namespace Orvel {

void SendQueue::Clear() {
    bytes.clear();
    head = 0;
}

bool SendQueue::Pump(Socket& socket) {
    while (head < bytes.size()) {
        const size_t left = bytes.size() - head;
        // Each chunk is capped at 1 GiB, so that its length fits both the uint32_t argument and
        // the int that SendSome returns.
        const int sent =
            socket.SendSome(bytes.data() + head, left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left));
        if (sent < 0) {
            Clear();
            return false;
        }
        if (sent == 0) break;  // the socket takes nothing more now
        head += static_cast<size_t>(sent);
    }
    // The vector is compacted only once more than half of it has gone. For example, with 1000
    // bytes and head at 600, the 400 unsent bytes move to the front. Each erase therefore moves
    // fewer bytes than were sent since the last one.
    if (head == bytes.size()) {
        Clear();
    } else if (head > bytes.size() / 2) {
        // Keep the waiting bytes at the front without moving them every time.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    return true;
}

bool SendQueue::Send(Socket& socket, const void* data, uint32_t n) {
    if (!socket.IsOpen() || (n && !data)) return false;
    // Pumping first keeps the order: when bytes still wait after this, the new message has to go
    // behind them and must not be written to the socket directly.
    if (!Pump(socket)) return false;
    // Only a non-empty queue is checked against the limit. uint64_t keeps the sum from wrapping.
    // For example, with a 1 MiB limit, 900 KiB waiting and a 200 KiB message, the message is
    // refused.
    if (Waiting() > 0 && static_cast<uint64_t>(Waiting()) + n > limit) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (Waiting() == 0) {
        // Straight to the socket; only what it does not take is copied.
        uint32_t done = 0;
        while (done < n) {
            const int sent = socket.SendSome(p + done, n - done);
            if (sent < 0) return false;
            if (sent == 0) break;
            done += static_cast<uint32_t>(sent);
        }
        p += done;
        n -= done;
    }
    bytes.insert(bytes.end(), p, p + n);
    return true;
}

bool SendQueue::WaitReadable(Socket& socket, uint32_t timeoutMs) {
    const uint64_t deadline = Socket::NowMs() + timeoutMs;
    for (;;) {
        const uint64_t now = Socket::NowMs();
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        const int ready = socket.WaitReadOrWrite(left, Waiting() > 0);
        // A negative result comes only when the handle is invalid.
        if (ready < 0) return true;  // failed or closed: the receive tells
        if (ready & Socket::kReadable) return true;
        if (ready & Socket::kWritable) {
            if (!Pump(socket)) return false;
            continue;
        }
        if (left == 0) return false;
    }
}

}  // namespace Orvel
