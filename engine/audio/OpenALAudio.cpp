/*
 * Implements the engine's audio output by passing calls to one sound-effect manager and one music
 * manager. The sound manager opens the device and context, so it is set up first and shut down
 * last. Effects are loaded when they are first played. Music keeps at most one song loaded:
 * starting a different song unloads the others.
 */
#include "OpenALAudio.h"

namespace Orvel {

OpenALAudio::~OpenALAudio() { Shutdown(); }

bool OpenALAudio::Init(const char* deviceName) {
    if (!sounds.Init(deviceName)) return false;
    // Reached only after the sound manager has opened a device and made its context current.
    music.Init();
    sounds.SetMasterVolume(1.0f);
    music.SetMasterVolume(1.0f);
    return true;
}

void OpenALAudio::Shutdown() {
    // The songs' sources and buffers go while the context still exists.
    music.UnloadAll();
    sounds.Shutdown();
}

void OpenALAudio::LoadSound(NameId id) { sounds.Load(id); }

void OpenALAudio::PlaySound(NameId id) {
    if (!sounds.Find(id) && !sounds.Load(id)) return;
    sounds.Play(id);
}

void OpenALAudio::StopSound(NameId id) { sounds.StopNewest(id); }

void OpenALAudio::StopAllSounds() { sounds.ReleaseAll(); }

void OpenALAudio::PlayMusic(NameId id) {
    if (id == 0) return;
    if (Song* s = music.Find(id)) {
        // If the same song is already playing, it keeps running instead of starting over.
        if (s->IsPlaying()) return;
    }
    // Every other song is dropped before the new one is loaded.
    music.UnloadAll();
    if (music.Load(id)) music.Play(id);
}

void OpenALAudio::StopMusic() {
    music.Stop(0, false);
    music.UnloadAll();
}

bool OpenALAudio::MusicPlaying() const { return music.AnyPlaying(); }

// When this returns false, seconds is left as it was.
bool OpenALAudio::MusicPosition(NameId id, float& seconds) const {
    const Song* song = music.Find(id);
    if (!song || !song->IsPlaying()) return false;
    seconds = song->Position();
    return true;
}

void OpenALAudio::Update(float dt) {
    // Music streams are refilled first, then the sound lines are given their started sounds'
    // pitches.
    music.Update(dt);
    sounds.Update();
}

NameId OpenALAudio::LoadSlotSound(NameId id) { return sounds.Load(id); }

void OpenALAudio::UnloadSound(NameId id) { sounds.Unload(id); }

void OpenALAudio::ApplyVolumes() {
    sounds.ApplyVolume();
    music.ApplyVolumes();
}

}  // namespace Orvel
