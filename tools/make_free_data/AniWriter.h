#pragma once
// Writer of sprite containers ("CHFILEANI "): the exact inverse of the game's
// reader. Frames carry a name and a 16-bit run-length coded picture; they can
// sit at the top level or inside a sequence state, as the reader accepts both.
#include <cstdint>
#include <string>
#include <vector>

#include "Canvas.h"

namespace FreeData {

// Run-length coding of 16-bit values: a control byte with bit 7 set repeats
// the following value (c & 127) + 1 times; otherwise c + 1 literal values
// follow. Runs are coded across row ends.
std::vector<uint8_t> EncodeRunLength16(const std::vector<uint16_t>& values);

struct AniFrame {
    std::string name;  // e.g. "WALKS00.TGA"
    Picture16 picture;
};

class AniWriter {
public:
    // Frames written directly under the file.
    void AddFrame(const AniFrame& frame);
    // Frames wrapped in a sequence with one state (and a header chunk the
    // reader skips).
    void AddSequence(const std::vector<AniFrame>& frames);
    // A chunk the reader does not know; it must be skipped.
    void AddUnknownChunk(const char (&id)[5], const std::vector<uint8_t>& payload);
    // Pictures are written with this extra header length (24: none; 32 or
    // more: that many minus 24 bytes of extra header, which the reader skips).
    void SetHeaderLength(uint32_t length) { headerLength = length; }

    std::vector<uint8_t> Bytes() const;
    size_t FrameCount() const { return frames; }

private:
    std::vector<uint8_t> FrameChunk(const AniFrame& frame) const;
    std::vector<uint8_t> body;
    uint32_t headerLength = 24;
    size_t frames = 0;
};

// One chunk: id, data length, a 16-bit word, data.
std::vector<uint8_t> MakeChunk(const char (&id)[5], const std::vector<uint8_t>& payload, uint16_t word = 0);

}  // namespace FreeData
