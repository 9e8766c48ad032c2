#pragma once
// A message of the network session: the byte buffer with its chunks
// (Orvel::ByteMessage, engine/core), sent and received whole over a socket.
#include <cstdint>

#include "NetLimits.h"
#include "engine/core/ByteMessage.h"

namespace Orvel {

class Socket;

class NetworkData : public ByteMessage {
public:
    explicit NetworkData(uint32_t initialCapacity = 2048) : ByteMessage(initialCapacity) {}

    // Writes the header and sends the whole message. False when the socket
    // fails (it is then closed).
    bool Send(Socket& socket);
    // Receives one whole message for reading: the header, then exactly the
    // announced bytes, never more (the next message stays on the socket). A
    // length above kMaxSize is refused before anything is allocated, and the
    // buffer grows only as the bytes arrive. Gives up when the whole message
    // has not arrived within timeoutMs (by default the silence limit, after
    // which a peer counts as gone). On failure the message is empty and the
    // socket closed, since the stream cannot be read on after a part of a
    // message.
    bool Receive(Socket& socket, uint32_t timeoutMs = NetLimits::SilentPeerLimitMs());
};

}  // namespace Orvel
