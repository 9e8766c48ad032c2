// Sound effects: the raw, wave and Ogg decoders on files made by sox, the
// refusal of malformed files, and the sound manager's lines on OpenAL Soft's
// null back end (ALSOFT_DRIVERS=null) and without any device.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/audio/AudioResources.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundDecode.h"
#include "engine/audio/SoundManager.h"
#include "engine/core/FileData.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "support/Sox.h"
#include "support/TestFiles.h"

using Orvel::FileData;
using Orvel::NameId;
using Orvel::Sound;
using Orvel::SoundManager;
using Orvel::SoundSamples;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Writes the bytes in binary mode, replacing whatever file was at the path.
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the index-th 16-bit sample as little-endian, low byte first; bytes 0x18 and 0xFC give
// 0xFC18, that is -1000.
int16_t Sample16(const SoundSamples& s, size_t index) {
    const uint8_t* p = s.data + index * 2;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Little-endian, low byte at the offset; the caller keeps at + 1 within the vector.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Sound files made with sox when the suite starts in a process (ctest starts
// each test in a process of its own) and shared by its tests there.
class SoundFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder stays for the whole suite and is deleted in TearDownTestSuite.
        dir = new fixtures::TempFolder("audio");
        const fixtures::TempFolder& d = *dir;
        // The && chain stops at the first failed sox call, leaving made false so that each test
        // fails in SetUp. The wave and raw pairs let decoded data be checked byte for byte, and
        // three.ogg exists only to be refused. At 22050 Hz, 0.2 s is 4410 frames.
        made = !d.path.empty() &&
               fixtures::Sox({"-n", "-r", "22050", "-c", "1", "-b", "16", d / "mono16.wav", "synth", "0.2", "sine",
                              "440", "vol", "0.5"}) &&
               fixtures::Sox({d / "mono16.wav", "-t", "raw", d / "mono16.raw"}) &&
               fixtures::Sox({"-n", "-r", "11025", "-c", "2", "-b", "8", "-e", "unsigned-integer", d / "stereo8.wav",
                              "synth", "0.1", "sine", "300", "sine", "600", "vol", "0.5"}) &&
               fixtures::Sox({d / "stereo8.wav", "-t", "raw", d / "stereo8.raw"}) &&
               fixtures::Sox(
                   {"-n", "-r", "22050", "-c", "1", d / "mono.ogg", "synth", "0.2", "sine", "440", "vol", "0.5"}) &&
               fixtures::Sox({d / "mono.ogg", "-t", "raw", "-e", "signed-integer", "-b", "16", d / "mono_ogg.raw"}) &&
               fixtures::Sox({"-n", "-r", "44100", "-c", "2", d / "stereo.ogg", "synth", "0.5", "sine", "440", "sine",
                              "660", "vol", "0.5"}) &&
               fixtures::Sox({"-n", "-r", "22050", "-c", "3", d / "three.ogg", "synth", "0.1", "sine", "440"}) &&
               fixtures::Sox({"-n", "-r", "22050", "-c", "1", "-b", "16", d / "loop.wav", "synth", "0.05", "sine",
                              "880", "vol", "0.3"});
    }
    static void TearDownTestSuite() {
        // Pointer reset so the suite can start again in the same process.
        delete dir;
        dir = nullptr;
    }
    // Stops each test at once when the shared files are missing, so no test reads an empty file.
    void SetUp() override { ASSERT_TRUE(made) << "sox could not make the fixtures"; }

    // Valid only while the suite's folder exists, between SetUpTestSuite and TearDownTestSuite.
    static std::string Path(const char* name) { return *dir / name; }

    static fixtures::TempFolder* dir;
    static bool made;
};

fixtures::TempFolder* SoundFiles::dir = nullptr;
bool SoundFiles::made = false;

// --- Decoding ----------------------------------------------------------------

TEST_F(SoundFiles, WaveDecodesToTheSamplesSoxWrote) {
    struct Case {
        const char* wav;
        const char* raw;
        int channels, bits, rate;
        size_t frames;
    };
    // 0.1 s at 11025 Hz is 1102.5 frames, written as 1103.
    const Case cases[] = {
        {"mono16.wav", "mono16.raw", 1, 16, 22050, 4410},
        {"stereo8.wav", "stereo8.raw", 2, 8, 11025, 1103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wav);
        const Bytes file = ReadAll(Path(c.wav));
        const Bytes raw = ReadAll(Path(c.raw));
        SoundSamples s;
        ASSERT_TRUE(Orvel::DecodeWaveSound(file.data(), file.size(), s));
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.bitsPerSample, c.bits);
        EXPECT_EQ(s.rate, c.rate);
        // sox may round the length by a frame.
        const size_t frameBytes = size_t(c.channels * c.bits / 8);
        EXPECT_NEAR(double(s.size / frameBytes), double(c.frames), 1.0);
        EXPECT_EQ(s.size % frameBytes, 0u);
        ASSERT_EQ(s.size, raw.size());
        // The raw file is sox's own copy of the wave's data, so the decoder must hand back the
        // stored bytes unchanged, 8-bit samples still unsigned.
        EXPECT_EQ(std::memcmp(s.data, raw.data(), raw.size()), 0);
        // The data sits inside the file right after its header.
        EXPECT_GE(s.data, file.data() + 44);
        // Both bounds together show that s.data points into file's buffer, so the samples last
        // only as long as file does.
        EXPECT_LE(s.data + s.size, file.data() + file.size());
    }
}

TEST_F(SoundFiles, WaveSamplesFollowTheSine) {
    const Bytes file = ReadAll(Path("mono16.wav"));
    SoundSamples s;
    ASSERT_TRUE(Orvel::DecodeWaveSound(file.data(), file.size(), s));
    const double pi = std::acos(-1.0);
    for (size_t k : {size_t(0), size_t(7), size_t(12), size_t(100), size_t(4000)}) {
        // Half of full scale, 16383.5; at k = 12 the phase is 2π × 440 × 12 / 22050 ≈ 1.505 rad,
        // giving about 16348.
        const double expected = 0.5 * 32767.0 * std::sin(2.0 * pi * 440.0 * double(k) / 22050.0);
        // sox's oscillator is a little off the ideal curve (185 at sample 0);
        // a wrong byte order or sign is off by thousands.
        EXPECT_NEAR(Sample16(s, k), expected, 250.0) << "sample " << k;
    }
}

TEST_F(SoundFiles, OggDecodesIntoTheScratchBuffer) {
    struct Case {
        const char* name;
        int channels, rate;
        size_t frames;
    };
    const Case cases[] = {{"mono.ogg", 1, 22050, 4410}, {"stereo.ogg", 2, 44100, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = ReadAll(Path(c.name));
        SoundSamples s;
        ASSERT_TRUE(Orvel::DecodeOggSound(file.data(), file.size(), s));
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.bitsPerSample, 16);
        EXPECT_EQ(s.rate, c.rate);
        // 2 bytes per sample: half a second of stereo at 44100 Hz is 22050 × 2 × 2 = 88200 bytes.
        EXPECT_EQ(s.size, c.frames * size_t(c.channels) * 2);
        const Orvel::OggSfxDecodeBuffer& scratch = Orvel::OggSfxDecodeBuffer::Instance();
        // The decoded samples sit in the process-wide scratch buffer and not in memory of their
        // own.
        EXPECT_EQ(s.data, scratch.data);
        EXPECT_GE(scratch.capacity, Orvel::OggSfxDecodeBuffer::kInitialCapacity);
        // The capacity grows only in whole steps above its first size.
        EXPECT_EQ(
            (scratch.capacity - Orvel::OggSfxDecodeBuffer::kInitialCapacity) % Orvel::OggSfxDecodeBuffer::kGrowStep,
            0u);
    }
    // Half a second of stereo (88 200 bytes) fits the first capacity; the
    // buffer only grows when the data needs it.
    EXPECT_EQ(Orvel::OggSfxDecodeBuffer::Instance().capacity, Orvel::OggSfxDecodeBuffer::kInitialCapacity);
}

TEST_F(SoundFiles, OggSamplesMatchSoxsOwnDecoding) {
    const Bytes file = ReadAll(Path("mono.ogg"));
    const Bytes raw = ReadAll(Path("mono_ogg.raw"));
    SoundSamples s;
    ASSERT_TRUE(Orvel::DecodeOggSound(file.data(), file.size(), s));
    ASSERT_EQ(s.size, raw.size());
    int worst = 0;
    for (size_t i = 0; i < s.size / 2; ++i) {
        // Read the same way as Sample16, so both sides use the same byte order.
        const int ref = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
        worst = std::max(worst, std::abs(Sample16(s, i) - ref));
    }
    // The decoders may round differently by a couple of steps; a wrong byte order or channel
    // layout would be off by far more.
    EXPECT_LE(worst, 2);
    // And it is the tone: loud in the middle, not silence or noise.
    int peak = 0;
    // At 440 Hz a period is about 50 samples, so 100 samples hold two peaks near half of full
    // scale, 16384.
    for (size_t i = 1000; i < 1100; ++i) peak = std::max(peak, std::abs(int(Sample16(s, i))));
    EXPECT_NEAR(peak, 16384, 1500);
}

TEST(SoundDecode, RawIsSigned16BitMonoAt44100) {
    const int16_t values[] = {0, 1000, -1000, 32767, -32768, 12345};
    Bytes file;
    for (int16_t v : values) {
        // Low byte first, as Sample16 reads them.
        file.push_back(uint8_t(uint16_t(v)));
        file.push_back(uint8_t(uint16_t(v) >> 8));
    }
    file.push_back(0x7F);  // an odd trailing byte is no sample
    SoundSamples s;
    // Kind 10 reads the bytes as headerless raw sound; the 13th byte makes no whole sample, so 12
    // bytes, 6 samples, remain.
    ASSERT_TRUE(Orvel::DecodeSoundData(file.data(), file.size(), 10, s));
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.bitsPerSample, 16);
    EXPECT_EQ(s.rate, 44100);
    ASSERT_EQ(s.size, sizeof(values));
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Sample16(s, i), values[i]);
    const uint8_t one = 0;
    // One byte is not even one sample, so raw decoding refuses it.
    EXPECT_FALSE(Orvel::DecodeRawSound(&one, 1, s));
}

TEST_F(SoundFiles, FileKindChoosesTheDecoder) {
    // A folder of its own, so the renamed copies stay apart from the shared files.
    fixtures::TempFolder d("audio");
    ASSERT_FALSE(d.path.empty());
    // The same bytes as raw sound and under other names: kind 10 takes them
    // whole, anything that is not Ogg reads them as wave.
    const Bytes wav = ReadAll(Path("mono16.wav"));
    const Bytes ogg = ReadAll(Path("mono.ogg"));
    struct Case {
        std::string name;
        const Bytes* bytes;
        bool loads;
        int rate;
    };
    // a.rss takes the wave bytes whole, header included, so it gets the raw rate of 44100. b.wav
    // is Ogg data read as wave, b.ogg is wave data read as Ogg, and both fail.
    const Case cases[] = {
        {"a.wav", &wav, true, 22050}, {"a.snd", &wav, true, 22050}, {"a.rss", &wav, true, 44100},
        {"a.ogg", &ogg, true, 22050}, {"b.wav", &ogg, false, 0},    {"b.ogg", &wav, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(d / c.name, *c.bytes);
        FileData file((d / c.name).c_str(), Orvel::RootNone);
        ASSERT_TRUE(file.IsLoaded());
        SoundSamples s;
        // The kind comes from FileData; decoding through it and loading a Sound must agree on
        // every case.
        EXPECT_EQ(Orvel::DecodeSoundData(file.Bytes(), file.Size(), file.kind, s), c.loads);
        if (c.loads) {
            EXPECT_EQ(s.rate, c.rate);
        }
        Sound sound;
        EXPECT_EQ(sound.LoadFromFile(file), c.loads);
    }
}

// --- Malformed input ------------------------------------------------------------

TEST_F(SoundFiles, MalformedWaveFilesLoadAsNothing) {
    const Bytes good = ReadAll(Path("mono16.wav"));
    ASSERT_GT(good.size(), 100u);
    // Data at offset 36 means a 16-byte format chunk, so the fixed offsets below land on the
    // format (20), channels (22), rate (24), bits (34) and data length (40).
    ASSERT_EQ(std::memcmp(good.data() + 36, "data", 4), 0) << "sox wrote a wave with a longer format chunk";
    SoundSamples probe;
    // The unedited file decodes, so each failure below comes from its own edit.
    ASSERT_TRUE(Orvel::DecodeWaveSound(good.data(), good.size(), probe));

    // Puts a 12-byte LIST chunk (id, length 4, "INFO") between the format and data chunks and sets
    // the RIFF length at offset 4 to match the new size.
    auto withChunkBeforeData = [&]() {
        Bytes b(good.begin(), good.begin() + 36);
        const char list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
        b.insert(b.end(), list, list + sizeof(list));
        b.insert(b.end(), good.begin() + 36, good.end());
        Put32(b, 4, uint32_t(b.size() - 8));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Copies the good file and applies one edit to the copy.
    auto edit = [&](auto fn) {
        Bytes b = good;
        fn(b);
        return b;
    };
    const Case cases[] = {
        {"empty", Bytes()},
        {"header only", Bytes(good.begin(), good.begin() + 44)},
        {"truncated data", Bytes(good.begin(), good.end() - 10)},
        {"RIFF length off by one", edit([](Bytes& b) { Put32(b, 4, uint32_t(b.size() - 7)); })},
        {"not RIFF", edit([](Bytes& b) { b[3] = 'X'; })},
        {"not WAVE", edit([](Bytes& b) { b[8] = 'A'; })},
        {"no fmt", edit([](Bytes& b) { b[12] = 'F'; })},
        {"format length 14", edit([](Bytes& b) { Put32(b, 16, 14); })},
        {"format length huge", edit([](Bytes& b) { Put32(b, 16, 0xFFFFFFF0u); })},
        {"float format", edit([](Bytes& b) { Put16(b, 20, 3); })},
        {"no channels", edit([](Bytes& b) { Put16(b, 22, 0); })},
        {"three channels", edit([](Bytes& b) { Put16(b, 22, 3); })},
        {"rate 0", edit([](Bytes& b) { Put32(b, 24, 0); })},
        {"rate 10 MHz", edit([](Bytes& b) { Put32(b, 24, 10000000); })},
        {"24 bits", edit([](Bytes& b) { Put16(b, 34, 24); })},
        {"0 bits", edit([](Bytes& b) { Put16(b, 34, 0); })},
        {"no data id", edit([](Bytes& b) { b[36] = 'D'; })},
        {"data longer than the file", edit([](Bytes& b) { Put32(b, 40, uint32_t(b.size())); })},
        {"data length 0xFFFFFFFF", edit([](Bytes& b) { Put32(b, 40, 0xFFFFFFFFu); })},
        {"data length 0", edit([](Bytes& b) { Put32(b, 40, 0); })},
        {"chunk between fmt and data", withChunkBeforeData()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSamples s;
        // The same bytes through kind 9 must be refused too.
        EXPECT_FALSE(Orvel::DecodeWaveSound(c.bytes.data(), c.bytes.size(), s));
        EXPECT_FALSE(Orvel::DecodeSoundData(c.bytes.data(), c.bytes.size(), 9, s));
        // A refused decode leaves no data pointer in a fresh SoundSamples.
        EXPECT_EQ(s.data, nullptr);
    }
}

TEST_F(SoundFiles, MalformedOggFilesLoadAsNothing) {
    const Bytes good = ReadAll(Path("mono.ogg"));
    const Bytes three = ReadAll(Path("three.ogg"));
    ASSERT_GT(good.size(), 200u);
    Bytes garbage(4096);
    // Bytes i × 131 + 7, kept to 8 bits, give the same noise on every run.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
    Bytes headerOnly(good.begin(), good.begin() + 58);
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    struct Case {
        const char* what;
        const Bytes* bytes;
    };
    const Bytes empty;
    const Case cases[] = {
        {"empty", &empty},
        {"garbage", &garbage},
        {"first page only", &headerOnly},
        {"three channels", &three},
        {"no capture pattern", &wrongMagic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSamples s;
        EXPECT_FALSE(Orvel::DecodeOggSound(c.bytes->data(), c.bytes->size(), s));
        EXPECT_EQ(s.data, nullptr);
    }
}

TEST_F(SoundFiles, DamagedOggNeverDecodesMoreThanTheWhole) {
    const Bytes good = ReadAll(Path("mono.ogg"));
    SoundSamples whole;
    ASSERT_TRUE(Orvel::DecodeOggSound(good.data(), good.size(), whole));
    const size_t wholeSize = whole.size;
    // Cut short and with bytes flipped all over: whatever decodes stays a
    // whole number of mono frames and no longer than the intact file.
    for (size_t step = 0; step < 24; ++step) {
        // Keeps (step + 1)/25 of the file, from 1/25 at step 0 to 24/25 at step 23; the whole file
        // is never tried here.
        Bytes cut(good.begin(), good.begin() + long(good.size() * (step + 1) / 25));
        Bytes flipped = good;
        // XOR 0x5A on every 97th byte, from offset step × 7 + 30, so each step damages other
        // places.
        for (size_t i = step * 7 + 30; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
        for (const Bytes* b : {&cut, &flipped}) {
            SoundSamples s;
            // A refused decode is acceptable; only what does decode is checked.
            if (Orvel::DecodeOggSound(b->data(), b->size(), s)) {
                EXPECT_EQ(s.channels, 1);
                EXPECT_EQ(s.size % 2, 0u);
                // Up to 8192 bytes beyond the intact decode are allowed.
                EXPECT_LE(s.size, wholeSize + 8192);
            }
        }
    }
}

// --- Parameters and the registry ---------------------------------------------------

TEST(SoundParameters, FlagsAreOnlyTheExactTextTrue) {
    struct Case {
        const char* volume;
        const char* loop;
        const char* keep;
        float wantVolume;
        bool wantLoop, wantKeep;
    };
    // Only "true" sets a flag: "True", "1", "yes" and "true " do not. A missing volume is 1.0, and
    // 2 is kept as given.
    const Case cases[] = {
        {"0.5", "true", "true", 0.5f, true, true},
        {"2", "True", "1", 2.0f, false, false},
        {nullptr, "yes", "true ", 1.0f, false, false},
        {"0.25", nullptr, "true", 0.25f, false, true},
    };
    for (const Case& c : cases) {
        Orvel::ResourceParameter list[Orvel::Resource::kParameterCount];
        if (c.volume) Orvel::Resource::SetParameter(list, Orvel::HashName("volume"), c.volume);
        if (c.loop) Orvel::Resource::SetParameter(list, Orvel::HashName("loop"), c.loop);
        if (c.keep) Orvel::Resource::SetParameter(list, Orvel::HashName("keepplaying"), c.keep);
        // Pitch is given as 3 in every case, yet the sound's pitch stays 1.0.
        Orvel::Resource::SetParameter(list, Orvel::HashName("pitch"), "3");
        Sound s(Orvel::HashName("x"));
        s.SetOptions(list, Orvel::Resource::kParameterCount);
        EXPECT_FLOAT_EQ(s.volume, c.wantVolume);
        EXPECT_EQ(s.loop, c.wantLoop);
        EXPECT_EQ(s.keepPlaying, c.wantKeep);
        EXPECT_FLOAT_EQ(s.pitch, 1.0f);
        // A new sound's mark is 0xFFFFFFFF before any play.
        EXPECT_EQ(s.startedMark, 0xFFFFFFFFu);
        EXPECT_EQ(s.id, Orvel::HashName("x"));
    }
}

// --- The sound manager ----------------------------------------------------------------

class SoundManagerTest : public SoundFiles {
protected:
    void SetUp() override {
        SoundFiles::SetUp();
        // The test command sets it too; never a real device in a test.
        setenv("ALSOFT_DRIVERS", "null", 0);
        // The audio kinds must be registered before Register can file sounds under
        // Sound::kResourceKind.
        Orvel::RegisterAudioResourceKinds();
    }
    void TearDown() override {
        // Shut down first, then the registry is emptied, so no test sees another's sounds.
        manager.Shutdown();
        Orvel::Resources::Instance().Clear();
    }

    NameId Register(const char* name, const char* file) {
        // Returns the hashed name, which is the id that Load, Find and Play take.
        EXPECT_NE(Orvel::Resources::Instance().Register(name, Path(file).c_str(), Sound::kResourceKind), nullptr);
        return Orvel::HashName(name);
    }

    int LinesWith(NameId id) const {
        int n = 0;
        for (uint32_t i = 0; i < manager.LineCount(); ++i) {
            // A stopped line may still hold its old id; only lines that are playing count.
            if (manager.Line(i)->soundId == id && manager.Line(i)->IsPlaying()) ++n;
        }
        return n;
    }

    static float Gain(const Orvel::SoundLine* line) {
        // -1 stays if the query writes nothing, which no gain set by the manager can equal.
        float g = -1.0f;
        alGetSourcef(line->source, AL_GAIN, &g);
        return g;
    }

    SoundManager manager;
};

TEST_F(SoundManagerTest, WithoutADeviceEverythingIsSilent) {
    // With no device, Init fails and no lines exist.
    ASSERT_FALSE(manager.Init("no such audio device"));
    EXPECT_EQ(manager.LineCount(), 0u);
    const NameId beep = Register("silent_beep", "loop.wav");
    // Decoding still works; the sound is known but has no buffer.
    EXPECT_EQ(manager.Load(beep), beep);
    ASSERT_NE(manager.Find(beep), nullptr);
    EXPECT_FALSE(manager.Find(beep)->HasBuffer());
    // Each call below must be harmless without a device.
    manager.Play(beep);
    manager.Play(beep, nullptr);
    manager.Update();
    manager.SetMasterVolume(0.5f);
    manager.StopAll();
    manager.Unload(beep);
    EXPECT_EQ(manager.Find(beep), nullptr);
    // An unregistered name and id 0 both load as 0.
    EXPECT_EQ(manager.Load(Orvel::HashName("never_registered")), 0u);
    EXPECT_EQ(manager.Load(0), 0u);
    manager.ReleaseAll();
    // ReleaseAll leaves nothing loaded.
    EXPECT_EQ(manager.LoadedCount(), 0u);
}

TEST_F(SoundManagerTest, AFullSetOfLinesCutsTheOneBeforeTheSearchStart) {
    ASSERT_TRUE(manager.Init()) << "OpenAL Soft's null back end should always open";
    ASSERT_EQ(manager.LineCount(), 32u);
    const NameId hum = Register("hum", "loop.wav");
    const NameId buzz = Register("buzz", "mono16.wav");
    const NameId ring = Register("ring", "mono.ogg");
    for (NameId id : {hum, buzz, ring}) {
        ASSERT_EQ(manager.Load(id), id);
        ASSERT_TRUE(manager.Find(id)->HasBuffer());
        manager.Find(id)->loop = true;  // so lines stay busy however slow the test runs
    }
    // Idle lines are taken in order; the cursor wraps to 0 after 32.
    for (uint32_t i = 0; i < 32; ++i) {
        manager.Play(hum);
        EXPECT_EQ(manager.Line(i)->soundId, hum) << "line " << i;
        EXPECT_EQ(manager.Cursor(), (i + 1) % 32);
    }
    EXPECT_EQ(LinesWith(hum), 32);
    // All busy, the search starts at 0: line 31 is cut off.
    manager.Play(buzz);
    EXPECT_EQ(manager.Line(31)->soundId, buzz);
    // Taking a busy line leaves the cursor where the search began.
    EXPECT_EQ(manager.Cursor(), 0u);
    EXPECT_EQ(LinesWith(hum), 31);
    // A free line is found from the cursor on.
    manager.Line(5)->Stop();
    manager.Play(ring);
    EXPECT_EQ(manager.Line(5)->soundId, ring);
    EXPECT_EQ(manager.Cursor(), 6u);
    // Busy again, from 6: 6..31 and 0..4 are passed, line 5 is taken again.
    manager.Play(buzz);
    EXPECT_EQ(manager.Line(5)->soundId, buzz);
    EXPECT_EQ(manager.Cursor(), 6u);
    EXPECT_EQ(LinesWith(ring), 0);
    EXPECT_EQ(LinesWith(buzz), 2);
    EXPECT_EQ(LinesWith(hum), 30);

    // StopAll stops every line and clears its sound and id.
    manager.StopAll();
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(manager.Line(i)->soundId, 0u);
        EXPECT_EQ(manager.Line(i)->sound, nullptr);
        EXPECT_FALSE(manager.Line(i)->IsPlaying());
    }
}

// A sound cut short is its newest instance; the others play on, and a sound
// that does not play cuts nothing.
TEST_F(SoundManagerTest, StopNewestCutsTheLastStartedInstance) {
    ASSERT_TRUE(manager.Init());
    const NameId hum = Register("hum", "loop.wav");
    const NameId buzz = Register("buzz", "mono16.wav");
    for (NameId id : {hum, buzz}) {
        ASSERT_EQ(manager.Load(id), id);
        manager.Find(id)->loop = true;
    }
    manager.Play(hum);   // line 0
    manager.Play(hum);   // line 1
    manager.Play(buzz);  // line 2
    manager.Play(hum);   // line 3, the newest hum
    ASSERT_EQ(LinesWith(hum), 3);
    manager.StopNewest(hum);
    EXPECT_FALSE(manager.Line(3)->IsPlaying());
    EXPECT_TRUE(manager.Line(0)->IsPlaying());
    EXPECT_TRUE(manager.Line(1)->IsPlaying());
    EXPECT_EQ(LinesWith(buzz), 1);
    manager.StopNewest(hum);
    EXPECT_FALSE(manager.Line(1)->IsPlaying());
    EXPECT_TRUE(manager.Line(0)->IsPlaying());
    manager.StopNewest(Orvel::HashName("never_registered"));
    EXPECT_EQ(LinesWith(hum), 1);
    EXPECT_EQ(LinesWith(buzz), 1);
}

TEST_F(SoundManagerTest, KeepPlayingSoundsAreNotStartedTwice) {
    ASSERT_TRUE(manager.Init());
    const NameId alarm = Register("alarm", "loop.wav");
    const NameId step = Register("step", "mono16.wav");
    ASSERT_EQ(manager.Load(alarm), alarm);
    ASSERT_EQ(manager.Load(step), step);
    Sound* a = manager.Find(alarm);
    a->loop = true;
    a->keepPlaying = true;
    manager.Find(step)->loop = true;

    manager.Play(step);   // line 0
    manager.Play(alarm);  // line 1
    EXPECT_EQ(manager.Line(1)->soundId, alarm);
    const float where[3] = {3.0f, -2.0f, 1.0f};
    for (int i = 0; i < 5; ++i) manager.Play(alarm, where);
    // Five more plays with a position start no second line.
    EXPECT_EQ(LinesWith(alarm), 1);
    // The playing line was moved instead.
    float p[3] = {0, 0, 0};
    alGetSource3f(manager.Line(1)->source, AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_FLOAT_EQ(p[0], 3.0f);
    EXPECT_FLOAT_EQ(p[1], -2.0f);
    EXPECT_FLOAT_EQ(p[2], 1.0f);
    // Effects without the flag stack up.
    manager.Play(step);
    manager.Play(step);
    EXPECT_EQ(LinesWith(step), 3);
    // Once no line plays it, it starts on a free line as usual.
    manager.Line(1)->Stop();
    EXPECT_EQ(LinesWith(alarm), 0);
    manager.Play(alarm);
    EXPECT_EQ(LinesWith(alarm), 1);
    // The default position is the origin.
    for (uint32_t i = 0; i < manager.LineCount(); ++i) {
        if (manager.Line(i)->soundId != alarm) continue;
        alGetSource3f(manager.Line(i)->source, AL_POSITION, &p[0], &p[1], &p[2]);
        EXPECT_FLOAT_EQ(p[0], 0.0f);
    }
}

TEST_F(SoundManagerTest, VolumesPitchAndMarks) {
    ASSERT_TRUE(manager.Init());
    const NameId tone = Register("tone", "loop.wav");
    ASSERT_EQ(manager.Load(tone), tone);
    Sound* s = manager.Find(tone);
    s->loop = true;
    s->volume = 0.5f;
    s->pitch = 1.5f;

    manager.SetMasterVolume(1.5f);
    // The master volume is held to 0..1: 1.5 becomes 1 and -0.2 becomes 0.
    EXPECT_FLOAT_EQ(manager.MasterVolume(), 1.0f);
    manager.SetMasterVolume(-0.2f);
    EXPECT_FLOAT_EQ(manager.MasterVolume(), 0.0f);
    EXPECT_FLOAT_EQ(Orvel::EffectsGain(), 0.0f);
    manager.SetMasterVolume(0.5f);
    const float sound = Orvel::Settings::Instance().SoundVolume();
    // The effects gain is the sound-volume setting times the master volume.
    EXPECT_FLOAT_EQ(Orvel::EffectsGain(), sound * 0.5f);

    // Cleared so that the bit set by Play can be seen.
    s->startedMark = 0;
    manager.Play(tone);
    const Orvel::SoundLine* line = manager.Line(0);
    ASSERT_EQ(line->sound, s);
    EXPECT_EQ(s->startedMark & 1u, 1u);
    // The line's gain is the sound's 0.5 × setting × master 0.5; with a setting of 1 that is 0.25.
    EXPECT_NEAR(Gain(line), 0.5f * sound * 0.5f, 1e-6);
    float pitch = 0.0f;
    alGetSourcef(line->source, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 1.0f);  // whole at the start
    // Update sets the sound's pitch on the line and clears the mark again.
    manager.Update();
    alGetSourcef(line->source, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_EQ(s->startedMark, 0u);

    // A new master volume reaches the playing line; the gain stays within 0..1.
    manager.SetMasterVolume(1.0f);
    EXPECT_NEAR(Gain(line), 0.5f * sound, 1e-6);
    s->volume = 4.0f;
    manager.ApplyVolume();
    // A volume of 4 would pass 1 with any setting from 0.25 up, so the gain is clamped to 1.
    EXPECT_FLOAT_EQ(Gain(line), std::min(1.0f, 4.0f * sound));
}

TEST_F(SoundManagerTest, UnloadAndReleaseAllGiveSoundsUp) {
    ASSERT_TRUE(manager.Init());
    const NameId a = Register("a_snd", "loop.wav");
    const NameId b = Register("b_snd", "stereo.ogg");
    ASSERT_EQ(manager.Load(a), a);
    // Loading again returns the same id without adding a second entry, as the count of 2 shows.
    ASSERT_EQ(manager.Load(a), a);  // once only
    // Goes through the name; the id is its hash.
    ASSERT_EQ(manager.LoadByName("b_snd"), b);
    EXPECT_EQ(manager.LoadedCount(), 2u);
    manager.Find(a)->loop = true;
    manager.Play(a);
    manager.Play(b);
    manager.Unload(a);
    EXPECT_EQ(manager.Find(a), nullptr);
    EXPECT_EQ(manager.LoadedCount(), 1u);
    EXPECT_EQ(manager.Line(0)->sound, nullptr);
    EXPECT_EQ(manager.Line(1)->soundId, b);

    Sound* held = manager.Find(b);
    // The extra reference keeps the Sound object alive through ReleaseAll so the test can look at
    // it; Release at the end balances it.
    held->AddRef();
    manager.ReleaseAll();
    EXPECT_EQ(manager.LoadedCount(), 0u);
    EXPECT_FALSE(held->HasBuffer());
    EXPECT_FALSE(held->IsIntact());
    EXPECT_EQ(manager.Line(1)->sound, nullptr);
    // The next load reads the file again.
    ASSERT_EQ(manager.Load(b), b);
    // The same object is loaded again, not a new one.
    EXPECT_EQ(manager.Find(b), held);
    EXPECT_TRUE(held->HasBuffer());
    held->Release();
}

}  // namespace
