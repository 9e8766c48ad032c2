#include "AudioHost.h"

#include <cstdio>

#include "engine/app/GameManager.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/OpenALAudio.h"
#include "engine/core/Closure.h"
#include "game/match/SfxManager.h"
#include "game/match/WorldFile.h"

namespace AudioHost {

namespace {

Orvel::OpenALAudio* g_output = nullptr;

GAME::AudioSfxPlayer& Player() {
    static GAME::AudioSfxPlayer player;
    return player;
}

}  // namespace

GAME::SfxPlayer& SlotPlayer() { return Player(); }

bool Start(Orvel::GameManager& manager, bool enabled) {
    Orvel::RegisterAudioResourceKinds();
    // The slots read their table (and register their sounds) now that the
    // resource definitions are read; they play through the manager's audio.
    GAME::SfxManager::Instance().SetPlayer(&Player());
    if (!enabled || g_output) return g_output != nullptr;
    Orvel::OpenALAudio* output = new Orvel::OpenALAudio;
    if (!output->Init()) {
        delete output;
        std::fprintf(stderr, "Detonaut: no audio device: the game runs without sound\n");
        return false;
    }
    g_output = output;
    manager.SetAudio(output);
    manager.musicPump = Orvel::Closure_1<float>::Bind(output, &Orvel::OpenALAudio::PumpMusic);
    // The settings were applied before there was audio.
    output->ApplyVolumes();
    return true;
}

void Stop(Orvel::GameManager& manager) {
    if (!g_output) return;
    if (manager.Audio() == g_output) manager.SetAudio(nullptr);
    manager.musicPump.Reset();
    delete g_output;
    g_output = nullptr;
}

bool WorldMusic::LoadWorld(int32_t index, GAME::WorldInfo& out) {
    if (!inner->LoadWorld(index, out)) return false;
    GAME::WorldFile file;
    Orvel::AudioOutput* audio = Orvel::ActiveAudio();
    if (audio && file.Load(index) && !file.music.IsEmpty()) audio->PlayMusic(Orvel::HashName(file.music.CStr()));
    return true;
}

}  // namespace AudioHost
