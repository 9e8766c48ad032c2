/*
 * Turns the text notation into timed notes and renders those notes into one loop of interleaved
 * 16-bit stereo. Parse runs a recursive Parser that reads the text once, keeping octave, default
 * length, volume and the current tick. Repeats are made by copying notes already emitted. Render
 * parses every voice, takes the longest as the loop, and maps ticks to samples. It adds each note
 * into a 32-bit mix that wraps modulo the loop length, then smooths the mix with a two-pass
 * low-pass and scales it to 16 bits. A single Noise generator is shared by all drum notes of a
 * track in the order they are rendered.
 */
#include "tools/make_music/Synth.h"

#include <algorithm>
#include <cctype>

namespace Music {
namespace {

// Limits that bound the work for any input: text size, note count, bracket nesting, repeat count,
// and loop length in seconds.
constexpr size_t kMaxText = 64 * 1024;
constexpr size_t kMaxNotes = 20000;
constexpr int kMaxDepth = 4;
constexpr int kMaxRepeat = 64;
constexpr int64_t kMaxLoopSeconds = 120;

// Holds references to the caller's text, notes and error, so it must not outlive them. Octave,
// length and volume are not scoped to brackets: a change inside a repeat still holds after it.
struct Parser {
    const std::string& text;
    bool drums;
    std::vector<Note>& notes;
    std::string& error;
    size_t pos = 0;
    int octave = 4;
    int length = kTicksPerQuarter;
    int volume = 15;
    int64_t tick = 0;

    // The message ends with the byte offset where parsing stopped. For example, "bad volume at 7".
    bool Fail(const std::string& what) {
        error = what + " at " + std::to_string(pos);
        return false;
    }
    void SkipSpace() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    }
    // A plain number, or -1 when none is there.
    int Number() {
        SkipSpace();
        // Returns -1 when no digit is present. Returns -2 as soon as the value passes 1000,
        // leaving pos inside the digits.
        int value = -1;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            value = (value < 0 ? 0 : value) * 10 + (text[pos] - '0');
            if (value > 1000) return -2;
            ++pos;
        }
        return value;
    }
    // A written length (divisor of a whole note) and an optional dot, in ticks.
    bool Length(int& ticks) {
        int div = Number();
        if (div == -2) return Fail("length too large");
        if (div < 0) {
            ticks = length;
        } else {
            // Only divisors of 192 ticks (a whole note) are accepted. For example, 8 gives 24
            // ticks, 3 gives 64, and 5 fails.
            if (div == 0 || (4 * kTicksPerQuarter) % div != 0) return Fail("bad length");
            ticks = 4 * kTicksPerQuarter / div;
        }
        SkipSpace();
        if (pos < text.size() && text[pos] == '.') {
            // Dotting adds half, so it needs an even count: 8. gives 24 + 12 = 36 ticks, while 64
            // (3 ticks) cannot be dotted.
            if (ticks % 2) return Fail("length cannot be dotted");
            ticks += ticks / 2;
            ++pos;
        }
        return true;
    }
    bool Emit(int pitch, int ticks) {
        // Every emitted note advances tick by its own length, so notes within a voice never
        // overlap. Rests only move tick.
        if (notes.size() >= kMaxNotes) return Fail("too many notes");
        notes.push_back(Note{tick, ticks, pitch, volume});
        tick += ticks;
        return true;
    }
    bool Sequence(int depth) {
        // Indexed by letter minus 'a', so a is 9 and c is 0 semitones above C.
        static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a..g
        while (true) {
            SkipSpace();
            if (pos >= text.size()) {
                if (depth > 0) return Fail("missing ]");
                return true;
            }
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
            if (c == ']') {
                if (depth == 0) return Fail("unexpected ]");
                return true;
            }
            ++pos;
            // The nested call returns with pos on the closing ']' or with an error, which is why
            // pos is stepped once afterwards.
            if (c == '[') {
                if (depth >= kMaxDepth) return Fail("repeats nested too deep");
                size_t noteStart = notes.size();
                int64_t tickStart = tick;
                if (!Sequence(depth + 1)) return false;
                ++pos;  // the ']'
                int count = Number();
                // With no number the section plays twice. For example, "[c4 d4]3" spans 96 ticks
                // and adds copies shifted by 96 and 192, leaving tick at the start plus 288.
                if (count == -1) count = 2;
                if (count < 1 || count > kMaxRepeat) return Fail("bad repeat count");
                size_t noteEnd = notes.size();
                int64_t span = tick - tickStart;
                // Copies are taken from the already-emitted notes, so commands inside the brackets
                // are not re-run. Octave and volume after the repeat stay as they were at the end
                // of its first pass.
                for (int r = 1; r < count; ++r) {
                    for (size_t i = noteStart; i < noteEnd; ++i) {
                        if (notes.size() >= kMaxNotes) return Fail("too many notes");
                        Note n = notes[i];
                        n.start += span * r;
                        notes.push_back(n);
                    }
                }
                tick = tickStart + span * count;
            } else if (drums && (c == 'k' || c == 's' || c == 'h' || c == 'o')) {
                int ticks = 0;
                if (!Length(ticks)) return false;
                if (!Emit(c == 'k' ? 0 : c == 's' ? 1 : c == 'h' ? 2 : 3, ticks)) return false;
            } else if (c == 'o') {
                int o = Number();
                if (o < 0 || o > 8) return Fail("bad octave");
                octave = o;
            } else if (c == '<' || c == '>') {
                octave += c == '>' ? 1 : -1;
                if (octave < 0 || octave > 8) return Fail("octave out of range");
            } else if (c == 'l') {
                int ticks = 0;
                if (!Length(ticks)) return false;
                length = ticks;
            } else if (c == 'v') {
                int v = Number();
                if (v < 0 || v > 15) return Fail("bad volume");
                volume = v;
            } else if (c == 'r') {
                int ticks = 0;
                if (!Length(ticks)) return false;
                tick += ticks;
            } else if (!drums && c >= 'a' && c <= 'g') {
                // Octave 4 makes c pitch 60 and a pitch 69. A +, # or - must follow the letter
                // directly, with no space between.
                int pitch = (octave + 1) * 12 + kSemitone[c - 'a'];
                if (pos < text.size() && (text[pos] == '+' || text[pos] == '#')) {
                    ++pos;
                    ++pitch;
                } else if (pos < text.size() && text[pos] == '-') {
                    ++pos;
                    --pitch;
                }
                int ticks = 0;
                if (!Length(ticks)) return false;
                if (!Emit(pitch, ticks)) return false;
            } else {
                // Steps back so the error names the offending character and its offset.
                --pos;
                return Fail(std::string("unexpected '") + text[pos] + "'");
            }
            // The bound is 120 * 8 * 48 = 46080 ticks. It is checked after each command, so a
            // repeat can overshoot before failing. Render separately checks the length in seconds.
            if (tick > kMaxLoopSeconds * 8 * kTicksPerQuarter) return Fail("tune too long");
        }
    }
};

// Phase step (of a 2^32 cycle per sample) for a MIDI pitch, from the octave-4
// frequencies in millihertz.
uint32_t PhaseStep(int pitch) {
    // The step is milliHz * 2^32 / (44100 * 1000). A4 (440000) gives a step of about 42.85
    // million.
    static const int64_t kOctave4MilliHz[12] = {261626, 277183, 293665, 311127, 329628, 349228,
                                                369994, 391995, 415305, 440000, 466164, 493883};
    // The pitch is clamped to 12..120, so octaves run 0..9. Each octave above 4 doubles the step,
    // and each octave below halves it.
    if (pitch < 12) pitch = 12;
    if (pitch > 120) pitch = 120;
    int octave = pitch / 12 - 1;
    int64_t milliHz = kOctave4MilliHz[pitch % 12];
    int64_t step = (milliHz << 32) / (int64_t(kSampleRate) * 1000);
    return static_cast<uint32_t>(octave >= 4 ? step << (octave - 4) : step >> (4 - octave));
}

// Negative times count as zero. For example, 10 ms is 441 samples.
int64_t MsToSamples(int ms) { return int64_t(std::max(ms, 0)) * kSampleRate / 1000; }

// ADSR level 0..65535 at sample i of a note held for gate samples.
int64_t Envelope(const Instrument& in, int64_t i, int64_t gate) {
    // The floors keep the attack at least 16 samples and the release at least 64, even when the
    // settings are zero.
    int64_t a = std::max<int64_t>(MsToSamples(in.attackMs), 16);
    int64_t d = std::max<int64_t>(MsToSamples(in.decayMs), 1);
    int64_t r = std::max<int64_t>(MsToSamples(in.releaseMs), 64);
    // Multiplying by 257 maps 0..255 onto 0..65535, so a sustain of 160 holds at 41120.
    int64_t sus = int64_t(std::clamp(in.sustain, 0, 255)) * 257;
    auto held = [&](int64_t t) -> int64_t {
        if (t < a) return 65535 * t / a;
        if (t < a + d) return 65535 - (65535 - sus) * (t - a) / d;
        return sus;
    };
    if (i < gate) return held(i);
    int64_t t = i - gate;
    if (t >= r) return 0;
    // The release fades linearly from the level reached at the gate, so a note cut during its
    // attack fades from that lower level.
    return held(gate) * (r - t) / r;
}

// 32-step triangle, -16..15 scaled to +-1 << 12.
int32_t Triangle(uint32_t phase) {
    // The top five phase bits pick the step. The output runs from -4095 at steps 0 and 31 to +4095
    // at steps 15 and 16.
    int32_t step = static_cast<int32_t>(phase >> 27);  // 0..31
    int32_t tri = step < 16 ? step : 31 - step;        // 0..15..0
    return (tri * 2 - 15) * 273;                       // about +-4096
}

struct Noise {
    // The fixed seed makes the noise sequence the same on every render.
    uint32_t state = 0x5EED1u;
    int32_t Next() {
        // 15-bit LFSR, as the old sound chips had.
        uint32_t bit = (state ^ (state >> 1)) & 1u;
        state = (state >> 1) | (bit << 14);
        // Only the state's low bit picks the sign, so each sample is +4096 or -4096.
        return (state & 1u) ? 4096 : -4096;
    }
};

void AddSample(std::vector<int32_t>& mix, int64_t loop, int64_t at, int32_t value, int pan) {
    // Wrapping by the loop length places a tail that runs past the end at the loop's start.
    int64_t frame = at % loop;
    int32_t left = static_cast<int32_t>(int64_t(value) * (255 - pan) / 255);
    int32_t right = static_cast<int32_t>(int64_t(value) * pan / 255);
    // Equal-ish power: centre is about 0.7 on each side instead of 0.5.
    left += left * 2 / 5;
    // At centre (pan 128), each side is v * 127 / 255, about 0.5v, raised by 2/5 to about 0.7v.
    // Hard left gives the left side 1.4v.
    right += right * 2 / 5;
    mix[frame * 2] += left;
    mix[frame * 2 + 1] += right;
}

void RenderPitched(const Instrument& in, const Note& n, int64_t startSample, int64_t lengthSamples, int transpose,
                   int64_t loop, std::vector<int32_t>& mix) {
    // Gate counts eighths of the written length. At 120 bpm an eighth is 11025 samples, so gate 7
    // holds for 9646.
    int64_t gate = lengthSamples * std::clamp(in.gate, 1, 8) / 8;
    int64_t total = gate + std::max<int64_t>(MsToSamples(in.releaseMs), 64);
    uint32_t step = PhaseStep(n.pitch + transpose);
    uint32_t phase = 0;
    // The top three phase bits compare against duty, so duty 4 is high for half the cycle and duty
    // 1 for an eighth.
    uint32_t dutyEdge = static_cast<uint32_t>(std::clamp(in.duty, 1, 7)) << 29;
    int64_t vibDelay = MsToSamples(in.vibratoDelayMs);
    // Vibrato: a 5.5 Hz triangle; cents to a step fraction (1 cent ~ 1/1731).
    const int64_t lfoStep = (int64_t(55) << 32) / (int64_t(kSampleRate) * 10);
    uint32_t lfo = 0;
    int64_t amp = int64_t(std::clamp(in.level, 0, 255)) * n.volume;  // up to 3825
    for (int64_t i = 0; i < total; ++i) {
        int64_t env = Envelope(in, i, gate);
        // The note stops as soon as its release reaches zero, so it can end before total.
        if (env == 0 && i >= gate) break;
        int32_t wave = 0;
        if (in.wave == Wave::Pulse) {
            wave = phase < dutyEdge ? 4096 : -4096;
        } else {
            wave = Triangle(phase);
        }
        // 4096 * 3825 * 65535 >> 28 ~ 3825 at full: about 12 % of full scale a voice.
        int32_t value = static_cast<int32_t>((int64_t(wave) * amp / 16 * env) >> 24);
        AddSample(mix, loop, startSample + i, value, in.pan);
        uint32_t s = step;
        if (in.vibratoCents > 0 && i > vibDelay) {
            int64_t tri = Triangle(lfo);  // +-4096
            // At the LFO peak the step moves by cents / 1731 of itself. For example, 14 cents is
            // about 0.8 %. The LFO only advances once the delay has passed.
            s = static_cast<uint32_t>(int64_t(step) + int64_t(step) * in.vibratoCents * tri / (1731 * 4096));
            lfo += static_cast<uint32_t>(lfoStep);
        }
        phase += s;
    }
}

void RenderDrum(const Instrument& in, const Note& n, int64_t startSample, int64_t loop, Noise& noise,
                std::vector<int32_t>& mix) {
    int64_t amp = int64_t(std::clamp(in.level, 0, 255)) * n.volume;  // up to 3825
    if (n.pitch == 0) {
        // Kick: a triangle swept from 160 Hz down to 45 Hz, fast decay.
        int64_t len = MsToSamples(220);
        uint32_t phase = 0x40000000u;  // start at the triangle's zero crossing
        for (int64_t i = 0; i < len; ++i) {
            // The frequency falls quadratically from 45 + 115 = 160 Hz at the start to 45 Hz at
            // the end. The envelope falls linearly.
            int64_t hz = 45 + 115 * (len - i) * (len - i) / (len * len);
            uint32_t step = static_cast<uint32_t>((hz << 32) / kSampleRate);
            int64_t env = 65535 * (len - i) / len;
            int32_t value = static_cast<int32_t>((int64_t(Triangle(phase)) * amp / 8 * env) >> 24);
            AddSample(mix, loop, startSample + i, value, 128);
            phase += step;
        }
    } else if (n.pitch == 1) {
        // Snare: noise with a short 190 Hz body.
        int64_t len = MsToSamples(160);
        uint32_t phase = 0;
        uint32_t step = static_cast<uint32_t>((int64_t(190) << 32) / kSampleRate);
        int32_t held = 0;
        for (int64_t i = 0; i < len; ++i) {
            int64_t env = 65535 * (len - i) / len;
            // Squaring the linear ramp makes the decay fall faster early on.
            env = env * env / 65535;
            // Each noise value is held for two samples, which halves the noise rate. The 190 Hz
            // body sounds only for the first third.
            if (i % 2 == 0) held = noise.Next();
            int64_t body = i < len / 3 ? Triangle(phase) : 0;
            int64_t mixd = held * 3 / 4 + body / 2;
            int32_t value = static_cast<int32_t>((mixd * amp / 16 * env) >> 24);
            AddSample(mix, loop, startSample + i, value, 140);
            phase += step;
        }
    } else {
        // Hi-hat: bright noise (difference of neighbours), very short.
        int64_t len = MsToSamples(n.pitch == 2 ? 45 : 160);
        int32_t prev = 0;
        for (int64_t i = 0; i < len; ++i) {
            int64_t env = 65535 * (len - i) / len;
            env = env * env / 65535;
            int32_t x = noise.Next();
            // Halving the difference of successive noise values keeps the high part of the
            // spectrum.
            int64_t bright = (x - prev) / 2;
            prev = x;
            int32_t value = static_cast<int32_t>((bright * amp / 40 * env) >> 24);
            AddSample(mix, loop, startSample + i, value, 100);
        }
    }
}

}  // namespace

bool Parse(const std::string& text, bool drums, std::vector<Note>& notes, int64_t& totalTicks, std::string& error) {
    notes.clear();
    totalTicks = 0;
    if (text.size() > kMaxText) {
        error = "notation too long";
        return false;
    }
    // The outputs are cleared first, so on failure notes may still hold what was parsed before the
    // error.
    Parser p{text, drums, notes, error};
    if (!p.Sequence(0)) return false;
    // The total includes trailing rests, so a rest at the end lengthens the voice's loop.
    totalTicks = p.tick;
    return true;
}

bool Render(const Track& track, std::vector<int16_t>& stereo, std::string& error) {
    stereo.clear();
    if (track.bpm < 30 || track.bpm > 400) {
        error = "tempo out of range";
        return false;
    }
    std::vector<std::vector<Note>> parsed(track.voices.size());
    int64_t loopTicks = 0;
    for (size_t v = 0; v < track.voices.size(); ++v) {
        int64_t ticks = 0;
        std::string why;
        // A voice is parsed with drum letters exactly when its instrument is Drums. The error
        // names the track file and voice index.
        if (!Parse(track.voices[v].notes, track.voices[v].instrument.wave == Wave::Drums, parsed[v], ticks, why)) {
            error = track.file + " voice " + std::to_string(v) + ": " + why;
            return false;
        }
        loopTicks = std::max(loopTicks, ticks);
    }
    if (loopTicks == 0) {
        error = track.file + ": no notes";
        return false;
    }
    // Sample position of a tick, exact over the whole loop (no drift).
    const int64_t perMinute = int64_t(track.bpm) * kTicksPerQuarter;
    // Each position is computed from its tick, not accumulated, so rounding never drifts. For
    // example, at 120 bpm a quarter (48 ticks) is 48 * 2646000 / 5760 = 22050 samples.
    auto sampleAt = [&](int64_t tick) { return tick * kSampleRate * 60 / perMinute; };
    const int64_t loop = sampleAt(loopTicks);
    // Limits the mix to 120 s. At 400 bpm a tune near the tick limit can still fail here.
    if (loop <= 0 || loop > kMaxLoopSeconds * kSampleRate) {
        error = track.file + ": loop length out of range";
        return false;
    }
    std::vector<int32_t> mix(static_cast<size_t>(loop) * 2, 0);
    Noise noise;
    for (size_t v = 0; v < track.voices.size(); ++v) {
        const Instrument& in = track.voices[v].instrument;
        for (const Note& n : parsed[v]) {
            int64_t start = sampleAt(n.start);
            if (in.wave == Wave::Drums) {
                RenderDrum(in, n, start, loop, noise, mix);
            } else {
                // The length is taken as the difference of two converted positions, so consecutive
                // notes meet exactly without gaps or overlaps from rounding.
                RenderPitched(in, n, start, sampleAt(n.start + n.length) - start, track.transpose, loop, mix);
            }
        }
    }
    // A gentle two-pole low-pass takes the edge off the square waves and keeps
    // their folded-back harmonics quiet. It runs round the loop twice so its
    // state at the start is the state at the end.
    int32_t yl = 0, yr = 0, zl = 0, zr = 0;
    std::vector<int32_t> out(mix.size());
    // The coefficients are about 0.59 and 0.66 per pole. The second pass rewrites out with filter
    // state already carried from the loop's end.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t i = 0; i < loop; ++i) {
            yl += (mix[i * 2] - yl) * 150 / 256;
            yr += (mix[i * 2 + 1] - yr) * 150 / 256;
            zl += (yl - zl) * 170 / 256;
            zr += (yr - zr) * 170 / 256;
            out[i * 2] = zl;
            out[i * 2 + 1] = zr;
        }
    }
    // Master gain: the voices are sized for headroom; this brings a full mix
    // to about -16 dBFS RMS with peaks well under full scale.
    stereo.resize(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // A gain of 2.5 is applied and the result clamped to ±32767. Any overflow clips rather
        // than wrapping.
        stereo[i] = static_cast<int16_t>(std::clamp(out[i] * 5 / 2, -32767, 32767));
    }
    return true;
}

}  // namespace Music
