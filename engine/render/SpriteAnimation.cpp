/*
 * Loads compressed sprite animation files into loops of keyed quads, plays one loop per
 * SpriteAnimationKey, draws the current key's textured quad and writes files in the same layout.
 * Load decompresses the data, checks the magic number and the length, then walks type-and-length
 * chunks. Types 0 and 1 hold loops, type 2 holds a texture name, and other types are skipped.
 * After reading, each loop's duration becomes the sum of its key durations, and kEqualKeys is set
 * when all keys share one duration, so SpriteAnimationKeyIndex can divide instead of scanning. A
 * key keeps the animation, a loop index, a time and a direction; Advance moves the time and
 * handles the loop ends.
 */
#include "SpriteAnimation.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "RAL.h"
#include "VertexList.h"
#include "engine/core/BlockCompression.h"
#include "engine/core/FileData.h"
#include "engine/core/Resources.h"

namespace Orvel {

namespace {

// Little-endian reads inside [pos, end); every read checks the room first.
class ByteReader {
public:
    // Needs begin <= end, because the room checks compute limit - pos in unsigned arithmetic.
    ByteReader(const uint8_t* bytes, size_t begin, size_t end) : data(bytes), pos(begin), limit(end) {}

    bool U8(uint8_t& v) {
        if (limit - pos < 1) return false;
        v = data[pos++];
        return true;
    }
    bool U16(uint16_t& v) {
        if (limit - pos < 2) return false;
        // Low byte first: the bytes 0x34, 0x12 read as 0x1234.
        v = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (limit - pos < 4) return false;
        v = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8) | (uint32_t(data[pos + 2]) << 16) |
            (uint32_t(data[pos + 3]) << 24);
        pos += 4;
        return true;
    }
    // A float from the file; anything but a finite number reads as 0, so no
    // later computation meets an infinity or NaN.
    bool Float(float& v) {
        uint32_t bits = 0;
        if (!U32(bits)) return false;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) v = 0.0f;
        return true;
    }
    size_t Position() const { return pos; }
    size_t Left() const { return limit - pos; }
    const uint8_t* At() const { return data + pos; }
    // Skipping is clamped to the bytes left, so pos never passes limit.
    void Skip(size_t n) { pos += n < Left() ? n : Left(); }

private:
    const uint8_t* data;
    size_t pos;
    size_t limit;
};

// Reads one loop chunk (type 0, or 1 with next-loop links and y stored upwards).
bool ReadLoops(ByteReader& in, bool withLinks, std::unique_ptr<SpriteAnimation::Loop[]>& loops, uint32_t& loopCount) {
    uint32_t n = 0;
    if (!in.U32(n) || n > SpriteAnimation::kMaxLoops) return false;
    // Each loop takes at least its 12 (or 14) header bytes: a count beyond the
    // chunk cannot be real, so nothing is allocated for it.
    const size_t loopHeader = withLinks ? 14 : 12;
    // For example, 1000 loops with 12-byte headers need 12000 bytes; with fewer bytes left the
    // chunk is rejected before any allocation.
    if (static_cast<size_t>(n) * loopHeader > in.Left()) return false;
    std::unique_ptr<SpriteAnimation::Loop[]> read = n ? std::make_unique<SpriteAnimation::Loop[]>(n) : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        SpriteAnimation::Loop& loop = read[i];
        uint32_t k = 0;
        // The stored loop duration is read here but replaced by the key sum in Load.
        if (!in.U32(k) || !in.Float(loop.duration) || !in.U32(loop.flags)) return false;
        if (withLinks && !in.U16(loop.nextLoop)) return false;
        // Each key is nine 4-byte floats (36 bytes). With the room checked, the float reads below
        // cannot run short, so their results are not tested.
        if (k > SpriteAnimation::kMaxKeysPerLoop || static_cast<size_t>(k) * 36 > in.Left()) return false;
        loop.keyCount = k;
        if (k) loop.keys = std::make_unique<SpriteAnimation::Key[]>(k);
        for (uint32_t j = 0; j < k; ++j) {
            SpriteAnimation::Key& key = loop.keys[j];
            if (withLinks) {
                // In the linked layout the third and fifth floats hold -y1 and -y0. They are read
                // into y1 and y0 and negated, so the keys come out as in the type 0 layout.
                in.Float(key.duration), in.Float(key.x0), in.Float(key.y1), in.Float(key.x1), in.Float(key.y0);
                key.y0 = -key.y0;
                key.y1 = -key.y1;
            } else {
                in.Float(key.duration), in.Float(key.x0), in.Float(key.y0), in.Float(key.x1), in.Float(key.y1);
            }
            in.Float(key.u0), in.Float(key.v0), in.Float(key.u1), in.Float(key.v1);
            // A negative duration would make the key search run backwards.
            if (key.duration < 0.0f) key.duration = 0.0f;
        }
    }
    // The output is replaced only after every loop has been read.
    loops = std::move(read);
    loopCount = n;
    return true;
}

// Little-endian writers that mirror ByteReader.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

}  // namespace

// ---- SpriteAnimation ----------------------------------------------------

bool SpriteAnimation::LoadResource(const FileData& file) { return Load(file.Bytes(), file.Size()); }

bool SpriteAnimation::Load(const uint8_t* data, size_t size) {
    if (!data || size < kBlockHeaderSize) return false;
    std::vector<uint8_t> content;
    if (!DecompressBlock(data, size, content, kMaxUnpackedSize)) return false;
    ByteReader header(content.data(), 0, content.size());
    uint32_t magic = 0, length = 0;
    // The two reads cannot underflow the check below: they succeeded only if the content holds at
    // least 8 bytes.
    if (!header.U32(magic) || magic != kMagic || !header.U32(length)) return false;
    // The length counts from its own first byte (offset 4); a range that
    // leaves the content is a damaged file.
    if (length < 4 || length > content.size() - 4) return false;
    const size_t end = 4 + static_cast<size_t>(length);

    std::unique_ptr<Loop[]> newLoops;
    uint32_t newLoopCount = 0;
    bool haveLoops = false, haveName = false;
    StringDynA name;
    size_t pos = 8;
    // Each chunk is a type byte and then a 4-byte length that counts from its own first byte. A
    // chunk with 30 data bytes stores 34 and ends at pos + 35. Every chunk moves pos forward by at
    // least 5 bytes.
    while (pos < end) {
        ByteReader chunk(content.data(), pos, end);
        uint8_t type = 0;
        uint32_t chunkLength = 0;
        if (!chunk.U8(type) || !chunk.U32(chunkLength)) return false;
        const size_t dataStart = pos + 1;  // the length counts from its first byte
        // A length below 4 would end inside the length field itself; the upper bound keeps the
        // chunk inside end.
        if (chunkLength < 4 || chunkLength > end - dataStart) return false;
        const size_t chunkEnd = dataStart + chunkLength;
        ByteReader body(content.data(), chunk.Position(), chunkEnd);
        if (type == 0 || type == 1) {
            // A later loop chunk replaces the result of an earlier one.
            if (!ReadLoops(body, type == 1, newLoops, newLoopCount)) return false;
            haveLoops = true;
        } else if (type == 2) {
            uint32_t n = 0;
            // The name may not be longer than kMaxTextureName or than the bytes left in the chunk.
            if (!body.U32(n) || n > kMaxTextureName || n > body.Left()) return false;
            name.Set(body.At(), static_cast<int>(n));
            haveName = true;
        }
        pos = chunkEnd;
    }

    // Keys of 0.1, 0.1 and 0.2 give a duration of 0.4 without kEqualKeys. A sum that overflows to
    // infinity becomes 0.
    for (uint32_t i = 0; i < newLoopCount; ++i) {
        Loop& loop = newLoops[i];
        float sum = 0.0f;
        bool equal = true;
        for (uint32_t j = 0; j < loop.keyCount; ++j) {
            sum += loop.keys[j].duration;
            if (loop.keys[j].duration != loop.keys[0].duration) equal = false;
        }
        loop.duration = std::isfinite(sum) ? sum : 0.0f;
        loop.flags = equal ? (loop.flags | kEqualKeys) : (loop.flags & ~kEqualKeys);
    }

    // Loops and the texture are replaced only after the whole file has parsed. A file without a
    // loop chunk or a name chunk keeps the animation's existing loops or texture.
    if (haveLoops) {
        loops = std::move(newLoops);
        loopCount = newLoopCount;
    }
    if (haveName) {
        hasTextureName = true;
        textureId = Resources::IdOfName(name.CStr());
        texture = Resources::Instance().Get<Texture2D>(textureId);
    }
    return true;
}

// ---- SpriteAnimationKey -------------------------------------------------

void SpriteAnimationKey::Validate() {
    // An animation with no loops is dropped, and an out-of-range loop index falls back to 0.
    if (animation && animation->loopCount == 0) animation.Reset();
    if (!animation || loopIndex >= animation->loopCount) loopIndex = 0;
}

void SpriteAnimationKey::SetAnimation(SpriteAnimation* newAnimation) {
    if (newAnimation == animation.Get()) return;
    animation = newAnimation;
    Validate();
    Restart();
}

void SpriteAnimationKey::SetLoop(uint32_t index) {
    // Choosing the current loop again does nothing unless a restart is pending.
    if (index == loopIndex && !restartPending) return;
    restartPending = false;
    loopIndex = index;
    Validate();
    Restart();
}

void SpriteAnimationKey::SetLoopAndAdvance(uint32_t index, float dt) {
    // The same guard as SetLoop's, so that Advance is skipped when nothing changes.
    if (index == loopIndex && !restartPending) return;
    SetLoop(index);
    Advance(dt);
}

bool SpriteAnimationKey::Advance(float dt) {
    if (!animation || loopIndex >= animation->loopCount) return false;
    if (!std::isfinite(dt)) dt = 0.0f;
    const SpriteAnimation::Loop& loop = animation->loops[loopIndex];
    const float length = loop.duration;
    const bool pingPong = (loop.flags & SpriteAnimation::kPingPong) != 0;
    const bool repeat = (loop.flags & SpriteAnimation::kRepeat) != 0;
    time += backwards ? -dt : dt;
    // For a time at or below 0: ping-pong reflects it (-0.1 becomes 0.1) and turns forward, repeat
    // adds the length, and any other loop stops at 0.
    if (time <= 0.0f) {
        if (pingPong) {
            time = -time;
            backwards = false;
        } else if (repeat) {
            time += length;
        } else {
            time = 0.0f;
        }
    }
    // With length 1.0 and time 1.2, ping-pong gives 0.8 running backwards and repeat gives 0.2.
    // Any other loop has ended: it returns true and, when the loop has a next loop, switches to it
    // through SetLoop.
    if (time >= length) {
        if (pingPong) {
            time = length - (time - length);
            backwards = true;
            return false;
        }
        if (repeat) {
            time -= length;
            return false;
        }
        if (loop.nextLoop != SpriteAnimation::kNoNextLoop) SetLoop(loop.nextLoop);
        return true;
    }
    return false;
}

uint32_t SpriteAnimationKeyIndex(const SpriteAnimation::Loop& loop, float t) {
    const uint32_t k = loop.keyCount;
    if (k == 0) return 0;
    // A time at or past the duration, or a NaN, selects the last key.
    if (!(t < loop.duration)) return k - 1;
    if (loop.flags & SpriteAnimation::kEqualKeys) {
        const float each = loop.keys[0].duration;
        // With keys of 0.25 each, t = 0.6 gives q = 2.4, which is key 2.
        const float q = each > 0.0f ? t / each : 0.0f;
        // Checked before the conversion: a time before 0 or a rounding up to k
        // must still name a key.
        if (!(q >= 0.0f)) return 0;
        if (q >= static_cast<float>(k - 1)) return k - 1;
        return static_cast<uint32_t>(q);
    }
    // Keys of 0.1 and 0.3 with t = 0.25: after key 0 the rest is 0.15, after key 1 it is -0.15, so
    // the result is 1. A time exactly at a key's end still selects that key.
    for (uint32_t i = 0; i < k; ++i) {
        t -= loop.keys[i].duration;
        if (t <= 0.0f) return i;
    }
    return k - 1;
}

bool SpriteAnimationKey::CurrentKey(SpriteAnimation::Key& out) const {
    if (!animation || loopIndex >= animation->loopCount) return false;
    const SpriteAnimation::Loop& loop = animation->loops[loopIndex];
    if (loop.keyCount == 0) return false;
    out = loop.keys[SpriteAnimationKeyIndex(loop, time)];
    return true;
}

bool SpriteAnimationKey::Draw(float x, float y, float scaleX, float scaleY, const float colour[4]) const {
    SpriteAnimation::Key key;
    if (!CurrentKey(key)) return false;
    Texture2D* picture = animation->GetTexture();
    // Nothing is drawn without a texture or when binding it fails.
    if (!picture || !picture->Bind()) return false;
    RAL::Enable(CapTexture2D);
    // Room for six vertices of eight floats each.
    float vertices[6 * 8];
    VertexListPTC list(vertices, 6);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The key's offsets are scaled about (x, y). Without a colour the quad is drawn in opaque
    // white.
    list.AddQuad(x + key.x0 * scaleX, y + key.y0 * scaleY, x + key.x1 * scaleX, y + key.y1 * scaleY, key.u0, key.v0,
                 key.u1, key.v1, colour ? colour : white);
    list.Bind();
    list.Draw();
    return true;
}

// ---- SpriteAnimationWriter ----------------------------------------------

void SpriteAnimationWriter::AddLoops(const std::vector<LoopSpec>& loops, bool withNextLinks) {
    std::vector<uint8_t> data;
    PutU32(data, static_cast<uint32_t>(loops.size()));
    for (const LoopSpec& loop : loops) {
        PutU32(data, static_cast<uint32_t>(loop.keys.size()));
        // Placeholder: the reader replaces the loop duration with the sum of its keys.
        PutFloat(data, 0.0f);  // the reader sums the keys
        PutU32(data, loop.flags);
        if (withNextLinks) PutU16(data, loop.nextLoop);
        for (const SpriteAnimation::Key& k : loop.keys) {
            PutFloat(data, k.duration);
            PutFloat(data, k.x0);
            if (withNextLinks) {
                // The reverse of the reader's linked layout: negated y1 first, negated y0 last.
                PutFloat(data, -k.y1);
                PutFloat(data, k.x1);
                PutFloat(data, -k.y0);
            } else {
                PutFloat(data, k.y0);
                PutFloat(data, k.x1);
                PutFloat(data, k.y1);
            }
            PutFloat(data, k.u0);
            PutFloat(data, k.v0);
            PutFloat(data, k.u1);
            PutFloat(data, k.v1);
        }
    }
    AddChunk(withNextLinks ? 1 : 0, data);
}

void SpriteAnimationWriter::AddTexture(const char* name) {
    std::vector<uint8_t> data;
    // A null name writes an empty name chunk.
    const size_t n = name ? std::strlen(name) : 0;
    PutU32(data, static_cast<uint32_t>(n));
    data.insert(data.end(), name, name + n);
    AddChunk(2, data);
}

void SpriteAnimationWriter::AddChunk(uint8_t type, const std::vector<uint8_t>& data) {
    chunks.push_back(type);
    // The stored length includes its own 4 bytes, as the reader expects.
    PutU32(chunks, static_cast<uint32_t>(data.size() + 4));
    chunks.insert(chunks.end(), data.begin(), data.end());
}

std::vector<uint8_t> SpriteAnimationWriter::Content(uint32_t magic) const {
    std::vector<uint8_t> out;
    PutU32(out, magic);
    // The outer length likewise counts from its own first byte.
    PutU32(out, static_cast<uint32_t>(chunks.size() + 4));
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

std::vector<uint8_t> SpriteAnimationWriter::File(uint32_t magic) const {
    const std::vector<uint8_t> content = Content(magic);
    std::vector<uint8_t> out;
    CompressBlock(content.data(), static_cast<uint32_t>(content.size()), out);
    return out;
}

}  // namespace Orvel
