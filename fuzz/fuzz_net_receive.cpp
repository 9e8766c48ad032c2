// A peer's bytes arrive on a socket: receive message after message until the
// stream breaks, and read every message's chunks the way the session does,
// with every kind of value. Whatever arrives, reads stay within the message,
// the chunk loop ends and nothing is allocated beyond what arrived.
#include <cstddef>
#include <cstdint>

#include "engine/net/NetworkData.h"
#include "engine/net/Socket.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void ReadChunks(Orvel::NetworkData& d, int depth) {
    uint32_t guard = 0;
    const uint32_t end = d.Position() + d.Remaining();
    while (d.Remaining() > 0) {
        Check(++guard <= d.Size());
        uint32_t before = d.Position();
        Orvel::NetworkData_ReadChunk chunk(d);
        if (chunk.IsComplete()) Check(chunk.End() > chunk.Start() && chunk.End() <= end);
        uint8_t b;
        uint16_t w;
        int32_t i;
        uint32_t n = 0;
        Orvel::StringDynA s;
        switch (chunk.Id() % 6) {
            case 0:
                d.GetByte(b);
                d.GetU16(w);
                break;
            case 1:
                d.GetInt(i);
                d.GetString(s);
                break;
            case 2:
                d.GetString(s, 32);
                Check(s.Length() <= 32);
                break;
            case 3:
                if (d.GetCount(n, 100, 4)) {
                    Check(n <= 100 && static_cast<uint64_t>(n) * 4 <= d.Remaining());
                    for (uint32_t k = 0; k < n; ++k) Check(d.GetInt(i));
                }
                break;
            case 4:
                if (depth < 4 && chunk.IsComplete()) ReadChunks(d, depth + 1);
                break;
            default: {
                uint8_t raw[16];
                d.GetRaw(raw, sizeof raw);
            }
        }
        Check(d.Position() <= d.Size());
        Check(d.Position() <= end);
        Check(d.Position() > before || d.Remaining() == 0);
    }
}

// The peers' way (ChunkBounds::Message): values may run past a chunk and the
// reading may go back, but never before the chunk's own length field, so each
// chunk moves the reading on by at least 2 bytes and the loop ends.
void ReadChunksAsPeers(Orvel::NetworkData& d) {
    while (d.Remaining() >= 6) {
        const uint32_t before = d.Position();
        {
            Orvel::NetworkData_ReadChunk chunk(d, Orvel::ChunkBounds::Message);
            uint8_t b;
            int32_t i;
            Orvel::StringDynA s;
            switch (chunk.Id() % 3) {
                case 0:
                    d.GetByte(b);
                    d.GetInt(i);
                    break;
                case 1:
                    d.GetStringCut(s, 64);
                    Check(s.Length() <= 64);
                    break;
                default: d.GetString(s, 32); break;
            }
            Check(d.Position() <= d.Size());
        }
        Check(d.Position() <= d.Size());
        Check(d.Position() >= before + 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What fits in the socket's buffer: the writer must not wait for the reader.
    if (size > 65536) return 0;
    Orvel::Socket writer, reader;
    Check(Orvel::Socket::MakePair(writer, reader));
    Check(writer.SendAll(data, static_cast<uint32_t>(size)));
    writer.Close();

    Orvel::NetworkData message(64);
    uint32_t received = 0;
    while (message.Receive(reader, 1000)) {
        Check(!message.IsWriting());
        received += message.Size();
        Check(received <= size);
        // The buffer grew with what arrived, never with what was announced.
        Check(message.Capacity() <= size + 4096);
        ReadChunks(message, 0);
        message.Rewind();
        ReadChunksAsPeers(message);
    }
    Check(!reader.IsOpen());
    Check(message.Size() == Orvel::NetworkData::kHeaderSize);

    // The same bytes as one message given whole.
    Orvel::NetworkData whole;
    if (whole.SetMessage(data, static_cast<uint32_t>(size))) {
        ReadChunks(whole, 0);
        whole.Rewind();
        ReadChunksAsPeers(whole);
    }
    return 0;
}
