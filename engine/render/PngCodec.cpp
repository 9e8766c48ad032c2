// libpng reports errors by longjmp, so the functions that call setjmp keep
// every object with a destructor in their caller's frame.
#include "PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "ImageOps.h"

namespace Orvel {

namespace {

// Cursor over the caller's encoded bytes; position only advances after a successful bounds check,
// so it never passes size.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Feeds libpng from memory. A request for more bytes than remain calls png_error, which reaches
// OnError and jumps back to the setjmp in ReadImage. size - position cannot wrap because position
// ≤ size.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > reader->size - reader->position) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->position, n);
    reader->position += n;
}

// Every libpng error returns to the setjmp of ReadImage or WriteImage, which then return false;
// warnings are dropped.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Results go into vectors owned by DecodePngRgba, so ReadImage's frame holds nothing that a
// longjmp would skip destroying.
struct DecodeTarget {
    std::vector<uint8_t>* pixels;
    std::vector<png_bytep>* rows;
    uint32_t maxSide;
    uint32_t width;
    uint32_t height;
};

bool ReadImage(png_structp png, png_infop info, MemoryReader* reader, DecodeTarget* target) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    // libpng itself refuses larger dimensions while reading the header, and no single ancillary
    // chunk may allocate more than 8 MiB.
    png_set_user_limits(png, target->maxSide, target->maxSide);
    png_set_chunk_malloc_max(png, 8u * 1024 * 1024);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    // Both limits are checked again on the header values before any pixel buffer is sized.
    if (!PictureSizeAcceptable(w, h) || w > target->maxSide || h > target->maxSide) return false;

    // Every kind of PNG becomes 8-bit RGBA with the stored values (no gamma).
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Worked case: a 16-bit grey PNG without tRNS is scaled to 8 bits, turned into RGB and given
    // an opaque filler byte, which gives 4 bytes per pixel.
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_read_image run every interlace pass, so the rows come out complete.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Checks that the transforms really produced RGBA; for w = 100 the row must be exactly 400
    // bytes, or the buffer below would be the wrong size.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) return false;

    target->pixels->assign(static_cast<size_t>(w) * h * 4, 0);
    target->rows->resize(h);
    // Row y starts y·w·4 bytes into the zeroed buffer, top row first.
    for (png_uint_32 y = 0; y < h; ++y) (*target->rows)[y] = target->pixels->data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, target->rows->data());
    target->width = w;
    target->height = h;
    return true;
}

struct MemoryWriter {
    std::vector<uint8_t>* out;
};

// Appends each block libpng emits; the PNG grows in `out` as it is written.
void WriteToMemory(png_structp png, png_bytep data, png_size_t n) {
    MemoryWriter* writer = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    writer->out->insert(writer->out->end(), data, data + n);
}

// All output is already in the vector, so flushing has nothing to do.
void FlushNothing(png_structp) {}

bool WriteImage(png_structp png, png_infop info, MemoryWriter* writer, png_bytep* rows, uint32_t width, uint32_t height,
                int level) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, writer, WriteToMemory, FlushNothing);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// The outputs are reset first, so a false return never leaves stale data. An 8-byte PNG signature
// and a non-zero maxSide are required before libpng is set up.
bool DecodePngRgba(const uint8_t* data, size_t size, uint32_t maxSide, std::vector<uint8_t>& pixels, uint32_t& width,
                   uint32_t& height) {
    pixels.clear();
    width = height = 0;
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0 || maxSide == 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemoryReader reader{data, size, 0};
    std::vector<png_bytep> rows;
    DecodeTarget target{&pixels, &rows, maxSide, 0, 0};
    const bool ok = ReadImage(png, info, &reader, &target);
    // The structs are destroyed on success and on failure alike.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        // A failure after png_read_image has started may leave rows partly decoded, so the buffer
        // is emptied.
        pixels.clear();
        return false;
    }
    width = target.width;
    height = target.height;
    return true;
}

bool EncodePngRgba(const uint8_t* rgba, uint32_t width, uint32_t height, int level, std::vector<uint8_t>& out) {
    out.clear();
    if (!rgba || !PictureSizeAcceptable(width, height)) return false;
    // Out-of-range levels are clamped: 12 becomes 9 and -1 becomes 0.
    if (level < 0) level = 0;
    if (level > 9) level = 9;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(height);
    // Row pointers into the caller's buffer; with width 10, row 2 starts at byte 80.
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
    MemoryWriter writer{&out};
    const bool ok = WriteImage(png, info, &writer, rows.data(), width, height, level);
    png_destroy_write_struct(&png, &info);
    // Partial output from a failed encode is discarded.
    if (!ok) out.clear();
    return ok;
}

}  // namespace Orvel
