#pragma once
// One sound effect: decoded whole when it is loaded and kept in one OpenAL
// buffer, played on the sound manager's lines. A resource of kind 3.
#include <cstdint>

#include "engine/core/NameId.h"
#include "engine/core/ResourceObject.h"

namespace Orvel {

struct SoundSamples;

// The gain every effect is scaled by: the "sound" setting times the sound
// manager's master volume (SoundManager::ApplyVolume keeps it).
float EffectsGain();
void SetEffectsGain(float gain);

class Sound : public ResourceObject {
public:
    static constexpr int kResourceKind = 3;

    explicit Sound(NameId id = 0);
    ~Sound() override;

    // Reads "volume", "loop" and "keepplaying"; a flag is on when its value is
    // exactly "true".
    void SetParameters(const ResourceParameter* list, uint32_t count);
    // Decodes the file (by its kind) and hands the samples to OpenAL. Without
    // an OpenAL context the decoded sound loads without a buffer and plays
    // nothing.
    bool LoadFromFile(const FileData& file);
    // Uploads decoded samples; false when there are none.
    bool LoadSamples(const SoundSamples& samples);
    void ReleaseBuffer();
    bool HasBuffer() const { return buffer != 0; }

    void SetOptions(const ResourceParameter* parameters, uint32_t count) override { SetParameters(parameters, count); }
    bool LoadResource(const FileData& file) override { return LoadFromFile(file); }
    // A sound that gave its buffer up must read its file again.
    bool IsIntact() const override { return !bufferReleased; }

    float volume = 1.0f;
    NameId id = 0;
    bool loop = false;
    // Playing it while it already plays on a line does not start it again.
    bool keepPlaying = false;
    float pitch = 1.0f;
    // Bit 0 is set whenever the sound starts on a line; the manager's Update
    // applies the pitch then and clears the mark.
    uint32_t startedMark = 0xFFFFFFFFu;
    uint32_t buffer = 0;  // OpenAL buffer name; 0 = none

private:
    bool bufferReleased = false;
};

}  // namespace Orvel
