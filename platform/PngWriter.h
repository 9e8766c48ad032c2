#pragma once
// Writes screenshots as PNG files (the engine's encoder, opaque RGBA).
#include <cstdint>

namespace platform {

// rgba holds height rows of width RGBA pixels, bottom row first (as OpenGL
// reads them); the file gets the rows top first, every pixel opaque. The file
// is written under a temporary name and renamed over path.
bool WritePngFromBottomUpRgba(const char* path, int width, int height, const uint8_t* rgba);

}  // namespace platform
