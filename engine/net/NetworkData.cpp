#include "NetworkData.h"

#include "Socket.h"

namespace Orvel {

bool NetworkData::Send(Socket& socket) {
    if (!buffer) return false;
    WriteHeader();
    return socket.SendAll(buffer, size);
}

bool NetworkData::Receive(Socket& socket, uint32_t timeoutMs) {
    BeginWrite();
    uint64_t deadline = Socket::NowMs() + timeoutMs;
    auto left = [deadline]() -> uint32_t {
        uint64_t now = Socket::NowMs();
        return now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
    };
    auto fail = [this, &socket]() {
        BeginWrite();
        socket.Close();
        return false;
    };
    // The header may arrive in pieces like any other bytes of the stream.
    uint8_t header[kHeaderSize];
    if (!buffer || !socket.ReceiveExactly(header, kHeaderSize, left())) return fail();
    uint32_t length = LoadU32(header);
    if (length > kMaxSize - kHeaderSize) return fail();
    // Grow with what arrives, doubling, so a large announced length costs
    // nothing until its bytes are really there.
    uint32_t received = 0;
    while (received < length) {
        uint32_t step = received < 65536 ? 65536 : received;
        if (step > length - received) step = length - received;
        uint32_t at = size;
        if (!Reserve(step)) return fail();
        if (!socket.ReceiveExactly(buffer + at, step, left())) return fail();
        received += step;
    }
    StoreU32(buffer, length);
    writing = false;
    cursor = kHeaderSize;
    limit = kNoLimit;
    return true;
}

}  // namespace Orvel
