#pragma once
// Sound and music for the frame loop, the screens and the layouts: the
// effects' sound manager and the music manager on one OpenAL device, behind
// the engine's AudioOutput. Sounds and songs are registry resources named by
// id. Made by the program at start; without a device Init fails and the
// program goes on without one.
#include "MusicManager.h"
#include "SoundManager.h"
#include "engine/app/AudioOutput.h"

namespace Orvel {

class OpenALAudio : public AudioOutput {
public:
    OpenALAudio() = default;
    ~OpenALAudio() override;
    OpenALAudio(const OpenALAudio&) = delete;
    OpenALAudio& operator=(const OpenALAudio&) = delete;

    // Opens the default device (or the named one), makes the 32 lines and
    // sets both master volumes to 1; false without a device.
    bool Init(const char* deviceName = nullptr);
    void Shutdown();

    // AudioOutput
    void LoadSound(NameId id) override;
    // A sound not loaded yet is loaded first (layouts name theirs only when
    // they play them).
    void PlaySound(NameId id) override;
    void StopSound(NameId id) override;
    // Stops every effect and gives the loaded ones up (a switch of screens).
    void StopAllSounds() override;
    // The song from its start, unless it is the one playing already; any
    // other song is forgotten.
    void PlayMusic(NameId id) override;
    // Stops and forgets every song.
    void StopMusic() override;
    bool MusicPlaying() const override;
    bool MusicPosition(NameId id, float& seconds) const override;
    void Update(float dt) override;
    NameId LoadSlotSound(NameId id) override;
    void UnloadSound(NameId id) override;
    void ApplyVolumes() override;

    // Refills the music streams only (dt 0 while resources load).
    void PumpMusic(float dt) { music.Update(dt); }

    SoundManager& Sounds() { return sounds; }
    MusicManager& Music() { return music; }

private:
    SoundManager sounds;
    MusicManager music;
};

}  // namespace Orvel
