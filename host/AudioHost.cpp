/*
 * Keeps one OpenAL output for the whole program. Start opens it only when sound is enabled and the
 * device initialises, then hands it and its music pump to the manager; Stop undoes both. A single
 * function-local player serves the sound manager's slots whether or not a device exists.
 * WorldMusic wraps another world source and, after that source loads a world, starts the world's
 * music on whatever audio is active.
 */
#include "AudioHost.h"

#include <cstdio>
#include <memory>

#include "engine/app/GameManager.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/OpenALAudio.h"
#include "engine/core/Closure.h"
#include "game/match/SfxManager.h"
#include "game/match/WorldFile.h"

namespace AudioHost {

namespace {

std::unique_ptr<Orvel::OpenALAudio> g_output;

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
    // Slots are wired before this check, so they are set up even when silent; a second Start with
    // an output already open reports true without reopening.
    if (!enabled || g_output) return g_output != nullptr;
    auto made = std::make_unique<Orvel::OpenALAudio>();
    if (!made->Init()) {
        std::fprintf(stderr, "Detonaut: no audio device: the game runs without sound\n");
        return false;
    }
    g_output = std::move(made);
    Orvel::OpenALAudio* output = g_output.get();
    manager.SetAudio(output);
    manager.musicPump = Orvel::Closure_1<float>::Bind(output, &Orvel::OpenALAudio::PumpMusic);
    // The settings were applied before there was audio.
    output->ApplyVolumes();
    return true;
}

void Stop(Orvel::GameManager& manager) {
    if (!g_output) return;
    // Only detaches the manager's audio if it is still this output.
    if (manager.Audio() == g_output.get()) manager.SetAudio(nullptr);
    manager.musicPump.Reset();
    g_output.reset();
}

bool WorldMusic::LoadWorld(int32_t index, GAME::WorldInfo& out) {
    if (!inner->LoadWorld(index, out)) return false;
    GAME::WorldFile file;
    Orvel::AudioOutput* audio = Orvel::ActiveAudio();
    // The world load already succeeded, so a missing world file or empty music name only skips the
    // music.
    if (audio && file.Load(index) && !file.music.IsEmpty()) audio->PlayMusic(Orvel::HashName(file.music.CStr()));
    return true;
}

}  // namespace AudioHost
