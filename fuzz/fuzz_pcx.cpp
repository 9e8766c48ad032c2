// The PCX decoder on arbitrary bytes: it must refuse or decode, never read
// outside the input or allocate without bound.
#include <cstdint>

#include "game/legacy/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAME::RgbaImage image;
    if (GAME::DecodePcx(data, size, image)) {
        if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) __builtin_trap();
    }
    return 0;
}
