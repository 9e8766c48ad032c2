#pragma once
// The byte buffer in which messages are built and read: a 4-byte length
// header, then chunks of (u16 id, u32 length, body). Every integer is
// little-endian whatever the machine. The network session sends and receives
// it (Orvel::NetworkData, engine/net); the match writes and reads its schemes
// through it without knowing of any network.
#include <cstdint>

#include "engine/core/TString.h"

namespace Orvel {

// How far the values of a chunk being read may go (NetworkData_ReadChunk).
enum class ChunkBounds {
    // Reads stop at the chunk's end, so a chunk shorter than the reader
    // expects leaves the missing values as they were; a chunk whose length
    // does not fit is not followed.
    Chunk,
    // As the peers of the game read their messages: values may run on past
    // the chunk's end up to the end of the message. Closing the chunk jumps
    // to its announced end whenever that lies within the message, back as
    // well (a length smaller than its own field, values read past the end);
    // a length past the message leaves the cursor where the last read stopped.
    Message,
};

class ByteMessage {
public:
    static constexpr uint32_t kHeaderSize = 4;
    // No message of the game comes near this; a larger one is refused before
    // anything is allocated for it.
    static constexpr uint32_t kMaxSize = 64u << 20;

    explicit ByteMessage(uint32_t initialCapacity = 2048);
    ~ByteMessage();
    ByteMessage(const ByteMessage&) = delete;
    ByteMessage& operator=(const ByteMessage&) = delete;

    // An empty message, ready for writing: size 4, cursor after the header.
    void BeginWrite();
    // Cursor just after the header, for reading what is in the buffer.
    void Rewind();
    // Switching to writing begins an empty message; switching to reading rewinds.
    void SetWriting(bool flag);
    bool IsWriting() const { return writing; }

    // Grows the bytes in use by n (the cursor keeps its offset). False, and
    // nothing changed, when the message would pass kMaxSize or memory is short.
    bool Reserve(uint32_t n);

    // Writers: each reserves, writes at the cursor and advances it. They return
    // false (and write nothing) only when Reserve fails.
    bool PutByte(uint8_t v);
    bool PutU16(uint16_t v);
    bool PutInt(int32_t v);
    bool PutU32(uint32_t v) { return PutInt(static_cast<int32_t>(v)); }
    // u32 byte count, then the bytes (no terminator, no conversion).
    bool PutString(const StringDynA& s);
    bool PutString(const char* text, uint32_t n);
    bool PutRaw(const void* bytes, uint32_t n);

    // Readers: when fewer than the wanted bytes lie between the cursor and the
    // end of the data they return false, leave the destination unchanged and
    // do not move.
    bool GetByte(uint8_t& v);
    bool GetU16(uint16_t& v);
    bool GetInt(int32_t& v);
    bool GetU32(uint32_t& v);
    // Clears s, reads the length, and copies the bytes only when the length is
    // not 0 and that many bytes remain (so a damaged length never allocates
    // more than what arrived). True when the whole string was read.
    bool GetString(StringDynA& s);
    // The same with a cap: a longer string is not copied (s stays empty, the
    // result is false) and its bytes are skipped when they are all there, so
    // the values after it still read.
    bool GetString(StringDynA& s, uint32_t maxLength);
    // The same, but a longer string is taken cut to its first maxLength bytes
    // at a whole UTF-8 character (its other bytes are skipped): true whenever
    // the whole string arrived. For names, which a peer may send longer than
    // this program keeps. Like GetString, a string whose bytes did not all
    // arrive leaves s empty and the cursor after its length.
    bool GetStringCut(StringDynA& s, uint32_t maxLength);
    bool GetRaw(void* bytes, uint32_t n);
    // A u32 count of things to come, each at least minBytesEach long: false,
    // n unchanged and the cursor not moved when the count passes maxCount or
    // the things could not fit in what is left to read. Callers size their
    // arrays only from a count that passed.
    bool GetCount(uint32_t& n, uint32_t maxCount, uint32_t minBytesEach = 1);

    // Cursor offset from the start of the buffer (the header included).
    uint32_t Position() const { return cursor; }
    // Bytes in use including the header; when reading, the bytes received.
    uint32_t Size() const { return size; }
    uint32_t Capacity() const { return capacity; }
    // Bytes left to read: up to the end of the chunk being read, or of the data.
    uint32_t Remaining() const { return cursor < ReadEnd() ? ReadEnd() - cursor : 0; }
    const uint8_t* Data() const { return buffer; }
    uint8_t* Data() { return buffer; }

    // Writes size - 4 into the header, making the buffer a complete message.
    void WriteHeader();
    // Takes a complete message (header and body) for reading. False, and an
    // empty message, when the header does not announce exactly the bytes given.
    bool SetMessage(const void* bytes, uint32_t n);
    // The body length a message's 4-byte header announces.
    static uint32_t AnnouncedLength(const uint8_t* header) { return LoadU32(header); }

protected:
    // A u32 in the byte order of every message, at p.
    static void StoreU32(uint8_t* p, uint32_t v);
    static uint32_t LoadU32(const uint8_t* p);
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    uint8_t* buffer = nullptr;
    uint32_t cursor = kHeaderSize;
    uint32_t size = kHeaderSize;
    uint32_t capacity = 0;
    uint32_t limit = kNoLimit;
    bool writing = true;

private:
    // Moves the cursor; only chunk scopes may jump over unread bytes.
    void SetPosition(uint32_t position) { cursor = position; }
    // Reads stop here: the end of the data, or of the chunk being read.
    uint32_t ReadEnd() const { return limit < size ? limit : size; }
    friend class NetworkData_ReadChunk;
    friend class NetworkData_WriteChunk;
};

// Opens a chunk on construction and fills in its length on destruction.
class NetworkData_WriteChunk {
public:
    NetworkData_WriteChunk(uint16_t id, ByteMessage& data);
    ~NetworkData_WriteChunk();
    NetworkData_WriteChunk(const NetworkData_WriteChunk&) = delete;
    NetworkData_WriteChunk& operator=(const NetworkData_WriteChunk&) = delete;

private:
    ByteMessage& data;
    uint32_t lengthPosition;
};

// Reads a chunk's id and length on construction; on destruction jumps to the
// chunk's end, skipping values the reader did not take or does not know.
// With ChunkBounds::Chunk, while a complete chunk is open, reads stop at its
// end: a chunk shorter than the reader expects leaves the missing values as
// they were instead of taking them from the next chunk, and chunks may nest
// (an inner one must end within the outer one). ChunkBounds::Message reads
// as the game's peers do (see there).
class NetworkData_ReadChunk {
public:
    // The id of a chunk whose header could not be read.
    static constexpr uint16_t kNoChunk = 0xFFFF;

    explicit NetworkData_ReadChunk(ByteMessage& data, ChunkBounds bounds = ChunkBounds::Chunk);
    ~NetworkData_ReadChunk();
    NetworkData_ReadChunk(const NetworkData_ReadChunk&) = delete;
    NetworkData_ReadChunk& operator=(const NetworkData_ReadChunk&) = delete;

    uint16_t Id() const { return id; }
    uint32_t Start() const { return start; }
    // Offset just after the chunk as announced (may lie beyond the data).
    uint64_t End() const { return end; }
    // The header was read and the announced chunk lies within the data.
    bool IsComplete() const;

private:
    ByteMessage& data;
    uint16_t id = kNoChunk;
    uint32_t start = 0;
    uint64_t end = 0;
    uint32_t outerLimit = ByteMessage::kNoLimit;
    ChunkBounds bounds;
    bool headerRead = false;
    bool limited = false;
};

}  // namespace Orvel
