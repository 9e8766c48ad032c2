// The music synthesiser: the notation, deterministic rendering, and Ogg files
// that decode to the expected length and loudness and loop without a click.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

namespace {

using Music::Note;

// Four bars at 150 bpm: 6.4 s, with every kind of voice.
Music::Track ShortTrack() {
    // Four bars at 150 bpm: each voice below adds up to 16 quarters, e.g. the bass is three times
    // c c g g (12) plus f f g g (4), and the kit is four times eight eighths.
    Music::Track t;
    t.file = "short.ogg";
    t.bpm = 150;
    Music::Instrument lead;
    lead.duty = 2;
    lead.vibratoCents = 15;
    lead.pan = 100;
    Music::Instrument bass;
    bass.wave = Music::Wave::Triangle;
    Music::Instrument kit;
    kit.wave = Music::Wave::Drums;
    kit.level = 200;
    t.voices.push_back({lead, "o5 l8 e4 g e c4 e g  a4 >c< a e4 a >c<  >d4 c< a f4 a >c<  b4. a g2"});
    t.voices.push_back({bass, "o2 l4 [c c g g]3 f f g g"});
    t.voices.push_back({kit, "[l8 k h s h k k s h]4"});
    return t;
}

struct Decoded {
    int channels = 0;
    long rate = 0;
    int64_t frames = 0;
    std::vector<float> samples;  // interleaved
};

// Read cursor over an Ogg buffer that the caller keeps alive; the struct only points at it.
struct Memory {
    const std::vector<unsigned char>* data;
    size_t pos = 0;
};
// fread-style callback: it copies what is left, up to size*count bytes, and returns whole items;
// once pos reaches the end it returns 0, which vorbisfile takes as end of stream.
size_t ReadMem(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    size_t want = size * count;
    size_t n = std::min(want, m->data->size() - m->pos);
    std::memcpy(out, m->data->data() + m->pos, n);
    m->pos += n;
    // The size check avoids a division by zero on a zero item size.
    return size ? n / size : 0;
}

bool Decode(const std::vector<unsigned char>& ogg, Decoded& out) {
    Memory mem{&ogg, 0};
    // With no seek, close or tell callbacks, vorbisfile reads the buffer as an unseekable stream,
    // front to back.
    ov_callbacks callbacks{ReadMem, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, callbacks) != 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    out.channels = info->channels;
    out.rate = info->rate;
    float** pcm = nullptr;
    int section = 0;
    long n;
    // ov_read_float gives up to 4096 frames per call as one array per channel, so they are
    // interleaved here; it returns 0 at the end and a negative value on a decode error.
    while ((n = ov_read_float(&vf, &pcm, 4096, &section)) > 0) {
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < out.channels; ++c) out.samples.push_back(pcm[c][i]);
        out.frames += n;
    }
    ov_clear(&vf);
    // Only a clean end of stream counts as success; a read error leaves n negative.
    return n == 0;
}

TEST(MusicNotation, ParsesLengthsOctavesAndRepeats) {
    std::vector<Note> notes;
    int64_t ticks = 0;
    std::string error;
    // Trace: l8 makes c 24 ticks at 60; d+ is 63; e-4. is a dotted quarter (72) at 63; r16 adds 12
    // silent ticks, so >c starts at 132; the repeat gives three a/b pairs; g1 is a whole note
    // (192) at volume 9, ending at 492.
    ASSERT_TRUE(Music::Parse("o4 l8 c d+ e-4. r16 >c [a b]3 v9 g1", false, notes, ticks, error)) << error;
    // c4 = 60; quarter = 48 ticks.
    const std::vector<Note> expected = {{0, 24, 60, 15},   {24, 24, 63, 15},  {48, 72, 63, 15},  {132, 24, 72, 15},
                                        {156, 24, 81, 15}, {180, 24, 83, 15}, {204, 24, 81, 15}, {228, 24, 83, 15},
                                        {252, 24, 81, 15}, {276, 24, 83, 15}, {300, 192, 79, 9}};
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].start, expected[i].start) << i;
        EXPECT_EQ(notes[i].length, expected[i].length) << i;
        EXPECT_EQ(notes[i].pitch, expected[i].pitch) << i;
        EXPECT_EQ(notes[i].volume, expected[i].volume) << i;
    }
    EXPECT_EQ(ticks, 492);
    // In drum mode letters pick drum sounds by index (s is 1, o is 3) and the lengths add up to
    // 24+24+12+12 = 72.
    ASSERT_TRUE(Music::Parse("k8 s8 h16 o16", true, notes, ticks, error)) << error;
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[1].pitch, 1);
    EXPECT_EQ(notes[3].pitch, 3);
    EXPECT_EQ(ticks, 72);
}

TEST(MusicNotation, RejectsBadInput) {
    const struct {
        const char* text;
        bool drums;
    } bad[] = {
        {"c5", false},    {"c0", false},        {"c64.", false},        {"x", false},
        {"k", false},     {"c", true},          {"[c d", false},        {"c d]", false},
        {"[c]0", false},  {"[c]999", false},    {"o9 c", false},        {"o0 <c", false},
        {"v16 c", false}, {"c99999999", false}, {"[[[[[c]]]]]", false}, {"[[[[c]64]64]64]64", false},
    };
    // Each case must both fail and explain why; the drums flag matters, since k fails as a melody
    // and c fails as drums.
    for (const auto& b : bad) {
        std::vector<Note> notes;
        int64_t ticks = 0;
        std::string error;
        EXPECT_FALSE(Music::Parse(b.text, b.drums, notes, ticks, error)) << b.text;
        EXPECT_FALSE(error.empty()) << b.text;
    }
    std::vector<Note> notes;
    int64_t ticks = 0;
    std::string error;
    // Each c alone parses, so only the amount of input is rejected here.
    EXPECT_FALSE(Music::Parse(std::string(70000, 'c'), false, notes, ticks, error));
}

TEST(MusicRender, SameBytesEveryRunAndDecodesToTheLoop) {
    const Music::Track track = ShortTrack();
    std::vector<int16_t> a, b;
    std::string error;
    ASSERT_TRUE(Music::Render(track, a, error)) << error;
    ASSERT_TRUE(Music::Render(track, b, error)) << error;
    // Rendering must be deterministic: two runs give identical samples.
    EXPECT_EQ(a, b);
    // 4 bars of 4 quarters at 150 bpm = 6.4 s exactly.
    ASSERT_EQ(a.size(), size_t(6.4 * Music::kSampleRate) * 2);

    std::vector<unsigned char> oggA, oggB;
    ASSERT_TRUE(Music::EncodeOgg(a, Music::kSampleRate, 0.4f, oggA, error)) << error;
    ASSERT_TRUE(Music::EncodeOgg(b, Music::kSampleRate, 0.4f, oggB, error)) << error;
    // The same samples must also encode to identical bytes.
    EXPECT_EQ(oggA, oggB);

    Decoded d;
    ASSERT_TRUE(Decode(oggA, d));
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, Music::kSampleRate);
    // The decoder must give back exactly the rendered frame count, with nothing padded or trimmed.
    EXPECT_EQ(d.frames, int64_t(a.size() / 2));

    double sum = 0, peak = 0;
    size_t clipped = 0;
    for (float s : d.samples) {
        sum += double(s) * s;
        peak = std::max(peak, double(std::fabs(s)));
        if (std::fabs(s) >= 0.999f) ++clipped;
    }
    const double rms = std::sqrt(sum / d.samples.size());
    EXPECT_GT(rms, 0.05) << "too quiet";
    EXPECT_LT(rms, 0.4);
    EXPECT_GT(peak, 0.2);
    // Fewer than one sample in ten thousand may sit at full scale.
    EXPECT_LT(clipped, d.samples.size() / 10000) << "clipping";
}

// Rendered as a loop: sounds ringing past the end continue at the start, so
// the last and first samples join like any two neighbours inside the loop.
TEST(MusicRender, LoopJoinsWithoutAClick) {
    // Checked on the short track and on the first real tune.
    for (const Music::Track& track : {ShortTrack(), Music::AllTracks().front()}) {
        std::vector<int16_t> s;
        std::string error;
        ASSERT_TRUE(Music::Render(track, s, error)) << error;
        int largestStep = 0;
        // The stride of 2 compares each sample with the previous one of the same channel, giving
        // the largest step anywhere inside the loop.
        for (size_t i = 2; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 2]));
        for (int c = 0; c < 2; ++c) {
            // Last frame against first, per channel: the wrap must be no sharper than half the
            // largest step inside.
            int join = std::abs(s[c] - s[s.size() - 2 + c]);
            EXPECT_LE(join, largestStep / 2) << track.file << " channel " << c;
        }
    }
}

TEST(MusicTracks, EveryTuneRendersWithinLengthAndNamesAreUnique) {
    const auto& tracks = Music::AllTracks();
    EXPECT_EQ(tracks.size(), 14u);
    std::set<std::string> names;
    for (const Music::Track& t : tracks) {
        EXPECT_TRUE(names.insert(t.file).second) << t.file;
        // Every voice fills the whole loop: a short one would fall silent.
        int64_t first = -1;
        for (const Music::Voice& v : t.voices) {
            std::vector<Note> notes;
            int64_t ticks = 0;
            std::string why;
            ASSERT_TRUE(Music::Parse(v.notes, v.instrument.wave == Music::Wave::Drums, notes, ticks, why)) << why;
            // The first voice's length is the reference every other voice must match.
            if (first < 0) first = ticks;
            EXPECT_EQ(ticks, first) << t.file;
        }
        std::vector<int16_t> s;
        std::string error;
        ASSERT_TRUE(Music::Render(t, s, error)) << error;
        const double seconds = double(s.size() / 2) / Music::kSampleRate;
        EXPECT_GE(seconds, 20.0) << t.file;
        EXPECT_LE(seconds, 40.0) << t.file;
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        // Peak must be loud yet below 32767, the 16-bit full scale.
        EXPECT_LT(peak, 32000) << t.file;
        EXPECT_GT(peak, 16000) << t.file;
    }
    // With 14 tracks and unique names, finding each of these 14 exactly once means the set is
    // exactly this list.
    for (const char* n : {"title.ogg", "menu.ogg", "draw.ogg", "green_acres.ogg", "dune_sea.ogg", "frost_bite.ogg",
                          "magma_core.ogg", "deep_woods.ogg", "coral_cove.ogg", "old_keep.ogg", "star_base.ogg",
                          "sugar_rush.ogg", "iron_works.ogg", "night_watch.ogg"})
        EXPECT_EQ(names.count(n), 1u) << n;
}

}  // namespace
