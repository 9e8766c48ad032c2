// What the program plays, heard: OpenAL Soft's wave-file back end records the
// mix while the real sound and music managers play effects made by sox and
// songs made by the synthesiser; the recording is then measured (lengths,
// loudness, the master volumes, the loop join). A whole match of computer
// players with its sound slots played through the audio makes the same
// random draws as one without sound.
#include <gtest/gtest.h>

#include <AL/alc.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/GameManager.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/MusicManager.h"
#include "engine/audio/OpenALAudio.h"
#include "engine/core/Closure.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchRunner.h"
#include "game/match/Players.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "music/WaveRecording.h"
#include "support/ChildProcess.h"
#include "support/Sox.h"
#include "support/TestAssets.h"
#include "support/TestFiles.h"
#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

namespace {

using namespace wavetest;
using Orvel::NameId;
using Orvel::OpenALAudio;

// Runs the frame side of the audio in real time (the back end mixes at the
// pace of a sound card): an update every 10 ms.
void RunFor(OpenALAudio& audio, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        audio.Update(float(std::chrono::duration<double>(now - last).count()));
        last = now;
        if (std::chrono::duration<double>(now - start).count() >= seconds) break;
    }
}

// A short loop of the synthesiser: 2 bars at 150 beats per minute, 3.2 s.
Music::Track LoopTrack() {
    Music::Track t;
    t.file = "loop.ogg";
    t.bpm = 150;
    Music::Instrument lead;
    lead.duty = 2;
    lead.pan = 90;
    Music::Instrument bass;
    bass.wave = Music::Wave::Triangle;
    Music::Instrument kit;
    kit.wave = Music::Wave::Drums;
    kit.level = 180;
    t.voices.push_back({lead, "o5 l8 e g >c< g e4 c4  d f a f d2"});
    t.voices.push_back({bass, "o2 l4 c g c g f c g g"});
    t.voices.push_back({kit, "[l8 k h s h k k s h]2"});
    return t;
}

class AudioRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new fixtures::TempFolder("audio-rec");
        dir = &folder->path;
        const std::string& d = *dir;
        Orvel::RegisterAudioResourceKinds();
        soxMade = !d.empty() && fixtures::Sox({"-n", "-r", "44100", "-c", "1", "-b", "16", d + "/tone.wav", "synth",
                                               "0.5", "sine", "440", "vol", "0.5"});
        std::vector<int16_t> samples;
        std::vector<unsigned char> ogg;
        std::string error;
        songMade = Music::Render(LoopTrack(), samples, error) &&
                   Music::EncodeOgg(samples, Music::kSampleRate, 0.5f, ogg, error);
        if (songMade) {
            std::ofstream f(d + "/loop.ogg", std::ios::binary);
            f.write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
            songMade = bool(f);
        }
        Orvel::Resources& r = Orvel::Resources::Instance();
        registered = r.Register("rec_tone", (d + "/tone.wav").c_str(), Orvel::ResourceSound) &&
                     r.Register("rec_loop", (d + "/loop.ogg").c_str(), Orvel::ResourceMusic);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(soxMade) << "sox could not make the effect";
        ASSERT_TRUE(songMade) << "the synthesiser could not make the song";
        ASSERT_TRUE(registered);
        Orvel::Settings::Instance().SetFloat("sound", 1.0f);
        Orvel::Settings::Instance().SetFloat("music", 1.0f);
    }
    void TearDown() override {
        Orvel::Settings::Instance().SetFloat("sound", 1.0f);
        Orvel::Settings::Instance().SetFloat("music", 1.0f);
    }

    // Opens the wave device; the test then plays and Finish closes it and reads the file.
    static bool Open(OpenALAudio& audio) { return audio.Init(); }
    static bool Finish(OpenALAudio& audio, Recording& rec) {
        audio.Shutdown();
        return ReadRecording(g_backEnd.wav, rec) && rec.rate == 44100;
    }

    static fixtures::TempFolder* folder;
    static const std::string* dir;
    static bool soxMade, songMade, registered;
};

fixtures::TempFolder* AudioRecording::folder = nullptr;
const std::string* AudioRecording::dir = nullptr;
bool AudioRecording::soxMade = false;
bool AudioRecording::songMade = false;
bool AudioRecording::registered = false;

const NameId kTone = Orvel::HashName("rec_tone");
const NameId kLoop = Orvel::HashName("rec_loop");

// A 0.5 s sine at half scale, played three times: at full volume, with the
// "sound" setting at 0.5, and with the sound manager's master volume at 0.5.
TEST_F(AudioRecording, AnEffectIsHeardWithItsLengthAndTheVolumesScaleIt) {
    OpenALAudio audio;
    ASSERT_TRUE(Open(audio)) << "the wave back end did not open";
    Orvel::Settings& settings = Orvel::Settings::Instance();
    audio.PlaySound(kTone);
    RunFor(audio, 0.8);
    settings.SetFloat("sound", 0.5f);
    audio.ApplyVolumes();
    audio.PlaySound(kTone);
    RunFor(audio, 0.8);
    settings.SetFloat("sound", 1.0f);
    audio.Sounds().SetMasterVolume(0.5f);
    audio.PlaySound(kTone);
    RunFor(audio, 0.8);
    Recording rec;
    ASSERT_TRUE(Finish(audio, rec));

    const std::vector<Burst> bursts = Bursts(rec.left, 0.02f, rec.rate);
    ASSERT_EQ(bursts.size(), 3u) << "three plays, three bursts of sound";
    double rms[3];
    for (int i = 0; i < 3; ++i) {
        const Burst& b = bursts[size_t(i)];
        const double seconds = double(b.end - b.begin) / rec.rate;
        EXPECT_NEAR(seconds, 0.5, 0.01) << "burst " << i;
        // The middle of the burst, away from the edges.
        const size_t q = (b.end - b.begin) / 4;
        rms[i] = Rms(rec.left, b.begin + q, b.end - q);
        // Mono at the listener: the same in both ears.
        EXPECT_NEAR(Rms(rec.right, b.begin + q, b.end - q), rms[i], 0.01 * rms[i]);
    }
    // A sine at half scale has an RMS of 0.354. OpenAL Soft spreads a mono
    // source at the listener over both speakers, each at a little under
    // 1/sqrt(2) (0.596 with version 1.19's stereo panning).
    const double spread = rms[0] / 0.35355;
    EXPECT_GT(spread, 0.55) << "full volume";
    EXPECT_LT(spread, 0.72) << "full volume";
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.02) << "the \"sound\" setting at 0.5";
    EXPECT_NEAR(rms[2] / rms[0], 0.5, 0.02) << "the master volume at 0.5";
}

// The song is streamed from its file through the ring of buffers and wraps
// at its end: the recording is the decoded song, repeated without a gap.
TEST_F(AudioRecording, AStreamedSongLoopsWithoutAGapAtItsVolume) {
    std::vector<float> l, r;
    ASSERT_TRUE(DecodeOgg(*dir + "/loop.ogg", l, r));
    ASSERT_NEAR(double(l.size()) / 44100.0, 3.2, 0.01);

    struct Case {
        const char* what;
        float musicSetting, master;
        double gain;  // the Ogg song plays at master x setting^2
    };
    const Case cases[] = {
        {"full volume", 1.0f, 1.0f, 1.0},
        {"master volume 0.5", 1.0f, 0.5f, 0.5},
        {"\"music\" setting 0.5", 0.5f, 1.0f, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orvel::Settings::Instance().SetFloat("music", c.musicSetting);
        OpenALAudio audio;
        ASSERT_TRUE(Open(audio));
        audio.Music().SetMasterVolume(c.master);
        audio.PlayMusic(kLoop);
        ASSERT_TRUE(audio.MusicPlaying());
        // Past the loop point at 3.2 s.
        RunFor(audio, 4.6);
        EXPECT_GT(audio.Music().Position(kLoop), 0.0f);
        Recording rec;
        ASSERT_TRUE(Finish(audio, rec));

        const size_t start = AlignSong(rec, l);
        const size_t frames = size_t(4.2 * 44100);
        ASSERT_LT(start + frames, rec.Frames()) << "the recording is too short";
        const SongMatch m = CompareWithLoopedSong(rec, start, frames, l, r);
        EXPECT_NEAR(m.gain, c.gain, 0.02 * c.gain);
        EXPECT_LT(m.residual, 0.02) << "the recording is the song, looped";

        // Around the join the samples move no more than anywhere in the song.
        double songStep = 0.0;
        for (size_t i = 1; i < l.size(); ++i) songStep = std::max(songStep, double(std::fabs(l[i] - l[i - 1])));
        const size_t join = start + l.size();
        double joinStep = 0.0;
        for (size_t i = join - 441; i < join + 441; ++i)
            joinStep = std::max(joinStep, double(std::fabs(rec.left[i] - rec.left[i - 1])));
        EXPECT_LE(joinStep, songStep * c.gain * 1.05) << "a click at the loop join";
        const double joinRms = Rms(rec.left, join - 2205, join + 2205);
        EXPECT_GT(joinRms, 0.2 * Rms(rec.left, start, start + frames)) << "a gap at the loop join";
    }
}

// While a screen loads, no frame runs: every resource that loads pumps the
// music (the manager's music pump, dt 0), so the song goes on without a
// gap. Without the pump the two buffers (0.74 s) run out.
TEST_F(AudioRecording, ResourceLoadsKeepTheMusicStreaming) {
    std::vector<float> l, r;
    ASSERT_TRUE(DecodeOgg(*dir + "/loop.ogg", l, r));
    for (bool pumped : {true, false}) {
        SCOPED_TRACE(pumped ? "pumped" : "not pumped");
        OpenALAudio audio;
        ASSERT_TRUE(Open(audio));
        Orvel::GameManager* manager = Orvel::GameManager::Create(nullptr);
        if (pumped) manager->musicPump = Orvel::Closure_1<float>::Bind(&audio, &OpenALAudio::PumpMusic);
        audio.PlayMusic(kLoop);
        Orvel::Resources& registry = Orvel::Resources::Instance();
        int loads = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < 2.6) {
            // One resource after another loads: the effect, let go and fetched anew.
            registry.ReleaseUnused();
            if (registry.GetObject(kTone, Orvel::ResourceSound)) ++loads;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        manager->musicPump.Reset();
        Orvel::GameManager::Destroy();
        Recording rec;
        ASSERT_TRUE(Finish(audio, rec));
        EXPECT_GT(loads, 50);
        const size_t begin = AlignSong(rec, l);
        const size_t frames = size_t(2.2 * 44100);
        ASSERT_LT(begin + frames, rec.Frames());
        const SongMatch m = CompareWithLoopedSong(rec, begin, frames, l, r);
        if (pumped) {
            EXPECT_LT(m.residual, 0.02) << "the song went on through the loads";
        } else {
            EXPECT_GT(m.residual, 0.3) << "without the pump the song stops";
        }
    }
}

// A song that does not loop plays once and ends; stopping forgets it.
TEST_F(AudioRecording, ASongWithoutLoopEndsAfterOnePass) {
    Orvel::Resources& registry = Orvel::Resources::Instance();
    Orvel::Resource* res = registry.Register("rec_once", (*dir + "/loop.ogg").c_str(), Orvel::ResourceMusic);
    ASSERT_NE(res, nullptr);
    Orvel::Resource::SetParameter(res->parameters, Orvel::HashName("loop"), "false");
    OpenALAudio audio;
    ASSERT_TRUE(Open(audio));
    audio.PlayMusic(Orvel::HashName("rec_once"));
    RunFor(audio, 4.6);
    EXPECT_FALSE(audio.MusicPlaying()) << "the song has ended";
    Recording rec;
    ASSERT_TRUE(Finish(audio, rec));
    const std::vector<Burst> sound = Bursts(rec.left, 0.01f, rec.rate);
    ASSERT_FALSE(sound.empty());
    const double heard = double(sound.back().end - sound.front().begin) / rec.rate;
    EXPECT_NEAR(heard, 3.2, 0.15) << "one pass of the 3.2 s song";
}

// Raw songs are held in memory and streamed through three small buffers: a
// length that is no multiple of a buffer repeats by itself, and its playing
// time keeps growing; one that is a multiple ends after one pass when it does
// not loop (an Ogg song plays out its queue instead).
TEST_F(AudioRecording, RawSongsRepeatOrEndByTheirLength) {
    struct Case {
        const char* name;
        double seconds;  // of the sine in the file
        bool loop;
        double heard;  // of the 2.4 s run
    };
    // 24 buffers of 8 192 bytes are 98 304 bytes: 49 152 samples.
    const Case cases[] = {
        {"rec_raw_odd", 0.7, true, 2.4},
        {"rec_raw_even", 49152.0 / 44100.0, false, 49152.0 / 44100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = *dir + "/" + c.name + ".rss";
        char samples[32];
        std::snprintf(samples, sizeof samples, "%.0fs", c.seconds * 44100.0);
        ASSERT_TRUE(
            fixtures::Sox({"-r", "44100",          "-n", "-t",    "raw",   "-r",   "44100", "-c",  "1",  "-b", "16",
                           "-e", "signed-integer", path, "synth", samples, "sine", "441",   "vol", "0.5"}));
        ASSERT_EQ(std::filesystem::file_size(path), uintmax_t(c.seconds * 44100.0 + 0.5) * 2);
        Orvel::Resource* res = Orvel::Resources::Instance().Register(c.name, path.c_str(), Orvel::ResourceMusic);
        ASSERT_NE(res, nullptr);
        if (!c.loop) Orvel::Resource::SetParameter(res->parameters, Orvel::HashName("loop"), "false");
        OpenALAudio audio;
        ASSERT_TRUE(Open(audio));
        audio.PlayMusic(Orvel::HashName(c.name));
        RunFor(audio, 2.4);
        if (c.loop) {
            EXPECT_GT(audio.Music().Position(Orvel::HashName(c.name)), 2.0f) << "the playing time grows on";
        }
        EXPECT_EQ(audio.MusicPlaying(), c.loop);
        Recording rec;
        ASSERT_TRUE(Finish(audio, rec));
        const std::vector<Burst> bursts = Bursts(rec.left, 0.05f, rec.rate);
        ASSERT_FALSE(bursts.empty());
        if (c.loop) {
            // One run of sound, from the start to the end of the recording.
            EXPECT_EQ(bursts.size(), 1u) << "a gap in a looping raw song";
            EXPECT_GT(double(bursts.front().end - bursts.front().begin) / rec.rate, 2.2);
        } else {
            // The refill that finds the end stops a raw song at once: the two
            // buffers still queued behind the playing one (0.19 s) are cut.
            const double cut = 2.0 * Orvel::Song_Rss::kBufferSize / 2.0 / 44100.0;
            EXPECT_NEAR(double(bursts.back().end - bursts.front().begin) / rec.rate, c.heard - cut, 0.03);
        }
    }
}

// The music manager with no device: songs load without a source and never
// play; the manager's volumes are still kept.
TEST_F(AudioRecording, WithoutADeviceSongsStaySilent) {
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    Orvel::MusicManager music;
    music.SetMasterVolume(1.5f);
    EXPECT_EQ(music.MasterVolume(), 1.0f);
    music.SetMasterVolume(-0.2f);
    EXPECT_EQ(music.MasterVolume(), 0.0f);
    const NameId id = Orvel::HashName("rec_loop");
    EXPECT_EQ(music.Load(id), id);
    music.Play(id);
    EXPECT_FALSE(music.AnyPlaying());
    music.Update(0.5f);
    EXPECT_EQ(music.Position(id), 0.0f);
    EXPECT_EQ(music.Count(), 1u);
    // No id is no song, and a tracker module is never made into one.
    EXPECT_EQ(music.Load(0), 0u);
    { std::ofstream(*dir + "/tune.mod") << "M.K."; }
    ASSERT_NE(Orvel::Resources::Instance().Register("rec_mod", (*dir + "/tune.mod").c_str(), Orvel::ResourceMusic),
              nullptr);
    EXPECT_EQ(music.LoadByName("rec_mod"), 0u);
    EXPECT_EQ(music.Count(), 1u);
}

// Whole matches of computer players on the free data set, the same seed each
// time: with the slots playing through the audio (recorded), through a
// manager without audio, and with no player at all.
TEST(MatchSound, TheMatchIsHeardAndMakesTheSameDraws) {
    const std::string& data = testassets::FreeDataFolder();
    ASSERT_FALSE(data.empty());
    Orvel::PathBuilder::SetResourceFolderOverride(DETONAUT_SOURCE_DIR "/res");
    Orvel::PathBuilder::SetDataFolderOverride(data.c_str());
    Orvel::RegisterAudioResourceKinds();
    GAME::Schemes schemes;
    ASSERT_TRUE(schemes.BuildFrom((data + "/SCHEMES/").c_str()));

    GAME::AudioSfxPlayer player;
    auto play = [&](bool withPlayer, uint64_t& hash, int& rounds) {
        Orvel::RandomGenerator rng(12345);
        GAME::SfxManager sfx;
        ASSERT_TRUE(sfx.LoadTable());
        ASSERT_GT(sfx.Slot(GAME::SoundExplode).VariantCount(), 0u) << "the free set's explosions";
        if (withPlayer) sfx.SetPlayer(&player);
        GAME::AnimTiming timing;
        GAME::AnimTiming::MakeDefaults(timing);
        GAME::Players roster;
        GAME::WorldFileSource worlds;
        GAME::Match match(roster, rng, sfx, timing, worlds);
        GAME::MatchRules rules;
        rules.gamesToWin = 2;
        for (int i = 0; i < GAME::Players::kCount; ++i)
            rules.playerModes[i] = static_cast<int32_t>(i < 4 ? GAME::PlayerMode::Computer : GAME::PlayerMode::Off);
        ASSERT_TRUE(match.Begin(rules, schemes.Get(0)));
        GAME::MatchRunner runner(match);
        rounds = 0;
        while (match.Phase() != GAME::MatchPhase::Over && rounds < 3) {
            GAME::RoundRecord record;
            ASSERT_EQ(runner.PlayRound(record, GAME::MatchRunner::FrameCapFor(match.Rules())),
                      GAME::MatchRunner::Result::Played);
            match.DismissResult();
            ++rounds;
        }
        hash = match.StateHash();
    };

    uint64_t silent = 0, managerOnly = 0, heard = 0;
    int silentRounds = 0, managerRounds = 0, heardRounds = 0;
    play(false, silent, silentRounds);

    Orvel::GameManager* manager = Orvel::GameManager::Create(nullptr);
    play(true, managerOnly, managerRounds);  // the manager has no audio: nothing is heard

    OpenALAudio audio;
    ASSERT_TRUE(audio.Init());
    manager->SetAudio(&audio);
    // The match runs faster than it would be heard: the effects it started
    // last are still on their lines, and are heard to their end before the
    // device closes.
    play(true, heard, heardRounds);
    const uint32_t loaded = audio.Sounds().LoadedCount();
    const Orvel::SoundManager& sounds = audio.Sounds();
    const bool heardOut = fixtures::WaitUntil([&] {
        for (uint32_t i = 0; i < sounds.LineCount(); ++i)
            if (sounds.Line(i)->IsPlaying()) return false;
        return true;
    });
    EXPECT_TRUE(heardOut) << "an effect of the match was still playing at the hang limit";
    manager->SetAudio(nullptr);
    audio.Shutdown();
    Orvel::GameManager::Destroy();
    Recording rec;
    ASSERT_TRUE(ReadRecording(g_backEnd.wav, rec));

    EXPECT_EQ(silentRounds, managerRounds);
    EXPECT_EQ(silentRounds, heardRounds);
    EXPECT_EQ(silent, managerOnly) << "the same draws with a silent player";
    EXPECT_EQ(silent, heard) << "the same draws with the sound heard";
    EXPECT_GT(loaded, 10u) << "the round's slots were loaded into the sound manager";
    EXPECT_GT(Rms(rec.left, 0, rec.Frames()), 0.001) << "the match's effects reached the device";

    Orvel::PathBuilder::SetResourceFolderOverride("");
    Orvel::PathBuilder::SetDataFolderOverride("");
}

}  // namespace
