#pragma once
// Decoding of sound-effect files into plain PCM: raw 16-bit mono (".rss"),
// a strict subset of RIFF wave, and Ogg Vorbis. Every file is outside input:
// sizes, channel counts and rates are checked before anything is trusted.
#include <cstddef>
#include <cstdint>

namespace Orvel {

// The process-wide scratch buffer Ogg effects are decoded into before they go
// to OpenAL. It only grows; the next decode reuses it.
class OggSfxDecodeBuffer {
public:
    static constexpr size_t kInitialCapacity = 327680;
    static constexpr size_t kGrowStep = 32768;
    // Room kept free before each decode call.
    static constexpr size_t kChunk = 16384;

    static OggSfxDecodeBuffer& Instance();

    void Clear() { used = 0; }
    // Grows by kGrowStep when fewer than kChunk bytes are free; false when the
    // memory could not be had (the buffer is then unchanged).
    bool EnsureSpace();
    void Advance(size_t n) { used += n; }

    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t used = 0;

private:
    OggSfxDecodeBuffer() = default;
    ~OggSfxDecodeBuffer();
};

// What a decoder found: the samples (pointing into the file or into the
// scratch buffer, valid until the next decode or until the file goes).
struct SoundSamples {
    const uint8_t* data = nullptr;
    size_t size = 0;        // bytes, a whole number of frames
    int channels = 0;       // 1 or 2
    int bitsPerSample = 0;  // 8 or 16
    int rate = 0;           // frames per second
};

namespace SoundLimits {
// No effect comes near these; longer or odder files are refused.
constexpr size_t kMaxFileSize = size_t(32) << 20;
constexpr size_t kMaxDecodedSize = size_t(16) << 20;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr int kRawRate = 44100;
}  // namespace SoundLimits

// Raw sound: the whole file as signed 16-bit little-endian mono at 44 100 Hz.
bool DecodeRawSound(const uint8_t* bytes, size_t size, SoundSamples& out);
// A RIFF wave file: PCM, 1 or 2 channels, 8 or 16 bits, the "data" chunk
// right after the "fmt " chunk, the RIFF length equal to the file size - 8.
bool DecodeWaveSound(const uint8_t* bytes, size_t size, SoundSamples& out);
// Ogg Vorbis from memory with 1 or 2 channels, into the scratch buffer as
// signed 16-bit little-endian samples at the stream's rate.
bool DecodeOggSound(const uint8_t* bytes, size_t size, SoundSamples& out);
// Chooses by file kind (7 Ogg, 10 raw, anything else wave).
bool DecodeSoundData(const uint8_t* bytes, size_t size, int fileKind, SoundSamples& out);

}  // namespace Orvel
