#pragma once
// What the frame loop, the states and the layouts need of sound and music.
// The audio layer implements it and hands one to the manager; without one
// (no device, --no-sound, tests) everything is silent and nothing else
// changes.
#include "engine/core/NameId.h"

namespace Orvel {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Effects by resource id (kind 3); a sound that cannot be had is not heard.
    virtual void LoadSound(NameId id) = 0;
    virtual void PlaySound(NameId id) = 0;
    virtual void StopAllSounds() = 0;
    // Songs by resource id; a song plays looped until stopped or replaced.
    virtual void PlayMusic(NameId id) = 0;
    virtual void StopMusic() = 0;
    virtual bool MusicPlaying() const = 0;
    // Once per frame with the frame's step (0 during long loads).
    virtual void Update(float dt) = 0;

    // The match's sound slots: loads a sound and answers its id, or 0 when it
    // cannot be had; and gives one up again.
    virtual NameId LoadSlotSound(NameId id) {
        LoadSound(id);
        return id;
    }
    virtual void UnloadSound(NameId id) { (void)id; }
    // Cuts short the newest playing instance of a sound (a sound of a guess
    // that did not come true).
    virtual void StopSound(NameId id) { (void)id; }
    // The "sound" or "music" setting has changed: every volume follows it.
    virtual void ApplyVolumes() {}
    // Where a playing song is, in seconds; false when that song does not play.
    virtual bool MusicPosition(NameId id, float& seconds) const {
        (void)id;
        (void)seconds;
        return false;
    }
};

// The game manager's audio when there is a manager and it has one; null
// otherwise. Never creates the manager (layouts shown without one use it).
AudioOutput* ActiveAudio();

}  // namespace Orvel
