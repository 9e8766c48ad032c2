#pragma once
// Reader of the earlier game's sprite containers ("CHFILEANI "). Loading a
// container writes every picture in it as a PNG file into outputFolder, named
// after its frame; nothing else of the container is kept.
//
// Conversion of a whole folder: ResetCounters() before the first file, one
// AniFile per file (in ascending byte order of the names) with Load(), then
// pixelSum holds the data set's pixel total.
#include <cstddef>
#include <cstdint>

#include "AniFile_Element.h"
#include "engine/core/TString.h"

namespace GAME {

class AniFile : public AniFile_Element {
public:
    AniFile();
    ~AniFile() override;

    // Reads the whole file, checks the header and converts every picture.
    // True when the header was accepted, whatever happened to the pictures.
    bool Load(const char* path);
    // The same on bytes in memory; the caller keeps them alive for the call.
    bool LoadFromMemory(const uint8_t* bytes, size_t size);

    std::unique_ptr<AniFile_Element> CreateChild(uint32_t chunkId) override;

    // Zeroes pixelSum, both group counters and the repair counts.
    static void ResetCounters();

    // Files larger than this are refused (real containers are far smaller).
    static constexpr size_t kMaxFileSize = 64u * 1024 * 1024;

    uint32_t headerWord = 0;

    // Process-wide conversion state.
    static Orvel::StringDynA outputFolder;  // with a trailing slash
    static uint32_t pixelSum;               // raw 16-bit pixel values, wrapping
    static uint32_t wallGroupCounter;
    static uint32_t punchGroupCounter;
    // Pictures found cut or damaged in the output folder and written again
    // since ResetCounters (a picture that exists is otherwise never replaced).
    static uint32_t repairedPictures;
    // Pictures found cut or damaged that could not be written again, and the
    // first of them with the system's reason.
    static uint32_t unrepairedPictures;
    static Orvel::StringDynA firstUnrepaired;

private:
    uint32_t elementCount = 0;
};

// A frame: its name, then its picture.
class AniFile_FRAM : public AniFile_Element {
public:
    explicit AniFile_FRAM(AniFile_Element* parent) : AniFile_Element(parent) {}
    std::unique_ptr<AniFile_Element> CreateChild(uint32_t chunkId) override;

    Orvel::StringDynA name;
};

class AniFile_SEQ : public AniFile_Element {
public:
    explicit AniFile_SEQ(AniFile_Element* parent) : AniFile_Element(parent) {}
    std::unique_ptr<AniFile_Element> CreateChild(uint32_t chunkId) override;
};

class AniFile_STAT : public AniFile_Element {
public:
    explicit AniFile_STAT(AniFile_Element* parent) : AniFile_Element(parent) {}
    std::unique_ptr<AniFile_Element> CreateChild(uint32_t chunkId) override;
};

}  // namespace GAME
