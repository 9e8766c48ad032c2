#pragma once
// Recording what the program plays: OpenAL Soft's wave-file back end, chosen
// for the whole process before anything opens a device, and readers
// and measures of the file it writes.
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace wavetest {

// The wave back end is chosen when OpenAL Soft starts, which is once per
// process: the configuration is written before any test runs.
struct WaveBackEnd {
    const fixtures::TempFolder folder{"wave-out"};
    const std::string& dir = folder.path;
    std::string conf, wav;
    WaveBackEnd() {
        conf = dir + "/alsoft.conf";
        wav = dir + "/out.wav";
        std::ofstream f(conf);
        f << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
             "hrtf = false\n[wave]\nfile = "
          << wav << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
};
inline WaveBackEnd g_backEnd;

// The recording, as floats per channel.
struct Recording {
    int channels = 0;
    int rate = 0;
    std::vector<float> left, right;
    size_t Frames() const { return left.size(); }
};

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Walks the RIFF chunks of the back end's file (its format chunk is the
// extensible one) to the 16-bit samples.
inline bool ReadRecording(const std::string& path, Recording& out) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    int bits = 0;
    while (at + 8 <= b.size()) {
        const uint32_t len = Get32(b, at + 4);
        const size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && len >= 16 && body + 16 <= b.size()) {
            out.channels = b[body + 2] | b[body + 3] << 8;
            out.rate = int(Get32(b, body + 4));
            bits = b[body + 14] | b[body + 15] << 8;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (bits != 16 || out.channels != 2) return false;
            const size_t end = std::min(b.size(), body + size_t(len));
            for (size_t p = body; p + 4 <= end; p += 4) {
                out.left.push_back(float(int16_t(b[p] | b[p + 1] << 8)) / 32768.0f);
                out.right.push_back(float(int16_t(b[p + 2] | b[p + 3] << 8)) / 32768.0f);
            }
            return true;
        }
        at = body + len + (len & 1);
    }
    return false;
}

inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Runs of sound: stretches where the level stays above a threshold, joined
// over gaps shorter than 20 ms.
struct Burst {
    size_t begin, end;
};
inline std::vector<Burst> Bursts(const std::vector<float>& s, float threshold, int rate) {
    std::vector<Burst> out;
    const size_t join = size_t(rate / 50);
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) < threshold) continue;
        if (!out.empty() && i - out.back().end <= join)
            out.back().end = i + 1;
        else
            out.push_back({i, i + 1});
    }
    return out;
}

// Decodes an Ogg file to floats per channel.
inline bool DecodeOgg(const std::string& path, std::vector<float>& left, std::vector<float>& right) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return false;
    const vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 0;
    float** pcm = nullptr;
    int section = 0;
    long n;
    while ((n = ov_read_float(&vf, &pcm, 4096, &section)) > 0) {
        for (long i = 0; i < n; ++i) {
            left.push_back(pcm[0][i]);
            right.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    ov_clear(&vf);
    return n == 0 && channels == 2;
}

// Finds where the song starts in the recording: the offset that best lines
// the decoded song's opening up with the recording.
inline size_t AlignSong(const Recording& rec, const std::vector<float>& song) {
    size_t first = 0;
    while (first < rec.Frames() && std::fabs(rec.left[first]) < 1e-3f) ++first;
    const size_t lo = first > 4096 ? first - 4096 : 0;
    size_t best = lo;
    double bestScore = -1.0;
    const size_t window = 8192;
    for (size_t off = lo; off <= first && off + window < rec.Frames(); ++off) {
        double dot = 0.0;
        for (size_t i = 0; i < window; ++i) dot += double(rec.left[off + i]) * song[i];
        if (dot > bestScore) {
            bestScore = dot;
            best = off;
        }
    }
    return best;
}

struct SongMatch {
    double gain = 0.0;      // least-squares gain of the recording against the song
    double residual = 0.0;  // what the song does not explain, relative to the signal
};

// Compares the recording from `start` on, over `frames` frames, with the song
// repeated end to end (from its frame songOffset).
inline SongMatch CompareWithLoopedSong(const Recording& rec, size_t start, size_t frames, const std::vector<float>& l,
                                       const std::vector<float>& r, size_t songOffset = 0) {
    double dotRs = 0.0, dotSs = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const size_t k = (i + songOffset) % l.size();
        dotRs += double(rec.left[start + i]) * l[k] + double(rec.right[start + i]) * r[k];
        dotSs += double(l[k]) * l[k] + double(r[k]) * r[k];
    }
    SongMatch m;
    m.gain = dotSs > 0.0 ? dotRs / dotSs : 0.0;
    double err = 0.0, sig = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const size_t k = (i + songOffset) % l.size();
        const double el = rec.left[start + i] - m.gain * l[k], er = rec.right[start + i] - m.gain * r[k];
        err += el * el + er * er;
        sig += double(rec.left[start + i]) * rec.left[start + i] + double(rec.right[start + i]) * rec.right[start + i];
    }
    m.residual = sig > 0.0 ? std::sqrt(err / sig) : 1.0;
    return m;
}

}  // namespace wavetest
