// Sound and music on OpenAL Soft's null back end: the per-frame update of the
// music streams and the sound lines while a world tune plays and effects
// sound, one refill of a streaming buffer (decoding 64 KiB of Ogg Vorbis and
// handing it to OpenAL), and loading all 72 effects of the free data set.
#include <benchmark/benchmark.h>

#include <AL/al.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/audio/AudioResources.h"
#include "engine/audio/MusicManager.h"
#include "engine/audio/OpenALAudio.h"
#include "engine/audio/Sound.h"
#include "engine/core/FileData.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "support/TestFiles.h"
#include "tools/make_free_data/FreeData.h"
#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

namespace {

// The shared pieces, made once: the null device, a world tune from the
// synthesiser, the free data set's sound folder.
struct Fixture {
    const fixtures::TempFolder folder{"bench-audio"};
    const std::string& dir = folder.path;
    Orvel::OpenALAudio audio;
    bool ready = false;
    Orvel::StringList effects;

    Fixture() {
        if (dir.empty()) return;
        Orvel::RegisterAudioResourceKinds();
        if (!audio.Init()) {
            std::fprintf(stderr, "bench_audio: no OpenAL device (ALSOFT_DRIVERS=null?)\n");
            return;
        }
        // The first world's tune, as the build makes it.
        std::vector<int16_t> samples;
        std::vector<unsigned char> ogg;
        std::string error;
        const Music::Track& track = Music::AllTracks()[2];
        if (!Music::Render(track, samples, error) || !Music::EncodeOgg(samples, Music::kSampleRate, 0.4f, ogg, error))
            return;
        const std::string song = dir + "/" + track.file;
        FILE* f = std::fopen(song.c_str(), "wb");
        if (!f) return;
        std::fwrite(ogg.data(), 1, ogg.size(), f);
        std::fclose(f);
        if (!Orvel::Resources::Instance().Register("bench_song", song.c_str(), Orvel::ResourceMusic)) return;
        FreeData::Summary summary;
        if (!FreeData::Generate(dir + "/DATA", FreeData::Options(), summary, error)) return;
        Orvel::ListFolder((dir + "/DATA/SOUND").c_str(), effects, true, false);
        for (uint32_t i = 0; i < effects.Count(); ++i) {
            const std::string name = "bench_fx" + std::to_string(i);
            Orvel::Resources::Instance().Register(name.c_str(), effects[i]->CStr(), Orvel::ResourceSound);
        }
        ready = effects.Count() > 0;
    }
    ~Fixture() { audio.Shutdown(); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// One frame's update of sound and music, with the tune streaming and eight
// effects on their lines.
void BM_FrameUpdate(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    f.audio.PlayMusic(Orvel::HashName("bench_song"));
    for (int i = 0; i < 8; ++i) f.audio.PlaySound(Orvel::HashName(("bench_fx" + std::to_string(i)).c_str()));
    for (auto _ : state) f.audio.Update(1.0f / 60.0f);
    f.audio.StopMusic();
    f.audio.StopAllSounds();
}
BENCHMARK(BM_FrameUpdate)->MinTime(2.0);

// The same at the pace of the game (a frame every 16 ms, the waits not
// counted), so the refills that come due every 0.37 s of music are in it.
void BM_FrameUpdatePaced(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    f.audio.PlayMusic(Orvel::HashName("bench_song"));
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        usleep(16000);
        if (++frame % 30 == 0) f.audio.PlaySound(Orvel::HashName(("bench_fx" + std::to_string(frame % 72)).c_str()));
        state.ResumeTiming();
        f.audio.Update(0.016f);
    }
    f.audio.StopMusic();
    f.audio.StopAllSounds();
}
BENCHMARK(BM_FrameUpdatePaced)->Iterations(300)->Unit(benchmark::kMicrosecond);

// One refill of a 64 KiB streaming buffer from the Ogg decoder (the song
// loops, so the decoder never runs out).
void BM_StreamRefill(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    Orvel::MusicManager& music = f.audio.Music();
    const Orvel::NameId id = music.Load(Orvel::HashName("bench_song"));
    Orvel::Song* song = music.Find(id);
    if (!song || !song->IsLoaded()) {
        state.SkipWithError("the song did not load");
        return;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    for (auto _ : state) benchmark::DoNotOptimize(song->FillBuffer(buffer));
    state.SetBytesProcessed(int64_t(state.iterations()) * music.bufferSize);
    alDeleteBuffers(1, &buffer);
    music.UnloadAll();
}
BENCHMARK(BM_StreamRefill)->Unit(benchmark::kMicrosecond);

// Every effect of the free data set read, decoded and handed to OpenAL, as the
// sound slots load them.
void BM_LoadFreeSetEffects(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < f.effects.Count(); ++i) {
            Orvel::FileData file(f.effects[i]->CStr(), Orvel::RootNone);
            Orvel::Sound sound;
            if (!sound.LoadFromFile(file)) state.SkipWithError("an effect did not load");
        }
    }
    state.counters["effects"] = double(f.effects.Count());
}
BENCHMARK(BM_LoadFreeSetEffects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A device that mixes without a sound card, unless one is asked for.
    setenv("ALSOFT_DRIVERS", "null", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
