// Ogg Vorbis encoding of interleaved 16-bit stereo samples, into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Music {

// Encodes at the given VBR quality (0.4 is ~128 kbit/s for stereo). The
// stream serial number is fixed so the bytes do not vary between runs.
bool EncodeOgg(const std::vector<int16_t>& stereo, int sampleRate, float quality, std::vector<unsigned char>& out,
               std::string& error);

}  // namespace Music
