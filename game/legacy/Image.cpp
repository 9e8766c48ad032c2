// Picture kind by name, decoder dispatch, and the file side of PNG writing.
#include "Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace GAME {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the bytes to a fresh temporary file beside path; returns its name, or
// an empty string on failure (nothing left behind).
std::string WriteTemporary(const char* path, const std::vector<uint8_t>& bytes) {
    std::string temp = std::string(path) + ".tmpXXXXXX";
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return std::string();
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return std::string();
    }
    return temp;
}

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
    // Quick answer for the common case; the link below is what really decides.
    struct stat st;
    if (!overwrite && ::lstat(path, &st) == 0) return false;

    std::string temp = WriteTemporary(path, bytes);
    if (temp.empty()) return false;
    ::chmod(temp.c_str(), 0644);
    if (overwrite) {
        if (::rename(temp.c_str(), path) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        return true;
    }
    // link() never replaces an existing name, so a file that appeared in the
    // meantime (or a link planted there) stays untouched.
    if (::link(temp.c_str(), path) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linkError == EEXIST) return false;
    // File systems without hard links: exclusive create, removed again if the
    // write fails.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(path);
    return ok;
}

bool WritePng(const char* path, const RgbaImage& image, int level, bool overwrite) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) return false;
    return WritePngPixels(path, image.pixels.data(), image.width, image.height, level, overwrite);
}

}  // namespace GAME
