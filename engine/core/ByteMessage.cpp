/*
 * Keeps a message in one malloc'd buffer laid out as a 4-byte body length followed by the body,
 * with a single cursor shared by writing and reading. Writers go through PutRaw, which grows the
 * buffer via Reserve and advances cursor and size; readers go through GetRaw, bounded by ReadEnd,
 * the smaller of size and limit. Chunk scopes work on the same cursor: the write scope reserves a
 * length field and fills it in when destroyed, and the read scope narrows limit to its chunk and
 * restores it when destroyed. A sender calls WriteHeader after the last Put; a receiver starts
 * with SetMessage.
 */
#include "ByteMessage.h"

#include <cstdlib>
#include <cstring>

#include "Utf8.h"

namespace Orvel {

void ByteMessage::StoreU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t ByteMessage::LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

ByteMessage::ByteMessage(uint32_t initialCapacity) {
    // Capacity is at least the header plus one byte and at most kMaxSize.
    if (initialCapacity < kHeaderSize + 1) initialCapacity = kHeaderSize + 1;
    if (initialCapacity > kMaxSize) initialCapacity = kMaxSize;
    buffer = static_cast<uint8_t*>(std::malloc(initialCapacity));
    // When malloc fails, the buffer stays null with capacity 0, and the first Reserve allocates it
    // through realloc.
    if (buffer) {
        capacity = initialCapacity;
        std::memset(buffer, 0, kHeaderSize);
    }
    BeginWrite();
}

ByteMessage::~ByteMessage() { std::free(buffer); }

void ByteMessage::BeginWrite() {
    writing = true;
    size = kHeaderSize;
    cursor = kHeaderSize;
    limit = kNoLimit;
    // A null buffer has no header to clear yet.
    if (buffer) StoreU32(buffer, 0);
}

void ByteMessage::Rewind() {
    cursor = kHeaderSize;
    limit = kNoLimit;
}

void ByteMessage::SetWriting(bool flag) {
    if (flag == writing) return;
    writing = flag;
    if (flag)
        BeginWrite();
    else
        Rewind();
}

bool ByteMessage::Reserve(uint32_t n) {
    uint64_t newSize = static_cast<uint64_t>(size) + n;
    if (newSize > kMaxSize) return false;
    // Grows once the new size reaches the capacity, adding 2048 spare bytes capped at kMaxSize.
    // Example: size 4 plus 3000 gives capacity 5052.
    if (newSize >= capacity || !buffer) {
        uint64_t newCapacity = newSize + 2048;
        if (newCapacity > kMaxSize) newCapacity = kMaxSize;
        if (newCapacity < newSize) return false;
        // On failure realloc leaves the old block in place, so buffer, capacity and size all stay
        // valid.
        void* p = std::realloc(buffer, static_cast<size_t>(newCapacity));
        if (!p) return false;
        buffer = static_cast<uint8_t*>(p);
        capacity = static_cast<uint32_t>(newCapacity);
    }
    // Only size moves here; the caller fills the new bytes.
    size = static_cast<uint32_t>(newSize);
    return true;
}

bool ByteMessage::PutRaw(const void* bytes, uint32_t n) {
    if (n == 0) return true;
    if (!bytes) return false;
    // The cursor may lie before the end after a Rewind: only grow by what is new.
    uint64_t end = static_cast<uint64_t>(cursor) + n;
    // Example: after a Rewind with size 20, putting 4 bytes at cursor 10 overwrites bytes 10 to 13
    // without growing, while at cursor 18 it reserves 2.
    if (end > size && !Reserve(static_cast<uint32_t>(end - size))) return false;
    std::memcpy(buffer + cursor, bytes, n);
    cursor += n;
    return true;
}

bool ByteMessage::PutByte(uint8_t v) { return PutRaw(&v, 1); }

bool ByteMessage::PutU16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return PutRaw(b, 2);
}

bool ByteMessage::PutInt(int32_t v) {
    uint8_t b[4];
    StoreU32(b, static_cast<uint32_t>(v));
    return PutRaw(b, 4);
}

bool ByteMessage::PutString(const char* text, uint32_t n) {
    if (n && !text) return false;
    // Saved so that a failed body write can undo the length already written.
    uint32_t before = cursor;
    uint32_t sizeBefore = size;
    if (!PutU32(n)) return false;
    if (!PutRaw(text, n)) {
        // Leave no length without its bytes behind.
        cursor = before;
        size = sizeBefore;
        return false;
    }
    return true;
}

bool ByteMessage::PutString(const StringDynA& s) { return PutString(s.CStr(), s.Length()); }

bool ByteMessage::GetRaw(void* bytes, uint32_t n) {
    if (n == 0) return true;
    if (!bytes || Remaining() < n) return false;
    std::memcpy(bytes, buffer + cursor, n);
    cursor += n;
    return true;
}

bool ByteMessage::GetByte(uint8_t& v) { return GetRaw(&v, 1); }

bool ByteMessage::GetU16(uint16_t& v) {
    uint8_t b[2];
    if (!GetRaw(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ByteMessage::GetU32(uint32_t& v) {
    uint8_t b[4];
    if (!GetRaw(b, 4)) return false;
    v = LoadU32(b);
    return true;
}

bool ByteMessage::GetInt(int32_t& v) {
    uint32_t u;
    if (!GetU32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool ByteMessage::GetString(StringDynA& s) {
    s.Clear();
    uint32_t n = 0;
    if (!GetU32(n)) return false;
    if (n == 0) return true;
    if (Remaining() < n) return false;
    // StringDynA lengths are int-sized; kMaxSize keeps n far below that.
    s.Set(buffer + cursor, static_cast<int>(n));
    // If s did not take all n bytes, the read fails and leaves s empty, with the cursor after the
    // length.
    if (s.Length() != n) {
        s.Clear();
        return false;
    }
    cursor += n;
    return true;
}

bool ByteMessage::GetString(StringDynA& s, uint32_t maxLength) {
    s.Clear();
    uint32_t n = 0;
    uint32_t before = cursor;
    if (!GetU32(n)) return false;
    // Rewinds to the length so GetString reads it again with its usual checks.
    if (n <= maxLength) {
        cursor = before;
        return GetString(s);
    }
    // Example: with maxLength 16 and a length of 40, 40 remaining bytes are all skipped; with only
    // 30 remaining, the cursor stays after the length.
    if (Remaining() >= n) cursor += n;
    return false;
}

bool ByteMessage::GetStringCut(StringDynA& s, uint32_t maxLength) {
    s.Clear();
    uint32_t n = 0;
    if (!GetU32(n)) return false;
    if (Remaining() < n) return false;
    const char* text = reinterpret_cast<const char*>(buffer + cursor);
    // The cursor always passes all n bytes, so the values after the string read correctly whatever
    // is kept.
    const uint32_t kept = n <= maxLength ? n : Utf8BytesWithin(text, n, maxLength);
    if (kept > 0) s.Set(text, static_cast<int>(kept));
    cursor += n;
    return true;
}

bool ByteMessage::GetCount(uint32_t& n, uint32_t maxCount, uint32_t minBytesEach) {
    uint32_t before = cursor;
    uint32_t count = 0;
    if (!GetU32(count)) return false;
    // The product is taken in 64 bits so a huge count cannot wrap. Example: count 1000 at 8 bytes
    // each needs 8000 bytes remaining.
    if (count > maxCount || static_cast<uint64_t>(count) * minBytesEach > Remaining()) {
        cursor = before;
        return false;
    }
    n = count;
    return true;
}

void ByteMessage::WriteHeader() {
    // The header counts only the body: size 16 writes 12.
    if (buffer && size >= kHeaderSize) StoreU32(buffer, size - kHeaderSize);
}

bool ByteMessage::SetMessage(const void* bytes, uint32_t n) {
    // Starts empty, so every failure below leaves an empty message ready for writing.
    BeginWrite();
    if (!bytes || n < kHeaderSize || n > kMaxSize) return false;
    // Example: 20 bytes given must announce 16.
    if (LoadU32(static_cast<const uint8_t*>(bytes)) != n - kHeaderSize) return false;
    // Grows size from 4 to n, so Size() is the whole message length while reading.
    if (!Reserve(n - kHeaderSize)) {
        BeginWrite();
        return false;
    }
    std::memcpy(buffer, bytes, n);
    // Reading mode with the cursor after the header; BeginWrite already reset limit.
    writing = false;
    cursor = kHeaderSize;
    return true;
}

NetworkData_WriteChunk::NetworkData_WriteChunk(uint16_t id, ByteMessage& d) : data(d) {
    data.PutU16(id);
    // Offset of the placeholder length, which the destructor fills in.
    lengthPosition = data.Position();
    data.PutU32(0);
}

// Uses Size rather than the cursor. Example: id at 4, length field at 6, a 6-byte body ending at
// 16, so 10 is stored.
NetworkData_WriteChunk::~NetworkData_WriteChunk() {
    // The length counts from its own field to the end of the chunk.
    if (data.Size() >= lengthPosition + 4 && data.Data())
        ByteMessage::StoreU32(data.Data() + lengthPosition, data.Size() - lengthPosition);
}

NetworkData_ReadChunk::NetworkData_ReadChunk(ByteMessage& d, ChunkBounds b) : data(d), bounds(b) {
    start = data.Position();
    uint16_t chunkId = 0;
    uint32_t length = 0;
    if (data.GetU16(chunkId)) {
        uint32_t lengthPosition = data.Position();
        if (data.GetU32(length)) {
            id = chunkId;
            // end is the offset just after the chunk; a length under 4 cannot cover its own field
            // and leaves headerRead false.
            end = static_cast<uint64_t>(lengthPosition) + length;
            headerRead = length >= 4;
            // Only complete chunks narrow limit, and outerLimit keeps the enclosing chunk's end
            // for restoring; IsComplete compares with ReadEnd here, so an inner chunk running past
            // the outer one is not limited.
            if (bounds == ChunkBounds::Chunk && IsComplete()) {
                outerLimit = data.limit;
                data.limit = static_cast<uint32_t>(end);
                limited = true;
            }
            return;
        }
    }
    // Fewer bytes than a chunk header are left: nothing more can be read, so
    // end the reading loop instead of trying again at the same place.
    data.SetPosition(data.ReadEnd());
}

// Once limited, ReadEnd equals end itself, so the test compares with the data size instead.
bool NetworkData_ReadChunk::IsComplete() const {
    return headerRead && (limited ? end <= data.Size() : end <= data.ReadEnd());
}

NetworkData_ReadChunk::~NetworkData_ReadChunk() {
    if (bounds == ChunkBounds::Message) {
        // Wherever the values stopped: to the announced end when the message
        // holds it, else where the last read left the cursor.
        if (end <= data.Size() && end >= ByteMessage::kHeaderSize) data.SetPosition(static_cast<uint32_t>(end));
        return;
    }
    // A length pointing beyond the data leaves the cursor where the last read
    // stopped; a length too small to hold its own field is not followed either.
    if (limited) {
        // Restored first, so the enclosing chunk's reads stop at its end again; nested scopes must
        // close innermost first.
        data.limit = outerLimit;
        if (end <= data.Size()) data.SetPosition(static_cast<uint32_t>(end));
    }
}

}  // namespace Orvel
