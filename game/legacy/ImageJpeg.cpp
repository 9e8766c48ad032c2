// JPEG decoding to 8-bit RGBA with libjpeg(-turbo). Errors come back by
// longjmp, so the buffers live in the caller's frame.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstring>

#include <jpeglib.h>

#include "Image.h"

namespace GAME {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    longjmp(error->jump, 1);
}

// Corrupt-data warnings would otherwise go to the standard error stream.
void OnJpegMessage(j_common_ptr, int) {}

bool ReadJpegRows(jpeg_decompress_struct* info, JpegError* error, const uint8_t* data, size_t size,
                  std::vector<uint8_t>& pixels, uint32_t& widthOut, uint32_t& heightOut) {
    if (setjmp(error->jump)) return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    // Colour and grey pictures only; CMYK files would need an ink model.
    if (info->jpeg_color_space != JCS_GRAYSCALE && info->jpeg_color_space != JCS_YCbCr &&
        info->jpeg_color_space != JCS_RGB)
        return false;
    const uint32_t width = info->image_width, height = info->image_height;
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<uint64_t>(width) * height > kMaxImagePixels)
        return false;
    info->out_color_space = JCS_EXT_RGBA;  // alpha comes out as 255
    jpeg_start_decompress(info);
    if (info->output_width != width || info->output_height != height || info->output_components != 4) return false;
    pixels.resize(static_cast<size_t>(width) * height * 4);
    while (info->output_scanline < height) {
        JSAMPROW row = pixels.data() + static_cast<size_t>(info->output_scanline) * width * 4;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(info);
    widthOut = width;
    heightOut = height;
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, RgbaImage& out) {
    out = RgbaImage();
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    // Zeroed, so that destroying it is safe even if creation never ran.
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    bool ok = ReadJpegRows(&info, &error, data, size, pixels, width, height);
    jpeg_destroy_decompress(&info);
    if (!ok) return false;
    out.width = width;
    out.height = height;
    out.pixels.swap(pixels);
    return true;
}

}  // namespace GAME
