#include "PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "engine/core/FileSystem.h"

namespace platform {

namespace {

void AppendToBuffer(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

// Encodes into `out`; libpng reports its errors by jumping back here.
bool Encode(std::vector<uint8_t>& out, int width, int height, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToBuffer, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngFromBottomUpRgba(const char* path, int width, int height, const uint8_t* rgba) {
    if (!path || !*path || !rgba || width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // Drop alpha: a screenshot is what the screen showed, which is opaque.
    std::vector<uint8_t> rgb(w * h * 3);
    std::vector<png_bytep> rows(h);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* src = rgba + (h - 1 - y) * w * 4;
        uint8_t* dst = rgb.data() + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
        rows[y] = dst;
    }
    std::vector<uint8_t> file;
    if (!Encode(file, width, height, rows)) return false;
    return Orvel::WriteFileAtomic(path, file.data(), file.size());
}

}  // namespace platform
