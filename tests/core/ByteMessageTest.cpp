/*
 * Checks ByteMessage's little-endian wire format: a 4-byte body length header, then values,
 * strings (a 4-byte length and the bytes) and chunks (a 2-byte id and a 4-byte length that counts
 * itself and the body). Each test writes through Put calls and NetworkData_WriteChunk scopes,
 * which fill in the chunk length when they close. It then either takes the bytes with WriteHeader,
 * or switches to reading with SetWriting(false) or SetMessage. Reading goes through Get calls
 * inside NetworkData_ReadChunk scopes, which by default keep reads inside the chunk and move the
 * cursor past what is left unread. The tests cover failed reads that leave outputs untouched,
 * damaged lengths, and the caps on counts and strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ByteMessage.h"

using Orvel::ByteMessage;
using Orvel::NetworkData_ReadChunk;
using Orvel::NetworkData_WriteChunk;

namespace {

using Bytes = std::vector<uint8_t>;

// WriteHeader fills in the 4-byte body length before the copy; one chunk holding one int gives a
// header of 10 (2 id bytes, 4 length bytes, 4 int bytes).
Bytes Message(ByteMessage& d) {
    d.WriteHeader();
    return Bytes(d.Data(), d.Data() + d.Size());
}

// Offsets count from the start of the message header, so the first chunk's id sits at 4 and its
// length field at 6. The caller keeps offset + 4 within Size().
void PatchU32(ByteMessage& d, uint32_t offset, uint32_t v) {
    uint8_t* p = d.Data() + offset;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Reads every chunk of a message the way the session does and returns the
// ids met; gives up (and fails the test) if the loop does not end.
std::vector<uint16_t> ChunkIds(ByteMessage& d) {
    std::vector<uint16_t> ids;
    d.Rewind();
    // A damaged message whose chunk reads never move the cursor would otherwise spin forever;
    // 100000 is far beyond the few chunks any case here writes.
    int guard = 0;
    while (d.Position() < d.Size()) {
        if (++guard > 100000) {
            ADD_FAILURE() << "chunk loop does not end";
            break;
        }
        // The chunk is closed at the end of each pass, so even a chunk whose body is never read
        // moves the cursor on to what follows it.
        NetworkData_ReadChunk chunk(d);
        ids.push_back(chunk.Id());
    }
    return ids;
}

}  // namespace

TEST(ByteMessage, EncodingsOnTheWire) {
    {
        ByteMessage d;
        // An empty message is only its header, with a body length of 0.
        EXPECT_EQ(Message(d), (Bytes{0, 0, 0, 0}));  // no chunks
    }
    {
        ByteMessage d;
        {
            NetworkData_WriteChunk c(5, d);
            d.PutInt(7);
        }
        // Header 10, id 5, length 8 (the 4-byte length field plus the 4-byte int), then the int 7.
        EXPECT_EQ(Message(d), (Bytes{10, 0, 0, 0, 0x05, 0x00, 0x08, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}));
    }
    {
        ByteMessage d;
        // An empty string still writes its 4-byte zero length, so the body is 4 bytes.
        d.PutString(Orvel::StringDynA());
        EXPECT_EQ(Message(d), (Bytes{4, 0, 0, 0, 0, 0, 0, 0}));
        d.Rewind();
        Orvel::StringDynA s("previous");
        // Reading into a string that already holds text replaces it, here with nothing.
        EXPECT_TRUE(d.GetString(s));
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(d.Position(), d.Size());
    }
    {
        // Little-endian whatever the machine; Fixed travels as its raw int.
        ByteMessage d;
        d.PutByte(0xAB);
        d.PutU16(0x1234);
        d.PutInt(-2);
        d.PutU32(0x01020304u);
        d.PutString("hi", 2);
        d.PutRaw("\x00\xff", 2);
        // Body: 1 byte, 2 for the u16, 4 for -2 as FE FF FF FF, 4 for the u32, 4+2 for the string,
        // and 2 raw bytes with no length before them, 19 in all.
        EXPECT_EQ(Message(d), (Bytes{19,   0,    0,    0, 0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x04,
                                     0x03, 0x02, 0x01, 2, 0,    0,    0,    'h',  'i',  0x00, 0xFF}));
    }
}

TEST(ByteMessage, ValuesReadBackAsWritten) {
    // At 8 bytes, the 3000 ints (12000 bytes) force the buffer to grow many times.
    ByteMessage d(8);  // small start: the buffer has to grow
    std::string withZero("a\0b", 3);
    for (int i = 0; i < 3000; ++i) d.PutInt(i * 7 - 5000);
    d.PutString(withZero.data(), 3);
    d.PutU16(65535);
    EXPECT_GT(d.Capacity(), d.Size());
    // Switching to reading puts the cursor right after the header, where the first value starts.
    d.SetWriting(false);
    EXPECT_EQ(d.Position(), ByteMessage::kHeaderSize);
    for (int i = 0; i < 3000; ++i) {
        int32_t v = 0;
        ASSERT_TRUE(d.GetInt(v));
        ASSERT_EQ(v, i * 7 - 5000);
    }
    Orvel::StringDynA s;
    ASSERT_TRUE(d.GetString(s));
    // The length travels with the string, so the zero byte in the middle survives.
    EXPECT_EQ(std::string(s.CStr(), s.Length()), withZero);
    uint16_t u = 0;
    ASSERT_TRUE(d.GetU16(u));
    EXPECT_EQ(u, 65535);
    EXPECT_EQ(d.Remaining(), 0u);

    d.SetWriting(true);  // a new, empty message
    // Only the header is left after the switch back to writing, and its length reads 0 again.
    EXPECT_EQ(d.Size(), ByteMessage::kHeaderSize);
    EXPECT_EQ(Message(d), (Bytes{0, 0, 0, 0}));
}

TEST(ByteMessage, TruncatedReadsKeepPreviousValues) {
    ByteMessage d;
    // Body of 3 bytes: the cursor starts at 4 and Size is 7.
    d.PutU16(0x0102);
    d.PutByte(9);
    d.SetWriting(false);

    int32_t i = 1234;
    uint32_t u = 99;
    EXPECT_FALSE(d.GetInt(i));  // 3 bytes left, 4 wanted
    EXPECT_FALSE(d.GetU32(u));
    EXPECT_EQ(i, 1234);
    EXPECT_EQ(u, 99u);
    // A refused read consumes nothing, so the cursor is still at the start of the body.
    EXPECT_EQ(d.Position(), 4u);
    uint8_t raw[4] = {7, 7, 7, 7};
    // A short raw read leaves the destination untouched as well.
    EXPECT_FALSE(d.GetRaw(raw, 4));
    EXPECT_EQ(raw[0], 7);

    uint16_t w = 0;
    uint8_t b = 0;
    EXPECT_TRUE(d.GetU16(w));
    EXPECT_TRUE(d.GetByte(b));
    EXPECT_EQ(b, 9);
    // At the end of the data, each read fails and keeps the value it was given.
    EXPECT_FALSE(d.GetByte(b));
    EXPECT_FALSE(d.GetU16(w));
    EXPECT_EQ(b, 9);
    EXPECT_EQ(w, 0x0102);
    EXPECT_EQ(d.Position(), d.Size());
}

TEST(ByteMessage, StringLengthBeyondTheDataCopiesNothing) {
    ByteMessage d;
    d.PutU32(0xFFFFFFF0u);  // a damaged length
    // Only 3 bytes follow the damaged length, far fewer than it claims.
    d.PutRaw("abc", 3);
    d.SetWriting(false);
    Orvel::StringDynA s("old");
    EXPECT_FALSE(d.GetString(s));
    EXPECT_TRUE(s.IsEmpty());
    // The length was read; the bytes were not.
    EXPECT_EQ(d.Position(), 8u);
    uint8_t raw[3];
    // The bytes after the refused length stay readable.
    EXPECT_TRUE(d.GetRaw(raw, 3));
}

TEST(ByteMessage, ChunksSkipWhatTheReaderLeaves) {
    ByteMessage d;
    {
        // The chunk holds 4 + 4 + (4 + 21) bytes; the reader below takes only the first int.
        NetworkData_WriteChunk c(1, d);
        d.PutInt(11);
        d.PutInt(12);
        d.PutString("unknown to the reader", 21);
    }
    {
        NetworkData_WriteChunk c(2, d);
        d.PutByte(42);
    }
    { NetworkData_WriteChunk c(3, d); }
    d.SetWriting(false);

    std::vector<uint16_t> ids;
    int32_t first = 0;
    uint8_t second = 0;
    while (d.Position() < d.Size()) {
        NetworkData_ReadChunk chunk(d);
        // Each declared length fits in the message, so every chunk reports complete.
        EXPECT_TRUE(chunk.IsComplete());
        ids.push_back(chunk.Id());
        // Whatever the reader leaves unread is passed over when the chunk closes, so chunk 2
        // starts at its own id.
        if (chunk.Id() == 1) d.GetInt(first);  // only the first value is known
        if (chunk.Id() == 2) d.GetByte(second);
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 42);
}

TEST(ByteMessage, ChunkLengthBeyondTheData) {
    ByteMessage d;
    {
        NetworkData_WriteChunk c(7, d);
        d.PutInt(5);
        d.PutInt(6);
    }
    PatchU32(d, 6, 1000);  // the length field of the only chunk
    d.SetWriting(false);
    {
        NetworkData_ReadChunk chunk(d);
        EXPECT_EQ(chunk.Id(), 7);
        // A length of 1000 runs past the 14-byte message, so the chunk is marked incomplete.
        EXPECT_FALSE(chunk.IsComplete());
        int32_t v = 0;
        // Values that lie inside the message can still be read from an incomplete chunk.
        EXPECT_TRUE(d.GetInt(v));
        EXPECT_EQ(v, 5);
    }
    // The cursor stays where the last read stopped.
    EXPECT_EQ(d.Position(), 14u);
}

TEST(ByteMessage, DamagedChunkHeadersEndTheReadingLoop) {
    const struct {
        const char* what;
        uint32_t length;
        size_t chop;
        std::vector<uint16_t> ids;
    } cases[] = {
        // Not followed; the next "chunk" starts after the length field and is cut short.
        {"length 0", 0, 0, {9, Orvel::NetworkData_ReadChunk::kNoChunk}},
        {"length wraps past 4 GiB", 0xFFFFFFFFu, 0, {9, Orvel::NetworkData_ReadChunk::kNoChunk}},
        {"header cut short", 10, 7, {Orvel::NetworkData_ReadChunk::kNoChunk}},
    };
    for (const auto& c : cases) {
        ByteMessage d;
        {
            NetworkData_WriteChunk chunk(9, d);
            d.PutInt(7);
        }
        PatchU32(d, 6, c.length);
        // Drops c.chop bytes from the end; for "header cut short", 7 of 14 bytes are left, ending
        // inside the chunk's length field.
        Bytes bytes(d.Data(), d.Data() + d.Size() - c.chop);
        // Only the low byte of the header is rewritten, since every body here is under 256 bytes;
        // SetMessage then accepts the shortened copy.
        bytes[0] = static_cast<uint8_t>(bytes.size() - 4);
        ByteMessage in;
        ASSERT_TRUE(in.SetMessage(bytes.data(), static_cast<uint32_t>(bytes.size()))) << c.what;
        EXPECT_EQ(ChunkIds(in), c.ids) << c.what;
    }
}

// ChunkBounds::Message reads as the game's peers read: each chunk's id, the
// int its reader wants (when there are 4 bytes for it, wherever they are up
// to the end of the message), and where the reading goes on after the chunk.
TEST(ByteMessage, ReadingChunksAsThePeersDo) {
    struct Step {
        uint16_t id;
        // Ids and values come first, then the cursor, so a failure message shows each field of the
        // step that differs.
        int64_t value;  // -1: not there
        uint32_t next;  // the cursor once the chunk is closed
        bool operator==(const Step& o) const { return id == o.id && value == o.value && next == o.next; }
    };
    // Writes the id and length by hand, so a test can give any length, true or not, ahead of any
    // body.
    auto chunk = [](uint16_t id, uint32_t length, Bytes body) {
        Bytes b = {uint8_t(id),          uint8_t(id >> 8),      uint8_t(length),
                   uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    // Puts the 4-byte header before the parts and sets it to their total length.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes b = {0, 0, 0, 0};
        for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
        const uint32_t n = static_cast<uint32_t>(b.size() - 4);
        b[0] = uint8_t(n), b[1] = uint8_t(n >> 8), b[2] = uint8_t(n >> 16), b[3] = uint8_t(n >> 24);
        return b;
    };
    const struct {
        const char* what;
        Bytes message;
        std::vector<Step> steps;
    } cases[] = {
        {"whole chunks", join({chunk(1, 8, {7, 0, 0, 0}), chunk(2, 8, {8, 0, 0, 0})}), {{1, 7, 14}, {2, 8, 24}}},
        {"a value runs on into the next chunk, which is read after it",
         join({chunk(1, 6, {7, 0}), chunk(2, 8, {8, 0, 0, 0})}),
         {{1, 0x00020007, 12}, {2, 8, 22}}},
        // Back to 2 bytes after the id: the length's upper half is the next id.
        {"a length of 2", join({chunk(1, 2, {9, 0, 0, 0})}), {{1, 9, 8}, {0, -1, 14}}},
        {"a length past the message", join({chunk(1, 1000, {5, 0, 0, 0}), Bytes{3, 0}}), {{1, 5, 14}}},
        {"a length that wraps past 4 GiB", join({chunk(1, 0xFFFFFFFFu, {5, 0, 0, 0})}), {{1, 5, 14}}},
        {"a value cut short by the message's end", join({chunk(3, 6, {1, 2})}), {{3, -1, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteMessage d;
        ASSERT_TRUE(d.SetMessage(c.message.data(), static_cast<uint32_t>(c.message.size())));
        std::vector<Step> steps;
        // A chunk needs at least 6 bytes for its id and length; the cap of 10 steps stops a case
        // that would loop.
        while (d.Remaining() >= 6 && steps.size() < 10) {
            Step step;
            {
                NetworkData_ReadChunk chunk(d, Orvel::ChunkBounds::Message);
                step.id = chunk.Id();
                int32_t v = 0;
                // The value goes through uint32_t, so -1 can only mean that no int was read.
                step.value = d.GetInt(v) ? static_cast<int64_t>(static_cast<uint32_t>(v)) : -1;
            }
            step.next = d.Position();
            steps.push_back(step);
        }
        ASSERT_EQ(steps.size(), c.steps.size());
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_TRUE(steps[i] == c.steps[i])
                << i << ": id " << steps[i].id << " value " << steps[i].value << " next " << steps[i].next;
    }
}

TEST(ByteMessage, SetMessageChecksTheHeader) {
    ByteMessage d;
    {
        NetworkData_WriteChunk c(3, d);
        d.PutString("abc", 3);
    }
    Bytes good = Message(d);

    ByteMessage in;
    ASSERT_TRUE(in.SetMessage(good.data(), static_cast<uint32_t>(good.size())));
    // SetMessage leaves the message open for reading, not writing.
    EXPECT_FALSE(in.IsWriting());
    {
        NetworkData_ReadChunk chunk(in);
        EXPECT_EQ(chunk.Id(), 3);
        Orvel::StringDynA s;
        EXPECT_TRUE(in.GetString(s));
        EXPECT_STREQ(s.CStr(), "abc");
    }
    EXPECT_EQ(in.Position(), in.Size());

    Bytes longer = good;
    longer.push_back(0);  // one byte more than the header announces
    EXPECT_FALSE(in.SetMessage(longer.data(), static_cast<uint32_t>(longer.size())));
    // A refused message leaves only an empty header behind.
    EXPECT_EQ(in.Size(), ByteMessage::kHeaderSize);
    // Fewer bytes than the header itself, and a null pointer, are both refused.
    EXPECT_FALSE(in.SetMessage(good.data(), 3));
    EXPECT_FALSE(in.SetMessage(nullptr, 4));
}

TEST(ByteMessage, ReserveRefusesMoreThanTheCap) {
    ByteMessage d;
    d.PutInt(1);
    uint32_t size = d.Size();
    // Reserve adds to the current size, so kMaxSize on top of the 8 bytes already written is
    // refused, as is the largest 32-bit amount, and Size stays as it was.
    EXPECT_FALSE(d.Reserve(ByteMessage::kMaxSize));
    EXPECT_FALSE(d.Reserve(0xFFFFFFFFu));
    EXPECT_EQ(d.Size(), size);
    EXPECT_TRUE(d.Reserve(10));
    EXPECT_EQ(d.Size(), size + 10);
}

TEST(ByteMessage, ReadsStopAtTheEndOfTheOpenChunk) {
    ByteMessage d;
    {
        NetworkData_WriteChunk c(1, d);
        d.PutU16(0x0102);
    }  // shorter than the reader expects
    {
        NetworkData_WriteChunk c(2, d);
        d.PutInt(77);
    }
    d.SetWriting(false);
    {
        NetworkData_ReadChunk chunk(d);
        // The chunk's declared length matches its 2-byte body, so it is complete.
        ASSERT_TRUE(chunk.IsComplete());
        int32_t v = -1;
        EXPECT_FALSE(d.GetInt(v));  // would take bytes of the next chunk
        EXPECT_EQ(v, -1);
        // Outside ChunkBounds::Message, what remains is counted to the end of the open chunk, not
        // to the end of the message.
        EXPECT_EQ(d.Remaining(), 2u);
        uint16_t w = 0;
        EXPECT_TRUE(d.GetU16(w));
        EXPECT_EQ(w, 0x0102);
    }
    {
        NetworkData_ReadChunk chunk(d);
        EXPECT_EQ(chunk.Id(), 2);
        int32_t v = 0;
        EXPECT_TRUE(d.GetInt(v));
        EXPECT_EQ(v, 77);
    }
    EXPECT_EQ(d.Position(), d.Size());
    EXPECT_EQ(d.Remaining(), 0u);
}

TEST(ByteMessage, NestedChunks) {
    ByteMessage d;
    {
        NetworkData_WriteChunk outer(20, d);
        d.PutInt(1);
        {
            NetworkData_WriteChunk inner(21, d);
            d.PutInt(2);
            d.PutInt(3);
        }
        {
            NetworkData_WriteChunk inner(22, d);
            d.PutInt(4);
        }
        d.PutInt(5);
    }
    {
        NetworkData_WriteChunk after(23, d);
        d.PutInt(6);
    }
    d.SetWriting(false);

    std::vector<int32_t> seen;
    {
        NetworkData_ReadChunk outer(d);
        EXPECT_EQ(outer.Id(), 20);
        int32_t v = 0;
        // Reads the outer chunk's own first int, 1, before the inner chunks.
        d.GetInt(v);
        seen.push_back(v);
        for (int i = 0; i < 2; ++i) {
            NetworkData_ReadChunk inner(d);
            EXPECT_TRUE(inner.IsComplete());
            // The int 3 in chunk 21 is never read and is passed over when the inner chunk closes.
            d.GetInt(v);  // the first value only: the rest is skipped
            seen.push_back(v);
        }
        // After both inner chunks, the cursor is on the outer chunk's last int, 5.
        d.GetInt(v);
        seen.push_back(v);
    }
    {
        NetworkData_ReadChunk after(d);
        int32_t v = 0;
        d.GetInt(v);
        seen.push_back(v);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 5, 6}));

    // An inner chunk claiming more than its outer one holds is not followed.
    ByteMessage bad;
    {
        NetworkData_WriteChunk outer(30, bad);
        {
            NetworkData_WriteChunk inner(31, bad);
            bad.PutInt(9);
        }
    }
    {
        NetworkData_WriteChunk next(32, bad);
        bad.PutInt(10);
    }
    // Offset 12 = 4 header + 2 outer id + 4 outer length + 2 inner id. The outer chunk ends at 6 +
    // 14 = 20, but an inner length of 20 reaches 32.
    PatchU32(bad, 12, 20);  // the inner length: past the outer chunk's end
    bad.SetWriting(false);
    {
        NetworkData_ReadChunk outer(bad);
        ASSERT_TRUE(outer.IsComplete());
        // The inner chunk is read inside the outer one, whose end bounds it.
        NetworkData_ReadChunk inner(bad);
        EXPECT_EQ(inner.Id(), 31);
        EXPECT_FALSE(inner.IsComplete());
    }
    // Once the outer chunk has closed, the cursor sits at chunk 32's id despite the bad inner
    // length.
    NetworkData_ReadChunk next(bad);
    EXPECT_EQ(next.Id(), 32);
    int32_t v = 0;
    EXPECT_TRUE(bad.GetInt(v));
    EXPECT_EQ(v, 10);
}

TEST(ByteMessage, CountsAndStringLengthsAreCapped) {
    const struct {
        const char* what;
        uint32_t count;
        uint32_t max;
        uint32_t each;
        bool ok;
    } counts[] = {
        {"within both", 3, 10, 4, true},
        {"above the cap", 11, 10, 1, false},
        {"more than the data could hold", 4, 10, 4, false},
        {"4 GiB of things", 0xFFFFFFFFu, 0xFFFFFFFFu, 1, false},
        {"zero", 0, 0, 4, true},
    };
    for (const auto& c : counts) {
        ByteMessage d;
        d.PutU32(c.count);
        for (int i = 0; i < 3; ++i) d.PutInt(i);
        d.SetWriting(false);
        uint32_t n = 12345;
        // A count is taken only if it is at most max and count × each fits in the 12 bytes that
        // follow. With 4 × 4 = 16 it does not, and 0xFFFFFFFF × 1 exceeds the data too.
        EXPECT_EQ(d.GetCount(n, c.max, c.each), c.ok) << c.what;
        EXPECT_EQ(n, c.ok ? c.count : 12345u) << c.what;
        // On success only the count is consumed (position 8); on failure the cursor goes back to
        // 4, unlike GetString, which keeps its length read.
        EXPECT_EQ(d.Position(), c.ok ? 8u : 4u) << c.what;
    }

    ByteMessage d;
    d.PutString("short", 5);
    d.PutString("much too long", 13);
    d.PutInt(99);
    d.SetWriting(false);
    Orvel::StringDynA s("old");
    // The cap is 8 bytes: "short" (5) is taken, the 13-byte string is refused and clears s.
    EXPECT_TRUE(d.GetString(s, 8));
    EXPECT_STREQ(s.CStr(), "short");
    EXPECT_FALSE(d.GetString(s, 8));
    EXPECT_TRUE(s.IsEmpty());
    int32_t v = 0;
    EXPECT_TRUE(d.GetInt(v));  // the long string was skipped, not read as values
    EXPECT_EQ(v, 99);

    // Names: a longer one is taken, cut at a whole character, and what follows still reads.
    const struct {
        const char* what;
        std::string sent;
        const char* kept;
    } names[] = {
        {"under the cap", "Ann", "Ann"},
        {"at the cap", "abcdefgh", "abcdefgh"},
        {"over the cap", "abcdefghij", "abcdefgh"},
        {"a character across the cap", "abcdefg\xC3\xA4x", "abcdefg"},
        {"a four-byte character across it", "abcdef\xF0\x9F\x92\xA3", "abcdef"},
        {"empty", "", ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        ByteMessage w;
        w.PutString(n.sent.data(), static_cast<uint32_t>(n.sent.size()));
        w.PutInt(7);
        w.SetWriting(false);
        Orvel::StringDynA got("old");
        // GetStringCut keeps at most 8 bytes, cut back to the start of any multi-byte character
        // that crosses the cap. A 2-byte character at bytes 7 and 8 is dropped whole, leaving 7
        // bytes, and a 4-byte one starting at byte 6 leaves 6.
        EXPECT_TRUE(w.GetStringCut(got, 8));
        EXPECT_STREQ(got.CStr(), n.kept);
        int32_t after = 0;
        // The whole sent string is consumed even when it is cut, so the int after it still reads.
        EXPECT_TRUE(w.GetInt(after));
        EXPECT_EQ(after, 7);
    }
    // A name whose bytes did not all arrive is not taken; as with GetString
    // the length was read, the bytes were not.
    ByteMessage cut;
    // The length claims 20 bytes, but only the 4 of the following int are there.
    cut.PutU32(20);
    cut.PutInt(1);
    cut.SetWriting(false);
    Orvel::StringDynA got("old");
    EXPECT_FALSE(cut.GetStringCut(got, 8));
    EXPECT_TRUE(got.IsEmpty());
    // The header plus the 4-byte length: the cursor stops on the int, which reads as 1.
    EXPECT_EQ(cut.Position(), ByteMessage::kHeaderSize + 4);
    int32_t next = 0;
    EXPECT_TRUE(cut.GetInt(next));
    EXPECT_EQ(next, 1);
}
