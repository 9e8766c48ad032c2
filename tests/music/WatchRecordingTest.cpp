// "detonaut --simulate --watch" heard: the program runs as a child process
// with OpenAL Soft's wave back end, on the free data set and the first
// world's tune from the synthesiser. The recording holds the world's music at
// its full volume and the match's effects on top; with --no-sound no device
// is opened at all. Needs an X display (the tests run under Xvfb).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/ProgramTestSupport.h"
#include "music/WaveRecording.h"
#include "support/TestAssets.h"
#include "support/TestFiles.h"

namespace {

using namespace wavetest;
using fixtures::ReadText;
using program_test::kProgram;

class WatchRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new fixtures::TempFolder("watch-rec");
        dir = &folder->path;
        const std::string& d = *dir;
        if (d.empty() || testassets::FreeDataFolder().empty()) return;
        // The sprites as converted (the watched match starts at once, as on a
        // second start) and world 0's tune, as the build makes it.
        std::string error;
        if (!testassets::TreeResources(d + "/res", testassets::Sprites::Copied, {"res.xml"}, error)) {
            ADD_FAILURE() << error;
            return;
        }
        std::error_code ec;
        // The match's words need the fonts (the build's; a game without any cannot start).
        std::filesystem::create_directory_symlink(DETONAUT_BINARY_DIR "/res/fonts", d + "/res/fonts", ec);
        if (ec) {
            ADD_FAILURE() << "no fonts: " << ec.message();
            return;
        }
        std::filesystem::create_directories(d + "/res/music", ec);
        if (!fixtures::WriteSettings(d, fixtures::kWindowedSettings)) return;
        const std::string& tune = testassets::Tune("green_acres.ogg");
        if (tune.empty()) return;
        std::filesystem::copy_file(tune, d + "/res/music/green_acres.ogg", ec);
        const bool f = !ec;
        ready = !ec && bool(f);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ready) << "no test folder, free data set or tune";
        ASSERT_TRUE(std::getenv("DISPLAY")) << "the watched match needs an X display (run under Xvfb)";
    }

    // Watches 400 frames of a match (about 5 s at the frame limit of 78 a
    // second); with a time scale above 1 on a clock that many times faster
    // (the same frames, shorter waits between them).
    static int Watch(std::vector<std::string> extra, int timeScale = 1) {
        std::vector<std::string> argv{kProgram,
                                      "--simulate",
                                      "--watch",
                                      "--res",
                                      *dir + "/res",
                                      "--data",
                                      testassets::FreeDataFolder(),
                                      "--allow-software-gl",
                                      "--world",
                                      "0",
                                      "--players",
                                      "4",
                                      "--seed",
                                      "3",
                                      "--screenshot",
                                      *dir + "/watch.png",
                                      "--frames",
                                      "400"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<std::string> environment;
        if (timeScale > 1)
            environment.push_back(std::string(program_test::kTimeScaleVariable) + "=" + std::to_string(timeScale));
        return program_test::RunToEnd(argv, *dir, environment);
    }

    static fixtures::TempFolder* folder;
    static const std::string* dir;
    static bool ready;
};

fixtures::TempFolder* WatchRecording::folder = nullptr;
const std::string* WatchRecording::dir = nullptr;
bool WatchRecording::ready = false;

// The one window test at the real pace: the device plays the frames' sound
// as time passes, and the recording is compared with the tune second by second.
TEST_F(WatchRecording, TheWatchedMatchPlaysItsWorldsMusicAndItsEffects) {
    std::remove(g_backEnd.wav.c_str());
    ASSERT_EQ(Watch({}), 0) << ReadText(*dir + "/stderr");
    Recording rec;
    ASSERT_TRUE(ReadRecording(g_backEnd.wav, rec)) << "the program opened no device";
    ASSERT_GT(rec.Frames(), size_t(3 * 44100)) << "400 frames last some seconds";

    std::vector<float> l, r;
    ASSERT_TRUE(DecodeOgg(*dir + "/res/music/green_acres.ogg", l, r));
    const size_t start = AlignSong(rec, l);
    // The device records from the program's start; the tune starts with the
    // first round, so it covers the 400 frames (5 s) but what the program's
    // start took, which a busy machine stretches.
    ASSERT_LT(start + size_t(4 * 44100), rec.Frames()) << "the music starts with the first round";
    const size_t frames = rec.Frames() - start;
    std::vector<float> effects(frames);
    for (size_t i = 0; i < frames; ++i) effects[i] = rec.left[start + i] - l[i % l.size()];
    const std::vector<Burst> bursts = Bursts(effects, 0.05f, rec.rate);
    // Somewhere in the first two seconds the tune plays alone (the computer
    // players' first bombs come at moments that depend on the frame times):
    // there it is all there is, at full volume.
    SongMatch alone;
    alone.residual = 1.0;
    size_t aloneAt = 0;
    const size_t window = 44100 / 10;
    for (size_t at = 0; at + window < std::min(frames, size_t(2 * 44100)); at += window / 2) {
        const SongMatch m = CompareWithLoopedSong(rec, start + at, window, l, r, at);
        if (m.residual < alone.residual) {
            alone = m;
            aloneAt = at;
        }
    }
    EXPECT_LT(alone.residual, 0.05) << "the tune alone, best at " << double(aloneAt) / rec.rate << " s";
    EXPECT_NEAR(alone.gain, 1.0, 0.03);

    // What the tune does not explain is the match: bursts of effects.
    EXPECT_GE(bursts.size(), 3u) << "bombs laid and exploding";
    EXPECT_GT(Rms(effects, 0, frames), 0.01);
    // The tune itself keeps going under them, in step, at full volume while
    // the frames play. They cover the recording's first 4 s from the tune's
    // start; after the last frame the program writes its screenshot and
    // closes, which a busy machine may stretch past what the music queue
    // holds, so the recording's end may fall silent.
    const size_t covered = size_t(4 * 44100);
    const SongMatch late = CompareWithLoopedSong(rec, start, covered, l, r);
    std::string halves;  // the gain per half second over the whole recording, for a failure's message
    for (size_t at = 0; at + 22050 <= frames; at += 22050)
        halves += " " + std::to_string(CompareWithLoopedSong(rec, start + at, 22050, l, r, at).gain).substr(0, 4);
    EXPECT_NEAR(late.gain, 1.0, 0.1) << "the tune's gain per half second:" << halves;
}

TEST_F(WatchRecording, WithoutSoundNoDeviceIsOpened) {
    std::remove(g_backEnd.wav.c_str());
    // Nothing is heard, so nothing needs the real pace.
    ASSERT_EQ(Watch({"--no-sound"}, 10), 0) << ReadText(*dir + "/stderr");
    EXPECT_FALSE(std::filesystem::exists(g_backEnd.wav));
    EXPECT_NE(ReadText(*dir + "/stdout").find("state hash: "), std::string::npos);
}

// The game itself: the device is opened at start (and closed at the end,
// which finishes the file), unless --no-sound says otherwise.
TEST_F(WatchRecording, TheGameOpensTheDeviceUnlessToldNot) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "--no-sound");
        std::remove(g_backEnd.wav.c_str());
        std::vector<std::string> argv{kProgram,
                                      "--res",
                                      *dir + "/res",
                                      "--data",
                                      testassets::FreeDataFolder(),
                                      "--allow-software-gl",
                                      "--screenshot",
                                      *dir + "/game.png",
                                      "--frames",
                                      "5"};
        if (!sound) argv.push_back("--no-sound");
        ASSERT_EQ(program_test::RunToEnd(argv, *dir), 0) << ReadText(*dir + "/stderr");
        Recording rec;
        EXPECT_EQ(ReadRecording(g_backEnd.wav, rec), sound);
    }
}

}  // namespace
