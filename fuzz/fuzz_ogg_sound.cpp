// Ogg Vorbis effects decoded from memory on arbitrary bytes: refused, or
// whole 16-bit frames of one or two channels within the decode limit.
#include <cstdint>

#include "engine/audio/SoundDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Orvel::SoundSamples s;
    if (Orvel::DecodeOggSound(data, size, s)) {
        if (s.channels != 1 && s.channels != 2) __builtin_trap();
        if (s.bitsPerSample != 16 || s.size == 0 || s.size % (size_t(s.channels) * 2) != 0) __builtin_trap();
        if (s.size > Orvel::SoundLimits::kMaxDecodedSize + Orvel::OggSfxDecodeBuffer::kChunk) __builtin_trap();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < s.size; ++i) sum = uint8_t(sum + s.data[i]);
    }
    return 0;
}
