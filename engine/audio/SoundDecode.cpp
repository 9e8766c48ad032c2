/*
 * Turns effect files into PCM for OpenAL. DecodeSoundData picks the decoder by file kind. Raw and
 * wave data are checked and then referenced where they lie in the file. Ogg Vorbis is decoded into
 * a single shared scratch buffer. A decoder fills SoundSamples only when it succeeds, and trims
 * the byte count to whole frames. Samples from the Ogg path stay valid only until the next Ogg
 * decode, because that decode reuses the same buffer.
 */
#include "SoundDecode.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisfile.h>

namespace Orvel {

namespace {

constexpr int kFileKindOgg = 7;
constexpr int kFileKindRaw = 10;

// Reads little-endian, as RIFF stores its fields; p must have 4 readable bytes (2 for Read16).
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Wave and Ogg rates must both lie within 1000 to 192000 Hz.
bool RateAllowed(long rate) { return rate >= SoundLimits::kMinRate && rate <= SoundLimits::kMaxRate; }

}  // namespace

// Built on first use and freed at exit; every Ogg decode shares it.
OggSfxDecodeBuffer& OggSfxDecodeBuffer::Instance() {
    static OggSfxDecodeBuffer buffer;
    return buffer;
}

OggSfxDecodeBuffer::~OggSfxDecodeBuffer() { std::free(data); }

bool OggSfxDecodeBuffer::EnsureSpace() {
    if (!data) {
        data = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
        if (!data) return false;
        capacity = kInitialCapacity;
    }
    // Example: capacity 327680 with used 315000 leaves 12680 bytes free, fewer than 16384, so the
    // buffer grows to 360448. Each read writes at most kChunk bytes, so used never passes
    // capacity.
    if (capacity >= used + kChunk) return true;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, capacity + kGrowStep));
    if (!grown) return false;
    data = grown;
    capacity += kGrowStep;
    return true;
}

bool DecodeRawSound(const uint8_t* bytes, size_t size, SoundSamples& out) {
    if (!bytes || size < 2 || size > SoundLimits::kMaxFileSize) return false;
    out.data = bytes;
    // Example: a 7-byte file yields 6 bytes, which is three samples.
    out.size = size & ~size_t(1);  // a trailing odd byte is no sample
    out.channels = 1;
    out.bitsPerSample = 16;
    out.rate = SoundLimits::kRawRate;
    return true;
}

bool DecodeWaveSound(const uint8_t* bytes, size_t size, SoundSamples& out) {
    // Files of 44 bytes or fewer, the size of the headers read below, are refused before any field
    // is read.
    if (!bytes || size <= 44 || size > SoundLimits::kMaxFileSize) return false;
    // The RIFF length must match exactly, so a file with extra bytes after the chunk is refused
    // too.
    if (std::memcmp(bytes, "RIFF", 4) != 0 || Read32(bytes + 4) != size - 8) return false;
    if (std::memcmp(bytes + 8, "WAVE", 4) != 0 || std::memcmp(bytes + 12, "fmt ", 4) != 0) return false;
    // Widened to 64 bits so that 20 + formatLength below cannot wrap.
    const uint64_t formatLength = Read32(bytes + 16);
    if (formatLength < 16) return false;
    if (Read16(bytes + 20) != 1) return false;  // PCM only
    const int channels = Read16(bytes + 22);
    if (channels != 1 && channels != 2) return false;
    const uint32_t rate = Read32(bytes + 24);
    if (!RateAllowed(long(rate))) return false;
    const int bits = Read16(bytes + 34);
    if (bits != 8 && bits != 16) return false;
    // The data chunk must follow the format chunk directly.
    const uint64_t dataHeader = 20 + formatLength;
    // The format body starts at offset 20, after "fmt " and its length. With the usual 16-byte
    // body, the "data" header sits at 36 and the samples start at 44.
    if (dataHeader + 8 > size) return false;
    if (std::memcmp(bytes + dataHeader, "data", 4) != 0) return false;
    const uint64_t dataLength = Read32(bytes + dataHeader + 4);
    const uint64_t dataStart = dataHeader + 8;
    // The check above keeps dataStart at or below size, so this subtraction cannot wrap.
    if (dataLength > size - dataStart) return false;
    const size_t frame = size_t(channels) * size_t(bits / 8);
    // Drops a partial frame at the end. Stereo 16-bit frames are 4 bytes, so 10 data bytes leave
    // 8.
    const size_t usable = size_t(dataLength) - size_t(dataLength) % frame;
    if (usable == 0) return false;
    out.data = bytes + dataStart;
    out.size = usable;
    out.channels = channels;
    out.bitsPerSample = bits;
    out.rate = int(rate);
    return true;
}

bool DecodeOggSound(const uint8_t* bytes, size_t size, SoundSamples& out) {
    if (!bytes || size == 0 || size > SoundLimits::kMaxFileSize || size > size_t(INT_MAX)) return false;
    // The whole file is the decoder's initial data; there is no further source.
    const ov_callbacks none = {nullptr, nullptr, nullptr, nullptr};
    OggVorbis_File file;
    // With a null source, the file bytes serve as the decoder's initial buffer. A nonzero result
    // means the data did not open as a Vorbis stream.
    if (ov_open_callbacks(nullptr, &file, reinterpret_cast<const char*>(bytes), long(size), none) != 0) return false;
    bool ok = false;
    const vorbis_info* info = ov_info(&file, -1);
    if (info && (info->channels == 1 || info->channels == 2) && RateAllowed(info->rate)) {
        const int channels = info->channels;
        const long rate = info->rate;
        OggSfxDecodeBuffer& scratch = OggSfxDecodeBuffer::Instance();
        // Earlier contents are discarded, so samples from an earlier Ogg decode stop being valid
        // here.
        scratch.Clear();
        ok = true;
        for (;;) {
            if (!scratch.EnsureSpace()) {
                ok = false;
                break;
            }
            int link = 0;
            // Asks for little-endian (0), 16-bit (2), signed (1) samples, at most kChunk bytes per
            // call. A result of zero marks the end of the stream, and a negative result also ends
            // the loop.
            const long got = ov_read(&file, reinterpret_cast<char*>(scratch.data + scratch.used),
                                     int(OggSfxDecodeBuffer::kChunk), 0, 2, 1, &link);
            if (got <= 0) break;
            // A chained file whose next part has another layout would be read
            // as noise: refuse it.
            const vorbis_info* part = ov_info(&file, link);
            if (!part || part->channels != channels || part->rate != rate) {
                ok = false;
                break;
            }
            scratch.Advance(size_t(got));
            // Checked after each chunk, so the total can pass 16 MiB by less than one chunk before
            // it is refused.
            if (scratch.used > SoundLimits::kMaxDecodedSize) {
                ok = false;
                break;
            }
        }
        const size_t frame = size_t(channels) * 2;
        // Trims to whole frames of 2 or 4 bytes.
        const size_t usable = scratch.used - scratch.used % frame;
        if (ok && usable > 0) {
            out.data = scratch.data;
            out.size = usable;
            out.channels = channels;
            out.bitsPerSample = 16;
            out.rate = int(rate);
        } else {
            ok = false;
        }
    }
    // Runs on every path once the open succeeded, releasing the decoder's state.
    ov_clear(&file);
    return ok;
}

bool DecodeSoundData(const uint8_t* bytes, size_t size, int fileKind, SoundSamples& out) {
    // Any kind other than 7 or 10 is treated as wave and relies on the wave header checks.
    if (fileKind == kFileKindOgg) return DecodeOggSound(bytes, size, out);
    if (fileKind == kFileKindRaw) return DecodeRawSound(bytes, size, out);
    return DecodeWaveSound(bytes, size, out);
}

}  // namespace Orvel
