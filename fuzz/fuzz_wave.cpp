// The wave reader on arbitrary bytes: it must refuse or point at whole frames
// inside the input, never read outside it.
#include <cstdint>

#include "engine/audio/SoundDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Orvel::SoundSamples s;
    if (Orvel::DecodeWaveSound(data, size, s)) {
        if (s.data < data || s.data + s.size > data + size) __builtin_trap();
        if (s.channels != 1 && s.channels != 2) __builtin_trap();
        if (s.bitsPerSample != 8 && s.bitsPerSample != 16) __builtin_trap();
        if (s.size == 0 || s.size % (size_t(s.channels) * size_t(s.bitsPerSample / 8)) != 0) __builtin_trap();
        // Touch every byte, so a bad range shows under the address sanitizer.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < s.size; ++i) sum = uint8_t(sum + s.data[i]);
    }
    return 0;
}
