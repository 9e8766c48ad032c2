#include "PngWriter.h"

#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/render/PngCodec.h"

namespace platform {

bool WritePngFromBottomUpRgba(const char* path, int width, int height, const uint8_t* rgba) {
    if (!path || !*path || !rgba || width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // Rows top first, and opaque: a screenshot is what the screen showed,
    // whatever alpha the frame left in the buffer.
    std::vector<uint8_t> top(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* src = rgba + (h - 1 - y) * w * 4;
        uint8_t* dst = top.data() + y * w * 4;
        for (size_t x = 0; x < w; ++x) {
            dst[x * 4 + 0] = src[x * 4 + 0];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4 + 2];
            dst[x * 4 + 3] = 255;
        }
    }
    std::vector<uint8_t> file;
    if (!Orvel::EncodePngRgba(top.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), 6, file))
        return false;
    return Orvel::WriteFileAtomic(path, file.data(), file.size());
}

}  // namespace platform
