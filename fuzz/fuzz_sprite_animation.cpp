// Sprite-animation files come from the resource folder: read any bytes, and
// when they are accepted, play every loop for a while and check that the key
// shown is always one of the loop's keys and the time stays a number.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/render/SpriteAnimation.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Orvel::SpriteAnimation* animation = new Orvel::SpriteAnimation;
    if (!animation->Load(data, size)) {
        Check(animation->LoopCount() == 0);
        animation->Release();
        return 0;
    }
    Check(animation->LoopCount() <= Orvel::SpriteAnimation::kMaxLoops);
    {
        Orvel::SpriteAnimationKey key;
        key.SetAnimation(animation);
        const uint32_t loops = animation->LoopCount() < 8 ? animation->LoopCount() : 8;
        const float steps[] = {0.0f, 0.016f, 0.1f, 1.5f, -0.3f, 1e30f, NAN};
        for (uint32_t loop = 0; loop < loops + 1; ++loop) {
            key.SetLoop(loop);
            for (float dt : steps) {
                key.Advance(dt);
                Check(std::isfinite(key.time));
                Orvel::SpriteAnimation::Key shown;
                if (key.CurrentKey(shown)) {
                    const Orvel::SpriteAnimation::Loop* l = animation->LoopAt(key.loopIndex);
                    Check(l && l->keyCount > 0);
                    Check(Orvel::SpriteAnimationKeyIndex(*l, key.time) < l->keyCount);
                }
            }
        }
    }
    animation->Release();
    return 0;
}
