/*
 * Plays effects on a fixed set of OpenAL sources. Init opens the device and context and creates
 * the lines. Load takes a counted reference to a registry sound and keeps it in loadedSounds. Play
 * picks a line round-robin from the cursor and starts the sound there. Update then applies each
 * started sound's exact pitch on the next frame. The effects gain combines the settings' sound
 * level with the master volume. Shutdown releases buffers and sources before the context goes.
 */
#include "SoundManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <memory>

#include "engine/core/Resources.h"
#include "engine/core/Settings.h"

namespace Orvel {

namespace {

// Keeps gains between 0 and 1; for example, volume 1.2 at gain 1 plays at 1.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

}  // namespace

// --- SoundLine -------------------------------------------------------------

SoundLine::SoundLine() {
    ALuint name = 0;
    // Clears any stale error so that only alGenSources is checked. If it fails, the line keeps
    // source 0 and makes no OpenAL calls on its source.
    alGetError();
    alGenSources(1, &name);
    if (alGetError() != AL_NO_ERROR) name = 0;
    source = name;
    if (source) {
        alSourcef(source, AL_PITCH, 1.0f);
        alSourcef(source, AL_GAIN, 1.0f);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
    }
}

SoundLine::~SoundLine() {
    Stop();
    if (source) {
        ALuint name = source;
        alDeleteSources(1, &name);
    }
}

bool SoundLine::IsPlaying() const {
    if (!source) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void SoundLine::SetPosition(const float* position) {
    if (!source) return;
    // A null position places the source at the origin.
    const float* p = position ? position : kOrigin;
    alSource3f(source, AL_POSITION, p[0], p[1], p[2]);
}

void SoundLine::Start(Sound* s, const float* position) {
    sound = s;
    if (source) {
        // Stopping also cuts off whatever was playing on this line before.
        alSourceStop(source);
        SetPosition(position);
        // The buffer can only change on a stopped source.
        alSourcei(source, AL_BUFFER, ALint(s->buffer));
        alSourcei(source, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
        alSourcef(source, AL_GAIN, Clamp01(s->volume * EffectsGain()));
        // The pitch starts whole; Update applies the exact one on the next frame.
        const float whole = float(int(s->pitch));
        // Example: pitch 1.7 starts at 1, and pitch 0.5 truncates to 0 and so also starts at 1.
        alSourcef(source, AL_PITCH, whole > 0.0f ? whole : 1.0f);
        alSourcePlay(source);
    }
    // Set even when there is no source, so that Update still sees the start.
    s->startedMark |= 1u;
    soundId = s->id;
}

void SoundLine::Stop() {
    if (source) alSourceStop(source);
    soundId = 0;
    sound = nullptr;
}

void SoundLine::ApplyGain() {
    if (!sound || !source) return;
    alSourcef(source, AL_GAIN, Clamp01(sound->volume * EffectsGain()));
}

// --- SoundManager ----------------------------------------------------------

SoundManager::~SoundManager() { Shutdown(); }

bool SoundManager::Init(const char* deviceName) {
    // If the lines already exist, an earlier Init succeeded, and this call changes nothing.
    if (lineCount) return true;
    ALCdevice* dev = alcOpenDevice(deviceName);
    if (!dev) return false;
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx) {
        alcCloseDevice(dev);
        return false;
    }
    // Each failure undoes the steps before it, so device and context stay null.
    if (!alcMakeContextCurrent(ctx)) {
        alcDestroyContext(ctx);
        alcCloseDevice(dev);
        return false;
    }
    device = dev;
    context = ctx;
    for (uint32_t i = 0; i < kLineCount; ++i) lines[i] = std::make_unique<SoundLine>();
    lineCount = kLineCount;
    cursor = 0;
    return true;
}

void SoundManager::DestroyLines() {
    for (uint32_t i = 0; i < lineCount; ++i) {
        lines[i].reset();
    }
    lineCount = 0;
    cursor = 0;
}

void SoundManager::Shutdown() {
    // Buffers are released and sources deleted while this context is still current, because
    // Sound::ReleaseBuffer deletes only under a current context.
    ReleaseAll();
    DestroyLines();
    if (context) {
        ALCcontext* ctx = static_cast<ALCcontext*>(context);
        // The context is first unset as current, then destroyed.
        if (alcGetCurrentContext() == ctx) alcMakeContextCurrent(nullptr);
        alcDestroyContext(ctx);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(static_cast<ALCdevice*>(device));
        device = nullptr;
    }
}

void SoundManager::StopAll() {
    for (uint32_t i = 0; i < lineCount; ++i) lines[i]->Stop();
}

void SoundManager::ReleaseAll() {
    StopAll();
    // Each sound gives up its buffer. Clear then drops the list's reference to each one through
    // the release policy.
    for (uint32_t i = 0; i < loadedSounds.Count(); ++i) loadedSounds[i]->ReleaseBuffer();
    loadedSounds.Clear();
}

Sound* SoundManager::Find(NameId id) const {
    for (uint32_t i = 0; i < loadedSounds.Count(); ++i) {
        if (loadedSounds[i]->id == id) return loadedSounds[i];
    }
    return nullptr;
}

NameId SoundManager::Load(NameId id) {
    // Id 0 names nothing and is refused.
    if (id == 0) return 0;
    if (Find(id)) return id;
    Sound* s = Resources::Instance().Get<Sound>(id);
    if (!s) return 0;
    // The registry's factory knows no ids: the sound takes the one it was
    // first asked for.
    if (s->id == 0) s->id = id;
    // Two ids can lead to the same registry object; the list keeps that object only once.
    for (uint32_t i = 0; i < loadedSounds.Count(); ++i) {
        if (loadedSounds[i] == s) return s->id;  // reached under another name
    }
    // The array's release policy drops this reference when the sound is removed. If Add cannot
    // grow the list, the reference is dropped at once.
    s->AddRef();
    if (!loadedSounds.Add(s)) {
        s->Release();
        return 0;
    }
    return s->id;
}

NameId SoundManager::LoadByName(const char* name) { return name ? Load(HashName(name)) : 0; }

void SoundManager::Unload(NameId id) {
    // Lines playing the sound are stopped first, so that no line keeps a pointer to it after its
    // reference is dropped.
    for (uint32_t i = 0; i < lineCount; ++i) {
        if (lines[i]->sound && lines[i]->sound->id == id) lines[i]->Stop();
    }
    for (uint32_t i = 0; i < loadedSounds.Count(); ++i) {
        if (loadedSounds[i]->id == id) {
            loadedSounds.RemoveAt(i);
            return;
        }
    }
}

SoundLine* SoundManager::NextLine() {
    SoundLine* line = lines[cursor].get();
    // Wraps after the last line: with 32 lines, the cursor goes from 31 to 0. Callers must ensure
    // lineCount is above 0.
    cursor = cursor + 1 < lineCount ? cursor + 1 : 0;
    return line;
}

void SoundManager::Play(NameId id, const float* position) {
    Sound* s = Find(id);
    if (!s || lineCount == 0) return;
    if (s->keepPlaying) {
        // A full pass of lineCount steps brings the cursor back to where it started.
        for (uint32_t n = 0; n < lineCount; ++n) {
            SoundLine* line = NextLine();
            if (line->sound == s && line->IsPlaying()) {
                if (position) line->SetPosition(position);
                return;
            }
        }
    }
    // The first free line from the cursor on; when all are busy the last one
    // looked at (the line before the start) is cut off.
    SoundLine* chosen = nullptr;
    for (uint32_t n = 0; n < lineCount; ++n) {
        chosen = NextLine();
        if (!chosen->IsPlaying()) break;
    }
    chosen->Start(s, position);
    chosen->started = ++starts;
}

void SoundManager::StopNewest(NameId id) {
    Sound* s = Find(id);
    if (!s) return;
    SoundLine* newest = nullptr;
    for (uint32_t i = 0; i < lineCount; ++i) {
        SoundLine* line = lines[i].get();
        // The highest start count wins; lines that finished on their own are skipped.
        if (line->sound == s && line->IsPlaying() && (!newest || line->started > newest->started)) newest = line;
    }
    if (newest) newest->Stop();
}

void SoundManager::SetMasterVolume(float v) {
    // Clamped first (1.5 becomes 1), then applied to every line.
    masterVolume = Clamp01(v);
    ApplyVolume();
}

void SoundManager::ApplyVolume() {
    // Example: a sound setting of 0.8 and a master volume of 0.5 give an effects gain of 0.4. Each
    // line multiplies this by its sound's volume.
    SetEffectsGain(Settings::Instance().SoundVolume() * masterVolume);
    for (uint32_t i = 0; i < lineCount; ++i) lines[i]->ApplyGain();
}

void SoundManager::Update() {
    for (uint32_t i = 0; i < lineCount; ++i) {
        SoundLine* line = lines[i].get();
        // Only sounds whose bit 0 was set by a start since the last Update are touched. The mark
        // lives on the Sound, so it is cleared at the first line found playing it.
        if (!line->sound || !(line->sound->startedMark & 1u)) continue;
        // A pitch of 0 or below falls back to 1.
        if (line->source) alSourcef(line->source, AL_PITCH, line->sound->pitch > 0.0f ? line->sound->pitch : 1.0f);
        line->sound->startedMark = 0;
    }
}

}  // namespace Orvel
