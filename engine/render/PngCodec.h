#pragma once
// PNG decoding to 8-bit RGBA and encoding from it (libpng), for textures and
// compiled atlas files. Rows are top first, bytes R, G, B, A.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

// Decodes any PNG to 8-bit RGBA. Pictures with a side above maxSide (or above
// the picture limits of ImageOps.h) are refused. Bytes after the image data
// are never looked at. False, with `pixels` empty, on any error.
bool DecodePngRgba(const uint8_t* data, size_t size, uint32_t maxSide, std::vector<uint8_t>& pixels, uint32_t& width,
                   uint32_t& height);

// Encodes RGBA rows as an 8-bit RGBA PNG with the given deflate level (0-9).
bool EncodePngRgba(const uint8_t* rgba, uint32_t width, uint32_t height, int level, std::vector<uint8_t>& out);

}  // namespace Orvel
