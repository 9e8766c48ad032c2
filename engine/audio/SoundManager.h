#pragma once
// Plays sound effects on 32 fixed OpenAL sources, the lines. Without an audio
// device Init fails, there are no lines and every call is silent.
#include <cstdint>
#include <memory>

#include "Sound.h"
#include "engine/core/Array.h"
#include "engine/core/NameId.h"

namespace Orvel {

// One OpenAL source for effects.
class SoundLine {
public:
    SoundLine();
    ~SoundLine();
    SoundLine(const SoundLine&) = delete;
    SoundLine& operator=(const SoundLine&) = delete;

    bool IsPlaying() const;
    void SetPosition(const float* position);
    void Start(Sound* s, const float* position);
    void Stop();
    void ApplyGain();

    NameId soundId = 0;      // 0 while idle
    Sound* sound = nullptr;  // the sound last started here; not owned
    uint32_t source = 0;     // OpenAL source name
    uint64_t started = 0;    // the manager's count of starts when this one began
};

class SoundManager {
public:
    static constexpr uint32_t kLineCount = 32;

    SoundManager() = default;
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens the default device (or the named one) and makes the lines; false
    // without a device, and then nothing ever plays.
    bool Init(const char* deviceName = nullptr);
    void Shutdown();
    void StopAll();
    void ReleaseAll();
    Sound* Find(NameId id) const;
    // Loads the sound resource with this id (once); its id, or 0 when it
    // cannot be had.
    NameId Load(NameId id);
    NameId LoadByName(const char* name);
    void Unload(NameId id);
    // Plays a loaded sound; a null position is the origin.
    void Play(NameId id, const float* position = nullptr);
    // Cuts short the newest playing instance of a sound (none: nothing).
    void StopNewest(NameId id);
    void SetMasterVolume(float v);
    void ApplyVolume();
    void Update();

    uint32_t LineCount() const { return lineCount; }
    SoundLine* Line(uint32_t i) const { return i < lineCount ? lines[i].get() : nullptr; }
    uint32_t Cursor() const { return cursor; }
    float MasterVolume() const { return masterVolume; }
    uint32_t LoadedCount() const { return loadedSounds.Count(); }

private:
    SoundLine* NextLine();
    void DestroyLines();

    std::unique_ptr<SoundLine> lines[kLineCount];
    uint32_t lineCount = 0;
    uint32_t cursor = 0;
    uint64_t starts = 0;
    Array<Sound*, DeletePolicy_Release> loadedSounds;
    float masterVolume = 1.0f;
    void* context = nullptr;  // ALCcontext
    void* device = nullptr;   // ALCdevice
};

}  // namespace Orvel
