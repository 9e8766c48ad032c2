// PNG decoding to 8-bit RGBA and encoding from it, with libpng. libpng reports
// errors by longjmp, so the code between setjmp and the end of decoding keeps
// its buffers in the caller's frame and holds no objects with destructors.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Image.h"

namespace GAME {

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->position) png_error(png, "truncated");
    std::memcpy(out, src->data + src->position, n);
    src->position += n;
}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Reads header and rows into the caller's buffers; false on any libpng error.
bool ReadPngRows(png_structp png, png_infop info, PngSource* src, std::vector<uint8_t>& pixels,
                 std::vector<png_bytep>& rows, uint32_t& widthOut, uint32_t& heightOut) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, src, ReadFromMemory);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 16u * 1024 * 1024);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMaxImagePixels) return false;

    // Every kind of PNG ends up as 8-bit RGBA with the stored values unchanged
    // (no gamma handling).
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;

    pixels.resize(static_cast<size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    // The end chunk is not read: bytes after the image data do not matter.
    widthOut = width;
    heightOut = height;
    return true;
}

struct PngSink {
    std::vector<uint8_t>* out;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t n) {
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + n);
}

void FlushNothing(png_structp) {}

bool WritePngRows(png_structp png, png_infop info, PngSink* sink, png_bytep* rows, uint32_t width,
                  uint32_t height, int level) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, sink, WriteToMemory, FlushNothing);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, RgbaImage& out) {
    out = RgbaImage();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{data, size, 0};
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    uint32_t width = 0, height = 0;
    bool ok = ReadPngRows(png, info, &src, pixels, rows, width, height);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;
    out.width = width;
    out.height = height;
    out.pixels.swap(pixels);
    return true;
}

bool EncodePng(const uint8_t* rgba, uint32_t width, uint32_t height, int level, std::vector<uint8_t>& out) {
    out.clear();
    if (!rgba || width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    if (level < 0) level = 0;
    if (level > 9) level = 9;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
    PngSink sink{&out};
    bool ok = WritePngRows(png, info, &sink, rows.data(), width, height, level);
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return ok;
}

}  // namespace GAME
