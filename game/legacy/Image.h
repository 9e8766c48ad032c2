#pragma once
// Picture decoding and PNG writing. Every decoder yields 8-bit RGBA, rows top
// first, bytes R, G, B, A. PNG goes through the engine's codec; PCX and JPEG
// are the game's own and serve the engine's textures as well.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace GAME {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

// Picture kinds, numbered like the file kinds of the file layer.
enum ImageKind : int {
    ImageKindNone = 0,
    ImageKindPng = 1,
    ImageKindPcx = 3,
    ImageKindJpeg = 4,
};

// Largest picture any decoder accepts: far above anything the game draws, and
// small enough that a forged header cannot make us allocate gigabytes.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = 64ull * 1024 * 1024;

// Kind from the first three characters after the last dot, without case
// ("x.jpeg" is a JPEG); ImageKindNone for anything else.
int ImageKindFromName(const char* name);

// Decodes a picture of the given kind; false (and an empty picture) when the
// data is not a valid picture of that kind.
bool DecodeImage(const uint8_t* data, size_t size, int kind, RgbaImage& out);
bool DecodePcx(const uint8_t* data, size_t size, RgbaImage& out);
bool DecodePng(const uint8_t* data, size_t size, RgbaImage& out);
bool DecodeJpeg(const uint8_t* data, size_t size, RgbaImage& out);

// Hands the PCX and JPEG decoders to the engine's texture loading (which
// decodes PNG itself); called once at start-up.
void RegisterImageDecoders();

// Encodes 8-bit RGBA rows (top first) as a PNG with the given deflate level.
bool EncodePng(const uint8_t* rgba, uint32_t width, uint32_t height, int level, std::vector<uint8_t>& out);

// Writes a PNG file. Without overwrite an existing file (or anything else at
// that path, a dangling link included) is left alone and the result is false;
// with overwrite the file is replaced atomically. Nothing is left behind when
// encoding or writing fails.
bool WritePngPixels(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height, int level, bool overwrite);
bool WritePng(const char* path, const RgbaImage& image, int level, bool overwrite);

}  // namespace GAME
