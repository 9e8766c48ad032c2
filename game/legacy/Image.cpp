// Picture kind by name, decoder dispatch, and the file side of PNG writing.
#include "Image.h"

#include <cstring>

#include "engine/core/FileSystem.h"

namespace GAME {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int ImageKindFromName(const char* name) {
    if (!name) return ImageKindNone;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return ImageKindNone;
    char ext[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3 && dot[1 + i]; ++i) ext[i] = Lower(dot[1 + i]);
    if (std::strcmp(ext, "png") == 0) return ImageKindPng;
    if (std::strcmp(ext, "pcx") == 0) return ImageKindPcx;
    if (std::strcmp(ext, "jpg") == 0 || std::strcmp(ext, "jpe") == 0) return ImageKindJpeg;
    return ImageKindNone;
}

bool DecodeImage(const uint8_t* data, size_t size, int kind, RgbaImage& out) {
    switch (kind) {
        case ImageKindPng: return DecodePng(data, size, out);
        case ImageKindPcx: return DecodePcx(data, size, out);
        case ImageKindJpeg: return DecodeJpeg(data, size, out);
        default: out = RgbaImage(); return false;
    }
}

bool WritePngPixels(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height, int level, bool overwrite) {
    if (!path || !*path) return false;
    std::vector<uint8_t> bytes;
    if (!EncodePng(rgba, width, height, level, bytes)) return false;
    // Through the program's one file writer: a picture cut short by a kill
    // leaves only a temporary file that the next start removes. Pictures are
    // checked whole when they are read and made again when they are not, so
    // the hundreds of a conversion do not each wait for the disk.
    return Orvel::WriteFileAtomic(path, bytes.data(), bytes.size(),
                                  overwrite ? Orvel::ExistingFile::Replace : Orvel::ExistingFile::Keep,
                                  Orvel::Flush::No);
}

bool WritePng(const char* path, const RgbaImage& image, int level, bool overwrite) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) return false;
    return WritePngPixels(path, image.pixels.data(), image.width, image.height, level, overwrite);
}

}  // namespace GAME
