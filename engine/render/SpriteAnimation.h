#pragma once
// Animated pictures of the user interface: one texture and a list of loops,
// each loop a sequence of keys that place one rectangle of the texture as one
// quad for a while. The registry loads the file (kind 11); every layout item
// that shows it holds its own SpriteAnimationKey with the loop and time.
//
// The file is a compressed block whose content is a magic number, a length
// and chunks (type byte, length, data): loops, loops with next-loop links,
// and the texture's registry name. Unknown chunks are skipped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GLObject.h"
#include "Texture.h"
#include "engine/core/NameId.h"
#include "engine/core/RefCounting.h"
#include "engine/core/TString.h"

namespace Orvel {

class SpriteAnimation : public ResourceObject {
public:
    static constexpr int kResourceKind = 11;
    static constexpr uint32_t kMagic = 0xEB2476B8u;
    static constexpr uint16_t kNoNextLoop = 65535;
    // Loop flags (bit 8 is computed after loading).
    static constexpr uint32_t kPingPong = 1;
    static constexpr uint32_t kRepeat = 2;
    static constexpr uint32_t kEqualKeys = 8;
    // Limits for untrusted files: no animation of ours comes near them.
    static constexpr uint32_t kMaxUnpackedSize = 4u << 20;
    static constexpr uint32_t kMaxLoops = 4096;
    static constexpr uint32_t kMaxKeysPerLoop = 65536;
    static constexpr uint32_t kMaxTextureName = 1024;

    struct Key {
        float duration = 0.0f;                             // seconds
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;  // quad, pixels from the item's anchor at scale 1
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;  // texture rectangle
    };

    struct Loop {
        std::unique_ptr<Key[]> keys;
        uint32_t keyCount = 0;
        float duration = 0.0f;  // sum of the key durations
        uint32_t flags = 0;
        uint16_t nextLoop = kNoNextLoop;
    };

    explicit SpriteAnimation(int ownerResourceId = 0) : resourceId(ownerResourceId) {}

    // Unpacks and reads a file. On failure the animation keeps what it had.
    bool Load(const uint8_t* data, size_t size);
    bool LoadResource(const FileData& file) override;

    uint32_t LoopCount() const { return loopCount; }
    const Loop* LoopAt(uint32_t index) const { return index < loopCount ? &loops[index] : nullptr; }
    // The picture named by the file, fetched from the registry while loading;
    // null when the file names none or the registry has no such texture.
    Texture2D* GetTexture() const { return texture.Get(); }
    NameId TextureId() const { return textureId; }
    bool HasTextureName() const { return hasTextureName; }

    std::unique_ptr<Loop[]> loops;
    uint32_t loopCount = 0;
    SmartPointer<Texture2D> texture;
    int resourceId;

private:
    NameId textureId = 0;
    bool hasTextureName = false;
};

// One item's place in an animation: the loop, the time in it, the direction.
class SpriteAnimationKey {
public:
    // Takes a different animation, checks the loop index and starts the loop
    // from its beginning. A pending first restart stays pending.
    void SetAnimation(SpriteAnimation* newAnimation);
    // Selects a loop and restarts it when it differs from the current one or
    // the first restart is still pending.
    void SetLoop(uint32_t index);
    // SetLoop followed by Advance(dt) when the loop changes; otherwise nothing.
    void SetLoopAndAdvance(uint32_t index, float dt);
    // Moves the time by dt seconds (at most one wrap per call). True when a
    // loop that neither repeats nor ping-pongs is at its end; then its next
    // loop, when it names one, is selected.
    bool Advance(float dt);
    // The key at the current time; false without an animation or keys.
    bool CurrentKey(SpriteAnimation::Key& out) const;
    // Binds the animation's texture and draws the current key as one quad at
    // (x, y), scaled, tinted by colour (r, g, b, a from 0 to 1). Blending is
    // the caller's. False when there is nothing to draw.
    bool Draw(float x, float y, float scaleX, float scaleY, const float colour[4]) const;

    SpriteAnimation* Animation() const { return animation.Get(); }

    uint32_t loopIndex = 0;
    float time = 0.0f;
    bool backwards = false;
    bool restartPending = true;
    SmartPointer<SpriteAnimation> animation;

private:
    void Validate();
    void Restart() {
        time = 0.0f;
        backwards = false;
    }
};

// The key of a loop at time t: the last key from the loop's end on, a division
// when all keys are equally long, else the first key whose end is not before t.
uint32_t SpriteAnimationKeyIndex(const SpriteAnimation::Loop& loop, float t);

// Writes animation files (tests, tools, the demo content).
class SpriteAnimationWriter {
public:
    struct LoopSpec {
        uint32_t flags = 0;
        uint16_t nextLoop = SpriteAnimation::kNoNextLoop;
        std::vector<SpriteAnimation::Key> keys;
    };

    // Appends a loop chunk: type 0 (keys as stored) or, with links, type 1
    // (next-loop numbers, keys with the quad's y values stored upwards).
    void AddLoops(const std::vector<LoopSpec>& loops, bool withNextLinks);
    void AddTexture(const char* name);
    // Any chunk as given (for unknown types).
    void AddChunk(uint8_t type, const std::vector<uint8_t>& data);
    // The unpacked content: magic, length, chunks.
    std::vector<uint8_t> Content(uint32_t magic = SpriteAnimation::kMagic) const;
    // The file: the content as a compressed block.
    std::vector<uint8_t> File(uint32_t magic = SpriteAnimation::kMagic) const;

private:
    std::vector<uint8_t> chunks;
};

}  // namespace Orvel
