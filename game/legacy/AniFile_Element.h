#pragma once
// One element of a sprite container's chunk tree. Every element reads the file
// through a window [position, end) that never reaches past its own chunk, so
// no damaged length can make a read leave the file.
#include <cstdint>
#include <memory>

#include "engine/core/Array.h"

namespace GAME {

// Chunk ids are four characters in reading order, compared as the 32-bit
// little-endian value of those bytes.
constexpr uint32_t AniChunkId(const char (&id)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

class AniFile_Element {
public:
    explicit AniFile_Element(AniFile_Element* parent);
    AniFile_Element(const AniFile_Element&) = delete;
    AniFile_Element& operator=(const AniFile_Element&) = delete;

    // Reads the element's own data at position; nothing by default.
    virtual void ReadHeader();
    // A new child for a chunk id, or null to skip the chunk.
    virtual std::unique_ptr<AniFile_Element> CreateChild(uint32_t chunkId);
    virtual ~AniFile_Element();

    // Walks the chunks in [position, end), creating and filling children.
    void ParseChunks();

    // Bounded little-endian reads; false (position unchanged) past end.
    bool Read8(uint32_t& value);
    bool Read16(uint32_t& value);
    bool Read32(uint32_t& value);
    bool Skip(uint32_t count);
    uint32_t Remaining() const { return end - position; }

    // Clears the file pointer in the whole subtree once the bytes are gone.
    void ForgetData();

    const uint8_t* data = nullptr;
    uint32_t end = 0;
    uint32_t position = 0;
    AniFile_Element* parent = nullptr;
    Orvel::Array<AniFile_Element*, Orvel::DeletePolicy_Delete> children;

protected:
    // Elements of the whole tree; a file cannot create more than the limit.
    uint32_t* elementCounter = nullptr;
};

// Remembers an element's reading window and restores it when destroyed.
class StoreState {
public:
    explicit StoreState(AniFile_Element& element) : element(element), end(element.end), position(element.position) {}
    ~StoreState() {
        element.end = end;
        element.position = position;
    }
    StoreState(const StoreState&) = delete;
    StoreState& operator=(const StoreState&) = delete;

private:
    AniFile_Element& element;
    uint32_t end;
    uint32_t position;
};

}  // namespace GAME
