/*
 * Checks a container's header and then walks its chunk tree in place, without copying the bytes.
 * LoadFromMemory opens the root's reading window just past the 16-byte header and ParseChunks
 * builds the tree: the root makes FRAM and SEQ children, SEQ makes STAT, STAT makes FRAM, and FRAM
 * makes CIMG and reads an FNAM chunk as its name. ForgetData then clears the byte pointer
 * throughout the tree before the caller's buffer can go away. The static conversion counters last
 * across files until ResetCounters. All elements of one tree share this root's elementCount.
 */
#include "AniFile.h"

#include <cstring>
#include <memory>
#include <vector>

#include "AniFile_CIMG.h"
#include "Image.h"
#include "engine/core/FileSystem.h"

namespace GAME {

namespace {
constexpr char kSignature[] = "CHFILEANI ";  // ten characters, the blank included
constexpr uint32_t kHeaderSize = 16;
}  // namespace

Orvel::StringDynA AniFile::outputFolder;
uint32_t AniFile::pixelSum = 0;
uint32_t AniFile::wallGroupCounter = 0;
uint32_t AniFile::punchGroupCounter = 0;
uint32_t AniFile::repairedPictures = 0;
uint32_t AniFile::unrepairedPictures = 0;
Orvel::StringDynA AniFile::firstUnrepaired;

// Children copy this pointer from their parent, so the element limit counts the whole tree rather
// than one level.
AniFile::AniFile() : AniFile_Element(nullptr) { elementCounter = &elementCount; }

AniFile::~AniFile() = default;

void AniFile::ResetCounters() {
    pixelSum = 0;
    wallGroupCounter = 0;
    punchGroupCounter = 0;
    repairedPictures = 0;
    unrepairedPictures = 0;
    firstUnrepaired.Clear();
}

bool AniFile::Load(const char* path) {
    std::vector<uint8_t> bytes;
    if (!Orvel::ReadFilePath(path, bytes, kMaxFileSize)) return false;
    bool accepted = LoadFromMemory(bytes.data(), bytes.size());
    return accepted;  // the bytes are released here; the tree no longer points at them
}

bool AniFile::LoadFromMemory(const uint8_t* bytes, size_t size) {
    // A file no longer than the header is refused, so a container always holds at least one byte
    // of chunks.
    if (!bytes || size <= kHeaderSize || size > kMaxFileSize) return false;
    if (std::memcmp(bytes, kSignature, 10) != 0) return false;
    // Bytes 10 to 13 are a little-endian length of everything after the header; a 116-byte file
    // must store 100.
    const uint32_t stored = static_cast<uint32_t>(bytes[10]) | (static_cast<uint32_t>(bytes[11]) << 8) |
                            (static_cast<uint32_t>(bytes[12]) << 16) | (static_cast<uint32_t>(bytes[13]) << 24);
    if (static_cast<uint64_t>(stored) + kHeaderSize != size) return false;
    headerWord = static_cast<uint32_t>(bytes[14]) | (static_cast<uint32_t>(bytes[15]) << 8);

    data = bytes;
    end = static_cast<uint32_t>(size);
    position = kHeaderSize;
    ParseChunks();
    // Runs after parsing, so no element keeps pointing at bytes that Load frees when it returns.
    ForgetData();
    return true;
}

std::unique_ptr<AniFile_Element> AniFile::CreateChild(uint32_t chunkId) {
    if (chunkId == AniChunkId("FRAM")) return std::make_unique<AniFile_FRAM>(this);
    if (chunkId == AniChunkId("SEQ ")) return std::make_unique<AniFile_SEQ>(this);
    return nullptr;
}

std::unique_ptr<AniFile_Element> AniFile_FRAM::CreateChild(uint32_t chunkId) {
    if (chunkId == AniChunkId("CIMG")) return std::make_unique<AniFile_CIMG>(this);
    if (chunkId == AniChunkId("FNAM")) {
        // The name is followed by one terminating byte; an empty chunk keeps
        // the name as it was.
        const uint32_t length = Remaining();
        // ParseChunks narrows the window to this chunk before calling CreateChild, so Remaining()
        // is the chunk length; length - 1 drops the terminator, and a one-byte chunk gives an
        // empty name.
        if (length > 0) name.Set(data + position, static_cast<int>(length - 1));
    }
    return nullptr;
}

std::unique_ptr<AniFile_Element> AniFile_SEQ::CreateChild(uint32_t chunkId) {
    if (chunkId == AniChunkId("STAT")) return std::make_unique<AniFile_STAT>(this);
    return nullptr;
}

std::unique_ptr<AniFile_Element> AniFile_STAT::CreateChild(uint32_t chunkId) {
    if (chunkId == AniChunkId("FRAM")) return std::make_unique<AniFile_FRAM>(this);
    return nullptr;
}

}  // namespace GAME
