#include "AniFile_CIMG.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "AniFile.h"
#include "Image.h"

namespace GAME {

namespace {

constexpr int kPngLevel = 6;
constexpr uint32_t kMaxNameLength = 255;

// 5-bit channel to 8 bits exactly as trunc(c / 31 * 255 + 0.5) in single precision.
struct Channel5Table {
    uint8_t value[32];
    Channel5Table() {
        for (int c = 0; c < 32; ++c) {
            volatile float f = static_cast<float>(c) / 31.0f;  // keep the float rounding steps
            f = f * 255.0f;
            f = f + 0.5f;
            value[c] = static_cast<uint8_t>(static_cast<int>(f));
        }
    }
};
const Channel5Table kChannel5;

uint32_t BitsForType(uint32_t type) {
    switch (type) {
        case 4: return 16;
        case 5: return 24;
        case 10: return 4;
        case 11: return 8;
        default: return 0;
    }
}

void StoreRgba(uint32_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = reinterpret_cast<uint8_t*>(pixel);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// Frame names come from the file: anything that could leave the output
// folder or is not a plain printable name is not written.
bool IsSafeName(const Orvel::StringDynA& name) {
    if (name.Length() == 0 || name.Length() > kMaxNameLength) return false;
    for (uint32_t i = 0; i < name.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

bool PathExists(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0;
}

// Whether the picture at path is a whole PNG file: the signature at its start
// and the end chunk at its end. A file cut short (the program killed while
// the disk was writing, a full disk) fails; checking costs two small reads.
bool WholePng(const char* path) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    uint8_t head[8], tail[12];
    const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8 + 12 + 25 &&
                       ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                       ::pread(fd, tail, sizeof tail, st.st_size - static_cast<off_t>(sizeof tail)) ==
                           static_cast<ssize_t>(sizeof tail) &&
                       std::memcmp(head, kSignature, sizeof head) == 0 && std::memcmp(tail, kEnd, sizeof tail) == 0;
    ::close(fd);
    return whole;
}

}  // namespace

AniFile_CIMG::AniFile_CIMG(AniFile_FRAM* frameElement) : AniFile_Element(frameElement), frame(frameElement) {}

AniFile_CIMG::~AniFile_CIMG() { FreePixels(); }

void AniFile_CIMG::FreePixels() {
    std::free(pixels);
    pixels = nullptr;
}

void AniFile_CIMG::ReadHeader() {
    if (!Read16(imageType) || !Read16(typeWord) || !Read32(headerLength) || !Read32(headerWord) || !Read16(width) ||
        !Read16(height) || !Read16(hotX) || !Read16(hotY) || !Read16(keyColour) || !Read16(lastWord))
        return;
    bitsPerPixel = BitsForType(imageType);
    if (bitsPerPixel == 0) return;
    const uint32_t packedBytes = (width * bitsPerPixel + 7) / 8;
    rowBytes = (packedBytes + 3) & ~3u;
    rowPadding = rowBytes - packedBytes;

    // Extra header (palette and the like), then three words before the pixels.
    if (headerLength >= 32 && !Skip(headerLength - 24)) return;
    uint32_t skipped = 0;
    if (!Read32(skipped) || !Read32(dataLength) || !Read32(dataWord)) return;
    dataLength -= 12;

    const uint64_t count = static_cast<uint64_t>(width) * height;
    if (count == 0) return;
    const uint32_t pixelSize = (bitsPerPixel + 7) / 8;
    // Every control byte with its value yields at most 128 pixels, so a chunk
    // too short for the picture is known before anything is allocated.
    const uint64_t mostPixels = static_cast<uint64_t>(Remaining() / (1 + pixelSize)) * 128;
    if (count > kMaxPixels || count > mostPixels) return;
    pixelCount = static_cast<uint32_t>(count);
    pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(pixelCount) * 4));
    if (!pixels) {
        pixelCount = 0;
        return;
    }
    if (!DecodeRunLength(pixelSize)) {
        // A truncated picture is absent.
        FreePixels();
        pixelCount = 0;
        return;
    }
    if (bitsPerPixel == 16)
        Convert16();
    else
        ConvertRaw();

    if (frame) SaveAsPng(frame->name);
    // Nothing reads the pixels after this; a container of many large pictures
    // should not hold them all at once.
    FreePixels();
}

bool AniFile_CIMG::DecodeRunLength(uint32_t pixelSize) {
    uint32_t left = 0;  // carries over from one row to the next
    bool run = false;
    uint32_t value = 0;
    for (uint32_t i = 0; i < pixelCount; ++i) {
        if (left == 0) {
            uint32_t control = 0;
            if (!Read8(control)) return false;
            run = (control & 0x80) != 0;
            left = control & 0x7F;
        } else {
            --left;
            if (run) {
                pixels[i] = value;
                continue;
            }
        }
        if (Remaining() < pixelSize) return false;
        const uint8_t* p = data + position;
        value = 0;
        for (uint32_t b = 0; b < pixelSize; ++b) value |= static_cast<uint32_t>(p[b]) << (8 * b);
        position += pixelSize;
        pixels[i] = value;
    }
    return true;
}

void AniFile_CIMG::Convert16() {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const uint32_t v = pixels[i];
        sum += v;
        const uint8_t b = kChannel5.value[v & 31];
        const uint8_t g = kChannel5.value[(v >> 5) & 31];
        const uint8_t r = kChannel5.value[(v >> 10) & 31];
        if (b > 220 && g < 50 && (r | 63) == (b | 63))
            StoreRgba(&pixels[i], 0, 0, 0, 0);  // the magenta family is see-through
        else
            StoreRgba(&pixels[i], r, g, b, v == keyColour ? 0 : 255);
    }
    AniFile::pixelSum += sum;
}

void AniFile_CIMG::ConvertRaw() {
    // No palette is applied: the raw value's bytes with a zero alpha byte.
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const uint32_t v = pixels[i];
        StoreRgba(&pixels[i], static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0);
    }
}

void AniFile_CIMG::SaveAsPng(Orvel::StringDynA& name) { SavePixels(name, pixels, width, height); }

void AniFile_CIMG::ApplySpecialNames(Orvel::StringDynA& name) { ApplySpecialNames(name, pixels, width, height); }

void AniFile_CIMG::SavePixels(Orvel::StringDynA& name, uint32_t* buffer, uint32_t w, uint32_t h) {
    if (name.IsEmpty() || !buffer || w == 0 || h == 0) return;
    if (name[0] == 'W' && (w != 110 || h != 110)) return;
    ApplySpecialNames(name, buffer, w, h);
    if (!IsSafeName(name)) return;

    Orvel::StringDynA path(AniFile::outputFolder);
    Orvel::StringDynA base(name);
    base.RemoveFromEnd(3);
    path.Append(base);
    path.Append("PNG");
    // Existing pictures are never replaced, unless they are cut short: the
    // container that made a picture first makes it again in the same order.
    bool repair = false;
    if (PathExists(path.CStr())) {
        if (WholePng(path.CStr())) return;
        repair = true;
    }
    const bool written = WritePngPixels(path.CStr(), reinterpret_cast<const uint8_t*>(buffer), w, h, kPngLevel, repair);
    if (!repair) return;
    if (written) {
        ++AniFile::repairedPictures;
        return;
    }
    if (AniFile::unrepairedPictures++ == 0)
        AniFile::firstUnrepaired.Format("%s (%s)", path.CStr(), std::strerror(errno));
}

void AniFile_CIMG::ApplySpecialNames(Orvel::StringDynA& name, uint32_t* buffer, uint32_t w, uint32_t h) {
    if (!buffer) return;
    const size_t count = static_cast<size_t>(w) * h;
    if (name.StartsWith("PWSPOOGE")) {
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = reinterpret_cast<uint8_t*>(&buffer[i]);
            if (p[3] == 0) StoreRgba(&buffer[i], 0, 0, 0, 255);
        }
        return;
    }
    if (name.StartsWith("CONL1.")) {
        // The conveyor tile twice side by side (without its repeated last
        // column), so it can scroll seamlessly.
        if (w < 2) return;
        const uint32_t half = w - 1;
        const uint32_t wide = 2 * half;
        uint32_t* doubled = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(wide) * h * 4));
        if (!doubled) return;
        for (uint32_t y = 0; y < h; ++y) {
            const uint32_t* src = buffer + static_cast<size_t>(y) * w;
            uint32_t* dst = doubled + static_cast<size_t>(y) * wide;
            std::memcpy(dst, src, half * 4u);
            std::memcpy(dst + half, src, half * 4u);
        }
        Orvel::StringDynA extraName("CONL12.TGA");
        SavePixels(extraName, doubled, wide, h);
        std::free(doubled);
        return;
    }
    if (name.StartsWith("WWB00")) {
        if (name.StartsWith("WWB0000")) ++AniFile::wallGroupCounter;
        // Four groups carry the same frame names; they are told apart by the
        // order in which they are met. Further groups keep their names.
        static const char kGroups[] = "SNWE";
        const uint32_t group = AniFile::wallGroupCounter;
        if (group >= 1 && group <= 4) {
            Orvel::StringDynA renamed("WB");
            renamed.AppendChar(kGroups[group - 1]);
            renamed.Append(name.CStr() + 3);
            name = renamed;
        }
        return;
    }
    if (name.StartsWith("PUNB")) {
        if (name.StartsWith("PUNB0000")) ++AniFile::punchGroupCounter;
        if (AniFile::punchGroupCounter == 1) name.Clear();  // the first group is dropped
        return;
    }
}

}  // namespace GAME
