#pragma once
// One animation set: a frame list read from "xml/<name>.xml", with every
// picture split into a base layer and a player-colour layer (the green team
// colour becomes a grey mask that each player's colour tints) and cropped to
// what it shows. Time is counted in frames as 16.16 fixed point, so the match
// simulation can wait for an animation without a clock.
//
// Without a GL context (the headless simulation) an animation still loads its
// frames and their timing; with timingOnly set it even skips decoding: a frame
// counts when its picture file is there and its header is sound.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "AnimFrame.h"
#include "engine/core/Array.h"
#include "engine/core/Fixed.h"
#include "engine/core/TString.h"
#include "game/match/AnimTiming.h"
#include "game/match/XML.h"

namespace GAME {

struct RgbaImage;

// One quad of a frame as Draw would issue it: the picture, its top-left
// corner and size in pixels, and its colour.
struct AnimQuad {
    const AnimPicture* picture = nullptr;
    int layer = 0;  // 0 base, 1 player colour
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct AnimDrawList {
    int count = 0;
    AnimQuad quads[2];  // base first, the colour layer over it
};

// A picture after the colour split and the crop.
struct AnimLayers {
    Orvel::SmartPointer<AnimPicture> base;    // null when the base layer is not used
    Orvel::SmartPointer<AnimPicture> colour;  // null without colour pixels
    uint32_t fullWidth = 0, fullHeight = 0;
    bool cropped = false;
    uint32_t cropX = 0, cropY = 0;
};

class Anim : public XMLInterface {
public:
    enum Flag : uint32_t {
        FlagLoop = 1,
        FlagReplaceColour = 2,  // kept, read by nobody
        FlagFadeLast = 4,
    };

    // Limits for what a file can make us hold.
    static constexpr uint32_t kMaxFrames = 2048;
    static constexpr int32_t kMaxRepeat = 64;
    static constexpr uint32_t kMaxPictureSide = 1024;
    static constexpr uint64_t kMaxPixels = 8u << 20;  // source pixels of all pictures of one animation
    // multi_frame tries the numbers 0 .. kMultiFrameCount - 1.
    static constexpr uint32_t kMultiFrameCount = 147;
    static constexpr int32_t kMaxFps = 1000;
    static constexpr float kMaxDuration = 3600.0f;

    // mode 0: the players' sets (colour split); 1..3: world and arena pictures (no split).
    explicit Anim(const char* name = "", int mode = 0);
    ~Anim() override;
    Anim(const Anim&) = delete;
    Anim& operator=(const Anim&) = delete;

    // Reads "xml/<name>.xml" (appending to the frames already there). False
    // when the file is missing or its first element is not anim.
    bool Load();
    // The same from a text (tests, fuzzing).
    bool LoadText(const char* text);
    // Frames, pictures and flags back to a fresh animation.
    void Clear();

    // Advances `time` by dt seconds; false when a non-looping animation has
    // reached its end (it stays on its last frame) and once per pass of a
    // looping one.
    bool Advance(Orvel::Fixed dt);
    // The quads that drawing the current time at pixel (x, y) issues; false
    // (count 0) when the frame shows nothing.
    bool PrepareDraw(float x, float y, AnimDrawList& out) const;

    uint32_t FrameCount() const { return frames.Count(); }
    const AnimFrame* Frame(uint32_t i) const { return i < frames.Count() ? frames[i] : nullptr; }
    bool Loops() const { return (flags & FlagLoop) != 0; }
    // The frame timing as the simulation keeps it.
    void FillClip(AnimClip& out) const;

    // The colour split and crop of one decoded picture.
    static void SplitAndCrop(const RgbaImage& image, bool colourSplit, bool doubleSize, AnimLayers& out);
    // The file name for number i of a multi_frame pattern: the pattern may hold
    // exactly one unsigned conversion (%u with optional 0 or - flags and a
    // width of up to 2 digits) and any number of "%%"; anything else is refused.
    static bool ExpandPattern(const char* pattern, uint32_t i, Orvel::StringDynA& out);
    // Width and height from a picture file's header (PNG, PCX, JPEG) without
    // decoding it; false when the header is not one of these.
    static bool HeaderSize(const uint8_t* data, size_t size, int kind, uint32_t& width, uint32_t& height);

    // XMLInterface
    bool OnRoot(Orvel::NameId id) override;
    bool OnValue(Orvel::NameId id, const Orvel::StringDynA& value) override;
    bool OnFinish() override;

    Orvel::StringDynA name;
    Orvel::Fixed time;
    Orvel::Array<AnimFrame*, Orvel::DeletePolicy_Delete> frames;
    uint8_t replaceColour[4] = {255, 255, 255, 0};
    uint32_t flags = 0;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float baseColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    AnimLayer layers[2];
    int mode = 0;
    // Count frames without decoding any picture (the headless simulation).
    bool timingOnly = false;

private:
    bool Deliver(bool loaded);
    std::unique_ptr<AnimFrame> NewFrame();
    // Takes the frame; false (and the frame freed) past the frame limit.
    bool AppendFrame(std::unique_ptr<AnimFrame> frame);
    bool LoadPicture(AnimFrame& frame, const char* fileName);
    void MultiFrame(const char* pattern);
    void Finish();
    bool ColourSplit() const;

    // State of the file being read.
    float defaultOffset[2] = {0.0f, 0.0f};
    int32_t defaultFps = 0;
    int32_t repeatCount = 0;
    bool rootAccepted = false;
    uint32_t framesAtStart = 0;
    uint64_t pixelsUsed = 0;
};

}  // namespace GAME
