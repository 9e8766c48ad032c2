#pragma once
// Streamed music. A song owns one OpenAL source and a small ring of buffers
// that Update refills from its decoder while it plays: an Ogg Vorbis file read
// as it plays (Song_Ogg) or a raw sound file held in memory (Song_Rss). Songs
// are resources of kind 2: the registry only knows their file and parameters,
// the manager builds the song from them. Without an OpenAL context songs load
// but get no source and never play.
#include <cstdint>
#include <memory>

#include "engine/core/Array.h"
#include "engine/core/FileData.h"
#include "engine/core/NameId.h"
#include "engine/core/RefCounting.h"
#include "engine/core/ResourceParameter.h"

typedef struct OggVorbis_File OggVorbis_File;

namespace Orvel {

class MusicManager;

class Song : public RefCounting {
public:
    explicit Song(NameId id);
    ~Song() override;

    virtual bool Rewind();
    virtual bool FillBuffer(uint32_t buffer);
    virtual void Unload();
    virtual bool IsLoaded() const = 0;
    // Reads "rewind" and "loop" (on when the value is exactly "true").
    virtual void SetParameters(const ResourceParameter* list, uint32_t count);
    // Songs are never built from a file already in memory.
    virtual bool LoadFromData(const FileData& file);
    virtual bool Load() = 0;
    virtual void Play() {}
    virtual void Stop(bool rewind);
    virtual void SetVolume(float level);
    virtual void Update(float dt) { (void)dt; }
    virtual float Position() const = 0;
    // Up to max bytes of signed 16-bit samples; 0 at the end of the data,
    // negative on a decoding failure.
    virtual int ReadPcm(uint8_t* destination, int max, bool bigEndian, int bytesPerSample, bool isSigned,
                        int* streamIndex);
    virtual void AfterRefill() {}

    bool IsPlaying() const { return playing; }

    NameId id = 0;
    float volume = 1.0f;
    bool loop = true;
    // Starts from the beginning every time it is played or stopped.
    bool rewind = false;
    float level = 1.0f;     // the last value given to SetVolume
    float position = 0.0f;  // seconds of playing time
    bool playing = false;
    MusicManager* owner = nullptr;  // not owned
};

// A song streamed through one OpenAL source and a ring of buffers.
class Song_OpenAL : public Song {
public:
    explicit Song_OpenAL(NameId id);
    ~Song_OpenAL() override;

    bool Rewind() override;
    bool FillBuffer(uint32_t buffer) override;
    void Unload() override;
    void Play() override;
    void Stop(bool rewind) override;
    void SetVolume(float level) override;
    void Update(float dt) override;
    float Position() const override { return position; }
    int ReadPcm(uint8_t* destination, int max, bool bigEndian, int bytesPerSample, bool isSigned,
                int* streamIndex) override;

    // Makes the source and count buffers of size bytes and fills them from
    // the start; nothing plays yet. False when the source or a buffer cannot
    // be had.
    bool OpenStream(bool stereo, int rate, int count, int size);

    // The gain the source plays with: level times the "music" setting.
    static float StreamGain(float level);

    int format = 0;  // AL_FORMAT_MONO16 or AL_FORMAT_STEREO16
    int rate = 0;
    int streamIndex = 0;
    uint8_t* pcm = nullptr;  // bufferSize bytes, made on the first fill
    uint32_t source = 0;
    std::unique_ptr<uint32_t[]> buffers;
    int bufferCount = 0;
    int bufferSize = 65536;
    int buffersProcessed = 0;
    float bufferSeconds = 0.0f;

protected:
    // Deletes the source, the buffers and pcm.
    void ReleaseStream();
    // The shared refill loop; with stopWhenEmpty a refill that finds no data stops the song.
    bool FillFromReader(uint32_t buffer, bool stopWhenEmpty);
    // Keeps the source's gain at clamp(level x the "music" setting).
    void ApplyStreamGain();
    // Unqueues every processed buffer, refills and queues it again; the
    // number that had been processed.
    int RefillProcessed();

    // Set while OpenStream fills its buffers: a rewind then only moves the
    // decoder back and never opens the stream again.
    bool filling = false;
};

// An Ogg Vorbis file decoded while it plays.
class Song_Ogg : public Song_OpenAL {
public:
    // Longer files are refused: no piece of music comes near it.
    static constexpr int64_t kMaxFileSize = int64_t(256) << 20;

    explicit Song_Ogg(NameId id);
    ~Song_Ogg() override;

    bool Load() override;
    bool IsLoaded() const override { return decoder != nullptr; }
    bool FillBuffer(uint32_t buffer) override;
    void Stop(bool rewind) override;
    bool Rewind() override;
    void Unload() override;
    void SetVolume(float level) override;
    int ReadPcm(uint8_t* destination, int max, bool bigEndian, int bytesPerSample, bool isSigned,
                int* streamIndex) override;

private:
    bool OpenDecoder();
    void CloseDecoder();

    std::unique_ptr<OggVorbis_File> decoder;  // torn down with ov_clear before it goes
    int channels = 0;
    long streamRate = 0;
};

// A raw sound file (signed 16-bit mono at 44 100 Hz) held in memory.
class Song_Rss : public Song_OpenAL {
public:
    static constexpr size_t kMaxFileSize = size_t(64) << 20;
    static constexpr int kBufferCount = 3;
    static constexpr int kBufferSize = 8192;

    explicit Song_Rss(NameId id);
    ~Song_Rss() override;

    bool Load() override;
    bool IsLoaded() const override { return data != nullptr; }
    bool Rewind() override;
    void Unload() override;
    int ReadPcm(uint8_t* destination, int max, bool bigEndian, int bytesPerSample, bool isSigned,
                int* streamIndex) override;

    uint8_t* data = nullptr;
    size_t size = 0;
    size_t readOffset = 0;
};

class MusicManager {
public:
    MusicManager() = default;
    ~MusicManager();
    MusicManager(const MusicManager&) = delete;
    MusicManager& operator=(const MusicManager&) = delete;

    bool Init() { return true; }
    Song* Find(NameId id) const;
    // Builds the song of the music resource with this id (once) and answers
    // its id; 0 for a tracker module, which is not played.
    NameId Load(NameId id);
    NameId LoadByName(const char* name);
    void Play(NameId id);
    // With an id that song, with 0 every song.
    void Stop(NameId id, bool rewind);
    void UnloadAll();
    void SetMasterVolume(float v);
    void ApplyVolumes();
    void Update(float dt);
    float Position(NameId id) const;

    uint32_t Count() const { return songs.Count(); }
    Song* At(uint32_t i) const { return i < songs.Count() ? songs[i] : nullptr; }
    float MasterVolume() const { return masterVolume; }
    // Whether any song is playing.
    bool AnyPlaying() const;

    int bufferSize = 65536;
    int bufferCount = 2;

private:
    Array<Song*, DeletePolicy_Release> songs;
    float masterVolume = 0.0f;
};

}  // namespace Orvel
