// The audio as the frame loop, the screens and the layouts meet it, on
// OpenAL Soft's null back end: a switch of screens silences the effects and
// the music (unless the old screen keeps its media), the "sound" and "music"
// settings reach the playing lines and songs at once, the frame loop advances
// the music, and layouts' sounds and songs are played.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/OpenALAudio.h"
#include "engine/audio/Sound.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "engine/layout/LayoutScene.h"
#include "support/Sox.h"
#include "support/TestFiles.h"

namespace {

using Orvel::NameId;

class StepClock : public Orvel::Clock {
public:
    int64_t Now() override { return ticks; }
    int64_t Frequency() override { return 1000000; }
    void Sleep(uint32_t ms) override { ticks += int64_t(ms) * 1000; }
    int64_t ticks = 1000000;
};

class Screen : public Orvel::GameState {
public:
    Screen(uint32_t id, bool keepMedia) : Orvel::GameState(id) {
        if (keepMedia) SetFlags(Flags() | Orvel::StateKeepMedia);
    }
};

class AudioOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ALSOFT_DRIVERS", "null", 0);
        dir = new fixtures::TempFolder("audio-out");
        const fixtures::TempFolder& d = *dir;
        made = !d.path.empty() &&
               fixtures::Sox({"-n", "-r", "22050", "-c", "1", "-b", "16", d / "hum.wav", "synth", "0.3", "sine", "220",
                              "vol", "0.5"}) &&
               fixtures::Sox({"-n", "-r", "44100", "-c", "2", d / "song.ogg", "synth", "2", "sine", "440", "sine",
                              "660", "vol", "0.5"});
        Orvel::RegisterAudioResourceKinds();
        Orvel::Resources& r = Orvel::Resources::Instance();
        Orvel::Resource* hum = r.Register("out_hum", (d / "hum.wav").c_str(), Orvel::ResourceSound);
        // Looped, so it is still playing when the switch comes.
        if (hum) Orvel::Resource::SetParameter(hum->parameters, Orvel::HashName("loop"), "true");
        made = made && hum && r.Register("out_song", (d / "song.ogg").c_str(), Orvel::ResourceMusic);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made) << "sox could not make the fixtures";
        Orvel::Settings::Instance().SetFloat("sound", 1.0f);
        Orvel::Settings::Instance().SetFloat("music", 1.0f);
        manager = Orvel::GameManager::Create(&clock);
        ASSERT_TRUE(audio.Init()) << "OpenAL Soft's null device";
        manager->SetAudio(&audio);
    }
    void TearDown() override {
        manager->SetAudio(nullptr);
        Orvel::GameManager::Destroy();
        audio.Shutdown();
        Orvel::Settings::Instance().SetFloat("sound", 1.0f);
        Orvel::Settings::Instance().SetFloat("music", 1.0f);
    }
    void Frame() {
        clock.ticks += 16000;
        manager->Update();
    }
    uint32_t LinesPlaying() {
        uint32_t n = 0;
        for (uint32_t i = 0; i < audio.Sounds().LineCount(); ++i) n += audio.Sounds().Line(i)->IsPlaying();
        return n;
    }
    Orvel::Song_OpenAL* Song() { return static_cast<Orvel::Song_OpenAL*>(audio.Music().Find(kSong)); }

    static fixtures::TempFolder* dir;
    static bool made;
    const NameId kHum = Orvel::HashName("out_hum");
    const NameId kSong = Orvel::HashName("out_song");
    StepClock clock;
    Orvel::GameManager* manager = nullptr;
    Orvel::OpenALAudio audio;
};

fixtures::TempFolder* AudioOutputTest::dir = nullptr;
bool AudioOutputTest::made = false;

TEST_F(AudioOutputTest, ASwitchStopsTheSoundsAndTheMusicUnlessTheOldScreenKeepsItsMedia) {
    for (bool keepMedia : {false, true}) {
        SCOPED_TRACE(keepMedia ? "old screen keeps its media" : "plain switch");
        if (keepMedia) {
            TearDown();
            SetUp();
        }
        manager->RegisterState(new Screen(1, keepMedia));
        manager->RegisterState(new Screen(2, false));
        Frame();
        audio.PlaySound(kHum);
        audio.PlayMusic(kSong);
        Frame();
        ASSERT_EQ(LinesPlaying(), 1u);
        ASSERT_EQ(audio.Sounds().LoadedCount(), 1u);
        ASSERT_TRUE(audio.MusicPlaying());
        manager->SwitchState(2);
        Frame();
        ASSERT_EQ(manager->Current()->Id(), 2u);
        EXPECT_EQ(LinesPlaying(), 0u);
        EXPECT_EQ(audio.Sounds().LoadedCount(), 0u) << "the effects are given up";
        EXPECT_EQ(audio.MusicPlaying(), keepMedia);
        EXPECT_EQ(audio.Music().Count(), keepMedia ? 1u : 0u);
        // The effect loads again when it is played next.
        audio.PlaySound(kHum);
        EXPECT_EQ(LinesPlaying(), 1u);
    }
}

TEST_F(AudioOutputTest, TheVolumeSettingsReachWhatPlaysAtOnce) {
    manager->RegisterState(new Screen(1, false));
    Frame();
    audio.PlaySound(kHum);
    audio.PlayMusic(kSong);
    ASSERT_NE(Song(), nullptr);
    ASSERT_NE(Song()->source, 0u);
    float gain = 0.0f;
    alGetSourcef(Song()->source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    // The options screen sets them through the settings store.
    Orvel::Settings::Instance().SetFloat("sound", 0.25f);
    EXPECT_FLOAT_EQ(Orvel::EffectsGain(), 0.25f);
    Orvel::SoundLine* line = nullptr;
    for (uint32_t i = 0; i < audio.Sounds().LineCount(); ++i)
        if (audio.Sounds().Line(i)->sound) line = audio.Sounds().Line(i);
    ASSERT_NE(line, nullptr);
    alGetSourcef(line->source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);

    // An Ogg song's level already carries the setting, and its source applies
    // it once more: 0.5 gives 0.25.
    Orvel::Settings::Instance().SetFloat("music", 0.5f);
    EXPECT_FLOAT_EQ(Song()->level, 0.5f);
    alGetSourcef(Song()->source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
}

TEST_F(AudioOutputTest, TheFrameLoopAdvancesTheMusic) {
    manager->RegisterState(new Screen(1, false));
    Frame();
    audio.PlayMusic(kSong);
    ASSERT_TRUE(audio.MusicPlaying());
    const float before = audio.Music().Position(kSong);
    double measured = 0.0;
    for (int i = 0; i < 10; ++i) {
        Frame();
        measured += manager->UpdateTimer().LastSeconds();
    }
    // The frames' measured steps, the limiter's waits included.
    EXPECT_GT(measured, 0.15);
    EXPECT_NEAR(audio.Music().Position(kSong) - before, measured, 1e-4);
    // Playing the same song again does not start it over.
    const float now = audio.Music().Position(kSong);
    audio.PlayMusic(kSong);
    EXPECT_FLOAT_EQ(audio.Music().Position(kSong), now);
}

TEST_F(AudioOutputTest, LayoutsPlayTheirSoundsAndSongsThroughTheManagersAudio) {
    Orvel::Layout_Scene scene;
    scene.PlaySound(kHum);
    EXPECT_EQ(scene.soundsPlayed, 1u);
    EXPECT_EQ(audio.Sounds().LoadedCount(), 1u) << "loaded when first played";
    EXPECT_EQ(LinesPlaying(), 1u);
    scene.PlayMusic(kSong);
    EXPECT_TRUE(audio.MusicPlaying());
    scene.StopMusic();
    EXPECT_FALSE(audio.MusicPlaying());
    // Without the manager's audio a layout still counts what it asked for.
    manager->SetAudio(nullptr);
    EXPECT_EQ(Orvel::ActiveAudio(), nullptr);
    scene.PlayMusic(kSong);
    EXPECT_EQ(scene.lastMusic, kSong);
    EXPECT_FALSE(audio.MusicPlaying());
}

}  // namespace
