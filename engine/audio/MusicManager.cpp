/*
 * Streams music through OpenAL. MusicManager::Load builds one song per music resource and keeps
 * it: a Song_Rss for raw files and a Song_Ogg for any other kind. Play, Stop and volume calls
 * reach songs by id. On every frame, Song_OpenAL::Update takes the buffers the source has played
 * off its queue and refills them through FillBuffer, which loops over the subclass's ReadPcm; it
 * then queues them again. The filling flag stops a rewind made in the middle of a refill from
 * reopening the stream.
 */
#include "MusicManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <memory>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "SoundDecode.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"

namespace Orvel {

namespace {

constexpr int kFileKindOgg = 7;
constexpr int kFileKindMod = 8;
constexpr int kFileKindRaw = 10;
// A refill stops once less than this is free in the buffer, so a full buffer
// goes to OpenAL in one upload.
constexpr int kRefillSlack = 8192;
// Bounds that OpenStream clamps a requested buffer size and count to.
constexpr int kMinBufferSize = 4096;
constexpr int kMaxBufferSize = 1 << 22;
constexpr int kMaxBufferCount = 16;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

bool HaveContext() { return alcGetCurrentContext() != nullptr; }

// Hashes of the parameter names and of "true", computed once on the first call to Ids.
struct ParameterIds {
    NameId rewind = HashName("rewind");
    NameId loop = HashName("loop");
    NameId trueText = HashName("true");
};

const ParameterIds& Ids() {
    static const ParameterIds ids;
    return ids;
}

}  // namespace

// --- Song ------------------------------------------------------------------

Song::Song(NameId songId) : id(songId) {}

Song::~Song() = default;

bool Song::Rewind() {
    position = 0.0f;
    return true;
}

bool Song::FillBuffer(uint32_t) { return false; }

void Song::Unload() { Stop(false); }

void Song::SetParameters(const ResourceParameter* list, uint32_t count) {
    if (!list) return;
    const ParameterIds& k = Ids();
    for (uint32_t i = 0; i < count; ++i) {
        const ResourceParameter& p = list[i];
        if (p.id == 0) continue;
        // The length check and the hash together make only the exact text "true" switch a flag on;
        // any other value switches it off.
        const bool on = p.text.Length() == 4 && p.valueId == k.trueText;
        if (p.id == k.rewind) {
            rewind = on;
        } else if (p.id == k.loop) {
            loop = on;
        }
    }
}

bool Song::LoadFromData(const FileData&) { return false; }

void Song::Stop(bool rewindToo) {
    playing = false;
    if (rewindToo) Rewind();
}

void Song::SetVolume(float v) { level = v; }

int Song::ReadPcm(uint8_t*, int, bool, int, bool, int*) { return -1; }

// --- Song_OpenAL -------------------------------------------------------------

Song_OpenAL::Song_OpenAL(NameId songId) : Song(songId) {}

Song_OpenAL::~Song_OpenAL() { ReleaseStream(); }

float Song_OpenAL::StreamGain(float v) { return Clamp01(v * Settings::Instance().MusicVolume()); }

void Song_OpenAL::ApplyStreamGain() {
    if (source) alSourcef(source, AL_GAIN, StreamGain(level));
}

// Without a current context the OpenAL names are only forgotten, not deleted; the memory-side
// state is cleared either way.
void Song_OpenAL::ReleaseStream() {
    if (HaveContext()) {
        if (source) {
            ALuint s = source;
            alSourceStop(s);
            // Detaching empties the queue, so the buffers can go.
            alSourcei(s, AL_BUFFER, 0);
            alDeleteSources(1, &s);
        }
        for (int i = 0; buffers && i < bufferCount; ++i) {
            ALuint b = buffers[i];
            if (b) alDeleteBuffers(1, &b);
        }
    }
    source = 0;
    buffers.reset();
    std::free(pcm);
    pcm = nullptr;
    playing = false;
}

bool Song_OpenAL::OpenStream(bool stereo, int streamRate, int count, int size) {
    // A second stream replaces the first (rewinding a stopped Ogg song).
    ReleaseStream();
    if (count < 1) count = 1;
    if (count > kMaxBufferCount) count = kMaxBufferCount;
    if (size < kMinBufferSize) size = kMinBufferSize;
    if (size > kMaxBufferSize) size = kMaxBufferSize;
    // After clamping, the size is cut to a multiple of 4 bytes; for example, 4099 becomes 4096.
    size &= ~3;  // whole stereo frames
    buffersProcessed = 0;
    bufferCount = count;
    bufferSize = size;
    buffers = std::make_unique<uint32_t[]>(size_t(count));
    format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    rate = streamRate;
    // The seconds one buffer holds at 16 bits per sample: 65536 stereo bytes at 44100 Hz give
    // 65536 / 2 / 2 / 44100, about 0.37 s.
    bufferSeconds = streamRate > 0 ? float(size) / (stereo ? 2.0f : 1.0f) / 2.0f / float(streamRate) : 0.0f;
    // The fields above are set even when this returns false; the song then has no source, and Play
    // and Update do nothing with it.
    if (!HaveContext() || streamRate <= 0) return false;

    // Clears any earlier error, so the checks below see only these calls.
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR || s == 0) return false;
    source = s;
    alSourcef(s, AL_PITCH, 1.0f);
    alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(s, AL_GAIN, StreamGain(level));

    std::vector<ALuint> names(size_t(count), 0);
    alGenBuffers(count, names.data());
    if (alGetError() != AL_NO_ERROR) return false;
    for (int i = 0; i < count; ++i) {
        buffers[i] = names[size_t(i)];
        if (buffers[i] == 0) return false;
    }
    streamIndex = 0;
    // While this is set, a loop rewind inside FillBuffer only moves the decoder back (see
    // Song_Ogg::Rewind).
    filling = true;
    // Buffers are filled in order until one gets no data. Only the first filled names are queued,
    // and nothing plays until Play.
    int filled = 0;
    while (filled < count && FillBuffer(buffers[filled])) ++filled;
    filling = false;
    if (filled > 0 && source) alSourceQueueBuffers(source, filled, names.data());
    return true;
}

bool Song_OpenAL::FillBuffer(uint32_t buffer) { return FillFromReader(buffer, true); }

bool Song_OpenAL::FillFromReader(uint32_t buffer, bool stopWhenEmpty) {
    if (!IsLoaded()) {
        Stop(false);
        return false;
    }
    // ReleaseStream frees pcm, so each new stream allocates it again at its own bufferSize.
    if (!pcm) {
        pcm = static_cast<uint8_t*>(std::malloc(size_t(bufferSize)));
        if (!pcm) return false;
    }
    int filled = 0;
    // A rewind that is followed by no data at all means there is nothing to
    // loop: stop reading instead of rewinding for ever.
    bool justRewound = false;
    // The caller's value is restored afterwards, so a refill started from OpenStream keeps its
    // flag set.
    const bool wasFilling = filling;
    filling = true;
    for (;;) {
        // Asks for little-endian, signed, 2-byte samples, the layout the AL 16-bit formats take.
        const int r = ReadPcm(pcm + filled, bufferSize - filled, false, 2, true, &streamIndex);
        if (r > 0) {
            justRewound = false;
            filled += r > bufferSize - filled ? bufferSize - filled : r;
            // Reading goes on while more than kRefillSlack bytes are free: with a bufferSize of
            // 65536 it continues until at least 57344 bytes are filled.
            if (filled + kRefillSlack < bufferSize) continue;
            break;
        }
        // At the end of the data a looping song rewinds and reads on into the same buffer. A
        // negative result, or a second 0 right after a rewind, ends the loop.
        if (r == 0 && loop && !justRewound && Rewind()) {
            justRewound = true;
            continue;
        }
        break;
    }
    filling = wasFilling;
    const int frame = format == AL_FORMAT_STEREO16 ? 4 : 2;
    // A partial frame is dropped; for example, 4099 bytes of stereo become 4096.
    filled -= filled % frame;
    if (filled > 0 && HaveContext()) {
        alBufferData(buffer, format, pcm, filled, rate);
        return true;
    }
    if (stopWhenEmpty) Stop(false);
    return false;
}

int Song_OpenAL::ReadPcm(uint8_t*, int, bool, int, bool, int*) { return -1; }

int Song_OpenAL::RefillProcessed() {
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (processed < 0) processed = 0;
    // Clamped so a bad count never unqueues more buffers than the ring has.
    if (processed > bufferCount) processed = bufferCount;
    for (ALint i = 0; i < processed; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        // A buffer that cannot be refilled stays off the queue. The remaining processed buffers
        // are left on the source for a later call.
        if (b == 0 || !FillBuffer(b)) break;
        // The refill may have ended the song (and released its stream).
        if (!source) break;
        alSourceQueueBuffers(source, 1, &b);
    }
    // The count reported by the source is added whether or not every buffer was refilled.
    buffersProcessed += processed;
    return processed;
}

void Song_OpenAL::Update(float dt) {
    if (!source || !playing) return;
    // Position advances only while a source exists and the song plays.
    position += dt;
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // The queue ran dry (a long frame): refill what was played first, so
        // the restart goes on with new data instead of repeating the old.
        RefillProcessed();
        if (!source || !playing) return;
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (queued <= 0) {
            // Nothing left to play: the song has ended.
            Stop(false);
            return;
        }
        // Stop comes first because Play does nothing while playing is set; together they restart
        // the source on the refilled queue.
        Stop(false);
        Play();
        return;
    }
    const int p = RefillProcessed();
    if (!source) return;
    AfterRefill();
    // Every buffer had been played since the last call, so the source is started again on the
    // fresh data with the current gain.
    if (p == bufferCount && playing) {
        ApplyStreamGain();
        alSourcePlay(source);
    }
}

void Song_OpenAL::Play() {
    if (!source || playing) return;
    alSourceStop(source);
    ApplyStreamGain();
    alSourcePlay(source);
    playing = true;
}

// Without a source this does nothing, not even the rewind.
void Song_OpenAL::Stop(bool rewindToo) {
    if (!source) return;
    alSourceStop(source);
    playing = false;
    if (rewindToo) Rewind();
}

// Only the counters reset here; moving the data back to its start is left to the subclasses.
bool Song_OpenAL::Rewind() {
    position = 0.0f;
    buffersProcessed = 0;
    return true;
}

void Song_OpenAL::SetVolume(float v) {
    level = v;
    if (source) alSourcef(source, AL_GAIN, Clamp01(v));
}

void Song_OpenAL::Unload() {
    Stop(false);
    ReleaseStream();
}

// --- Song_Ogg ----------------------------------------------------------------

Song_Ogg::Song_Ogg(NameId songId) : Song_OpenAL(songId) {}

Song_Ogg::~Song_Ogg() {
    ReleaseStream();
    CloseDecoder();
}

// The file is accepted only when its kind is Ogg, its size is from 1 byte to kMaxFileSize, and it
// has one or two channels at a rate within SoundLimits. Channels and streamRate then fix the
// layout every chained part must match.
bool Song_Ogg::OpenDecoder() {
    CloseDecoder();
    const StringDynA& path = Resources::Instance().GetFileName(id);
    if (path.IsEmpty() || FileKind(path.CStr()) != kFileKindOgg) return false;
    const int64_t size = FileSize(path.CStr());
    if (size <= 0 || size > kMaxFileSize) return false;
    auto file = std::make_unique<OggVorbis_File>();
    if (ov_fopen(path.CStr(), file.get()) != 0) return false;
    const vorbis_info* info = ov_info(file.get(), -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate < SoundLimits::kMinRate ||
        info->rate > SoundLimits::kMaxRate) {
        ov_clear(file.get());
        return false;
    }
    decoder = std::move(file);
    channels = info->channels;
    streamRate = info->rate;
    return true;
}

void Song_Ogg::CloseDecoder() {
    if (!decoder) return;
    ov_clear(decoder.get());
    decoder.reset();
}

bool Song_Ogg::Load() {
    // The sizes come from the manager, or default to 2 buffers of 65536 bytes for a song without
    // one.
    const int count = owner ? owner->bufferCount : 2;
    const int size = owner ? owner->bufferSize : 65536;
    // Any failure unloads the song, so it never keeps a decoder without a stream or a stream
    // without a decoder.
    if (!OpenDecoder() || !OpenStream(channels > 1, int(streamRate), count, size)) {
        Unload();
        return false;
    }
    return true;
}

bool Song_Ogg::FillBuffer(uint32_t buffer) {
    if (!decoder) {
        Stop(false);
        return false;
    }
    // At the end of a song that does not loop the queue plays out.
    return FillFromReader(buffer, false);
}

int Song_Ogg::ReadPcm(uint8_t* destination, int max, bool bigEndian, int bytesPerSample, bool isSigned, int* index) {
    if (!decoder || max <= 0) return -1;
    int link = 0;
    const long got = ov_read(decoder.get(), reinterpret_cast<char*>(destination), max, bigEndian ? 1 : 0,
                             bytesPerSample, isSigned ? 1 : 0, &link);
    if (index) *index = link;
    // 0 marks the end of the file and a negative value a decoding failure; both are passed on
    // unchanged.
    if (got <= 0) return int(got);
    // A chained file whose next part has another layout would play as noise.
    const vorbis_info* part = ov_info(decoder.get(), link);
    if (!part || part->channels != channels || part->rate != streamRate) return -1;
    return int(got > max ? max : got);
}

// Unlike the base Stop, a rewind here also releases the stream. Because playing is then false,
// Rewind opens a fresh stream filled from the start.
void Song_Ogg::Stop(bool rewindToo) {
    if (source) {
        alSourceStop(source);
        playing = false;
    }
    if (rewindToo) {
        ReleaseStream();
        Rewind();
    }
}

bool Song_Ogg::Rewind() {
    streamIndex = 0;
    // When there is no decoder or the seek fails, the file is opened again; if it still cannot be
    // opened, the rewind reports false.
    if (!decoder || ov_raw_seek(decoder.get(), 0) != 0) {
        if (!OpenDecoder()) return false;
    }
    // A stopped song gets fresh buffers filled from the start.
    if (!playing && !filling) {
        const int count = owner ? owner->bufferCount : 2;
        const int size = owner ? owner->bufferSize : 65536;
        OpenStream(channels > 1, int(streamRate), count, size);
    }
    return Song_OpenAL::Rewind();
}

void Song_Ogg::Unload() {
    Song_OpenAL::Unload();
    CloseDecoder();
}

void Song_Ogg::SetVolume(float v) {
    level = v;
    if (source) alSourcef(source, AL_GAIN, StreamGain(v));
}

// --- Song_Rss ----------------------------------------------------------------

Song_Rss::Song_Rss(NameId songId) : Song_OpenAL(songId) {}

Song_Rss::~Song_Rss() {
    ReleaseStream();
    std::free(data);
}

bool Song_Rss::Load() {
    readOffset = 0;
    std::free(data);
    data = nullptr;
    size = 0;
    std::vector<uint8_t> bytes;
    const StringDynA& path = Resources::Instance().GetFileName(id);
    if (path.IsEmpty() || !ReadFilePath(path.CStr(), bytes, kMaxFileSize)) return false;
    // An odd last byte is dropped; for example, 1001 bytes keep 1000.
    const size_t usable = bytes.size() & ~size_t(1);  // whole samples only
    if (usable == 0) return false;
    data = static_cast<uint8_t*>(std::malloc(usable));
    if (!data) return false;
    std::memcpy(data, bytes.data(), usable);
    size = usable;
    // Raw data streams as mono at SoundLimits::kRawRate, with 3 buffers of 8192 bytes.
    return OpenStream(false, SoundLimits::kRawRate, kBufferCount, kBufferSize);
}

int Song_Rss::ReadPcm(uint8_t* destination, int max, bool, int, bool, int*) {
    if (!data || max <= 0) return -1;
    const size_t want = size_t(max) & ~size_t(1);
    const size_t left = size - readOffset;
    if (left < want) {
        // The data starts again by itself after its end.
        std::memcpy(destination, data + readOffset, left);
        readOffset = 0;
        // Only the tail is returned, and the next call starts at the beginning. A tail of 0 bytes
        // gives 0, which FillFromReader treats as the end of the data.
        return int(left);
    }
    std::memcpy(destination, data + readOffset, want);
    readOffset += want;
    return int(want);
}

bool Song_Rss::Rewind() {
    readOffset = 0;
    return true;
}

void Song_Rss::Unload() {
    Song_OpenAL::Unload();
    std::free(data);
    data = nullptr;
    size = 0;
    readOffset = 0;
}

// --- MusicManager ------------------------------------------------------------

MusicManager::~MusicManager() { UnloadAll(); }

Song* MusicManager::Find(NameId id) const {
    for (uint32_t i = 0; i < songs.Count(); ++i)
        if (songs[i]->id == id) return songs[i];
    return nullptr;
}

NameId MusicManager::Load(NameId id) {
    // Id 0 is never loaded, and an id already in the list is answered at once, so each song is
    // built only once.
    if (id == 0) return 0;
    if (Find(id)) return id;
    Resources& registry = Resources::Instance();
    const StringDynA& path = registry.GetFileName(id);
    const int kind = FileKind(path.CStr());
    if (kind == kFileKindMod) return 0;
    Song* song;
    // Any kind other than mod and raw becomes a Song_Ogg. Its OpenDecoder refuses a file that is
    // not Ogg, which leaves the song unloaded.
    if (kind == kFileKindRaw)
        song = new Song_Rss(id);
    else
        song = new Song_Ogg(id);
    if (Resource* r = registry.Find(id)) song->SetParameters(r->parameters, Resource::kParameterCount);
    // The owner is set before Load because Song_Ogg::Load reads its bufferCount and bufferSize.
    song->owner = this;
    song->Load();
    // Kept even when it did not load: it stays silent and is not tried again.
    if (!songs.Add(song)) {
        // When the list refuses the song, this reference is dropped and 0 is answered.
        song->Release();
        return 0;
    }
    return id;
}

NameId MusicManager::LoadByName(const char* name) { return name ? Load(HashName(name)) : 0; }

void MusicManager::Play(NameId id) {
    Song* s = Find(id);
    if (!s) return;
    // A song marked rewind is stopped with a rewind first, so each Play starts it from the
    // beginning.
    if (s->rewind) s->Stop(true);
    s->SetVolume(s->volume * masterVolume);
    s->Play();
    // After the song's own volume is set, every song's volume is set again from the song volume,
    // the master volume and the music setting.
    ApplyVolumes();
}

void MusicManager::Stop(NameId id, bool rewindToo) {
    for (uint32_t i = 0; i < songs.Count(); ++i) {
        Song* s = songs[i];
        // Songs marked rewind are always stopped with a rewind, whatever rewindToo is.
        if (id == 0 || s->id == id) s->Stop(rewindToo || s->rewind);
    }
}

void MusicManager::UnloadAll() {
    // Each song releases its stream first; Clear then drops the list's references.
    for (uint32_t i = 0; i < songs.Count(); ++i) songs[i]->Unload();
    songs.Clear();
}

void MusicManager::SetMasterVolume(float v) {
    masterVolume = Clamp01(v);
    ApplyVolumes();
}

void MusicManager::ApplyVolumes() {
    const float music = Settings::Instance().MusicVolume();
    for (uint32_t i = 0; i < songs.Count(); ++i) songs[i]->SetVolume(songs[i]->volume * masterVolume * music);
}

void MusicManager::Update(float dt) {
    for (uint32_t i = 0; i < songs.Count(); ++i) songs[i]->Update(dt);
}

float MusicManager::Position(NameId id) const {
    const Song* s = Find(id);
    return s ? s->Position() : 0.0f;
}

bool MusicManager::AnyPlaying() const {
    for (uint32_t i = 0; i < songs.Count(); ++i)
        if (songs[i]->IsPlaying()) return true;
    return false;
}

}  // namespace Orvel
