/*
 * Holds one sound effect's settings and its OpenAL buffer. Options come from resource parameters,
 * and the file is decoded to PCM and uploaded whole. Releasing the buffer marks the sound as
 * needing a reload. A process-wide effects gain is also kept here; the sound lines scale each
 * sound's volume by it.
 */
#include "Sound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "SoundDecode.h"
#include "engine/core/FileData.h"

namespace Orvel {

namespace {

float g_effectsGain = 1.0f;

struct ParameterIds {
    NameId volume = HashName("volume");
    NameId loop = HashName("loop");
    NameId keepPlaying = HashName("keepplaying");
    NameId trueText = HashName("true");
};

// Built once on first use, so each name is hashed only once.
const ParameterIds& Ids() {
    static const ParameterIds ids;
    return ids;
}

}  // namespace

float EffectsGain() { return g_effectsGain; }
void SetEffectsGain(float gain) { g_effectsGain = gain; }

Sound::Sound(NameId soundId) : id(soundId) {}

Sound::~Sound() { ReleaseBuffer(); }

void Sound::SetParameters(const ResourceParameter* list, uint32_t count) {
    if (!list) return;
    const ParameterIds& k = Ids();
    for (uint32_t i = 0; i < count; ++i) {
        const ResourceParameter& p = list[i];
        if (p.id == 0) continue;
        // Both the text's length and its hashed value must match, so values such as "1" or "yes"
        // leave a flag off.
        const bool on = p.text.Length() == 4 && p.valueId == k.trueText;
        if (p.id == k.volume) {
            volume = p.text.ToFloat();
        } else if (p.id == k.loop) {
            loop = on;
        } else if (p.id == k.keepPlaying) {
            keepPlaying = on;
        }
    }
}

bool Sound::LoadFromFile(const FileData& file) {
    SoundSamples samples;
    if (!DecodeSoundData(file.Bytes(), file.Size(), file.kind, samples)) return false;
    return LoadSamples(samples);
}

bool Sound::LoadSamples(const SoundSamples& samples) {
    // ALsizei is an int, so a larger block of samples could not be passed to OpenAL.
    if (!samples.data || samples.size == 0 || samples.size > size_t(INT32_MAX)) return false;
    ReleaseBuffer();
    // Reset so that IsIntact reports the sound as usable again after a reload.
    bufferReleased = false;
    // No device: the effect is known but silent.
    if (!alcGetCurrentContext()) return true;
    ALenum format;
    if (samples.channels == 2) {
        format = samples.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    } else {
        format = samples.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    }
    // Clears any earlier error so that the checks below see only these calls.
    alGetError();
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (alGetError() != AL_NO_ERROR || name == 0) return true;
    alBufferData(name, format, samples.data, ALsizei(samples.size), ALsizei(samples.rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &name);
        return false;
    }
    buffer = name;
    return true;
}

void Sound::ReleaseBuffer() {
    // Deletes the buffer only while a context is current. Either way the name is dropped and the
    // sound counts as released, so IsIntact turns false.
    if (buffer != 0) {
        ALuint name = buffer;
        if (alcGetCurrentContext()) alDeleteBuffers(1, &name);
        buffer = 0;
        bufferReleased = true;
    }
}

}  // namespace Orvel
