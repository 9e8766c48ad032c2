#pragma once
// The process-wide set of the 51 named player animations (deaths, walking,
// kicking, punching, bombs, flames, trapped), created on first use, and the
// bridge from the animation files to the frame timing the match simulation
// keeps (GAME::AnimTiming), with or without pictures.
#include <cstdint>
#include <memory>

#include "Anim.h"
#include "AnimInstance.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"

namespace GAME {

class Animations {
public:
    static constexpr int kCount = AnimCount;

    // The animation (and file) name of an index, null outside 0..50.
    static const char* Name(int index);

    // Created on first use.
    static Animations& Instance();
    static bool Exists();
    // Destroys the set (the players' animation data is reset); the next use
    // creates it again. Instance arrays must be refreshed afterwards.
    static void Reset();

    // index < 0 loads all 51 (true only if every file loaded), 0..50 loads
    // one; larger indexes give false. A set that loaded already is not read a
    // second time (reading again would append its frames once more).
    bool Load(int index);
    Anim* Get(int index) const { return index >= 0 && index < kCount ? anims[index].get() : nullptr; }
    bool IsLoaded(int index) const { return index >= 0 && index < kCount && loaded[index]; }

    // A 51-entry instance array, every entry pointing at the animation of the
    // same index and tinted with the colour (bytes R, G, B, A).
    std::unique_ptr<AnimInstance[]> MakeInstances(const uint8_t colour[4]) const;

    // The frame timing of every loaded animation that has frames; the clips of
    // the others are left as they are (start from AnimTiming::MakeDefaults).
    void FillTiming(AnimTiming& out) const;

    // The same timing straight from the files, decoding no picture (the
    // headless simulation); true when all 51 gave frames.
    static bool LoadTiming(AnimTiming& out);
    // The timing of one animation file (a world's brick animation); false and
    // `out` unchanged when it gives no frames.
    static bool LoadClipTiming(const char* animationName, AnimClip& out);

private:
    Animations();
    ~Animations();
    Animations(const Animations&) = delete;
    Animations& operator=(const Animations&) = delete;

    std::unique_ptr<Anim> anims[kCount];
    bool loaded[kCount];
};

// Worlds from the world files with the timing of their own brick animation
// (the stand-in timing when it cannot be read).
class AnimatedWorldSource : public WorldSource {
public:
    bool LoadWorld(int32_t index, WorldInfo& out) override;
};

}  // namespace GAME
