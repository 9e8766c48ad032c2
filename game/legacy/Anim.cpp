/*
 * Builds an animation's frames from a description and plays them. Load and LoadText record the
 * frame count and pass this object to the XML loader. OnRoot accepts only an anim root, OnValue
 * handles each named value, OnFinish runs Finish, and Deliver removes the frames a failed load
 * added. Each frame's speed is in frames per second. time counts frames: Advance moves it,
 * PrepareDraw turns it into up to two layer quads, and FillClip copies the speeds into a clip.
 */
#include "Anim.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Image.h"
#include "SpriteFolder.h"

namespace GAME {

using Orvel::Fixed;
using Orvel::NameId;

namespace {

struct Ids {
    NameId anim = Orvel::HashName("anim");
    NameId frame = Orvel::HashName("frame");
    NameId file = Orvel::HashName("file");
    NameId multiFrame = Orvel::HashName("multi_frame");
    NameId duration = Orvel::HashName("duration");
    NameId zoom = Orvel::HashName("zoom");
    NameId offsetX = Orvel::HashName("offset_x");
    NameId offsetY = Orvel::HashName("offset_y");
    NameId defaultFps = Orvel::HashName("default_fps");
    NameId loop = Orvel::HashName("loop");
    NameId repeat = Orvel::HashName("repeat");
    NameId replaceColor = Orvel::HashName("replace_color");
};

// The names are hashed once, on the first call, and shared afterwards.
const Ids& TheIds() {
    static const Ids ids;
    return ids;
}

// A decimal from a file: not-a-number and infinities are not values.
bool ReadDecimal(const Orvel::StringDynA& text, float& out) {
    out = text.ToFloat();
    // ToFloat can yield NaN or infinity, and the clamps and comparisons that follow would not
    // limit those.
    return std::isfinite(out);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Anim::Anim(const char* n, int m) : name(n ? n : ""), mode(m) {}

Anim::~Anim() = default;

// The per-anim defaults (offset, fps, repeat) stay; an anim value resets them.
void Anim::Clear() {
    frames.Clear();
    layers[0].Clear();
    layers[1].Clear();
    flags = 0;
    time = Fixed();
    pixelsUsed = 0;
}

bool Anim::ColourSplit() const { return mode == 0 && !name.Equals("die13"); }

bool Anim::Load() {
    // Only the frames added after this count are removed if the load fails.
    framesAtStart = frames.Count();
    rootAccepted = false;
    return Deliver(XML::Instance().Load(name.CStr(), this));
}

bool Anim::LoadText(const char* text) {
    framesAtStart = frames.Count();
    rootAccepted = false;
    return Deliver(XML::Instance().LoadText(text, this));
}

bool Anim::Deliver(bool loaded) {
    if (loaded) return true;
    // A refused or unreadable file leaves nothing of itself behind.
    while (frames.Count() > framesAtStart) frames.RemoveAt(frames.Count() - 1);
    return false;
}

bool Anim::OnRoot(NameId id) {
    rootAccepted = id == TheIds().anim;
    return rootAccepted;
}

// A new frame inherits the last frame's crop offset and picture size, so a frame with no file of
// its own matches the picture Finish copies into it.
std::unique_ptr<AnimFrame> Anim::NewFrame() {
    auto f = std::make_unique<AnimFrame>();
    if (frames.Count() > 0) {
        const AnimFrame* last = frames[frames.Count() - 1];
        std::memcpy(f->cropOffset, last->cropOffset, sizeof f->cropOffset);
        std::memcpy(f->pictureSize, last->pictureSize, sizeof f->pictureSize);
    }
    f->offset[0] = defaultOffset[0];
    f->offset[1] = defaultOffset[1];
    if (defaultFps != 0) f->speed = Fixed::FromInt(defaultFps);
    return f;
}

// At kMaxFrames the frame is not added and is destroyed on return.
bool Anim::AppendFrame(std::unique_ptr<AnimFrame> f) { return frames.Count() < kMaxFrames && frames.Add(std::move(f)); }

bool Anim::OnValue(NameId id, const Orvel::StringDynA& value) {
    // Values before an accepted root are ignored, but loading continues.
    if (!rootAccepted) return true;
    const Ids& ids = TheIds();
    AnimFrame* last = frames.Count() > 0 ? frames[frames.Count() - 1] : nullptr;
    float v = 0.0f;
    if (id == ids.anim) {
        defaultOffset[0] = defaultOffset[1] = 0.0f;
        layers[0].Clear();
        layers[1].Clear();
        defaultFps = 0;
        repeatCount = 0;
    } else if (id == ids.frame) {
        AppendFrame(NewFrame());
    } else if (id == ids.file) {
        if (last) LoadPicture(*last, value.CStr());
    } else if (id == ids.multiFrame) {
        MultiFrame(value.CStr());
    } else if (id == ids.duration) {
        // A duration of zero or less would stop the clock or run it backwards.
        if (last && ReadDecimal(value, v) && v > 0.0f) {
            // A duration of 0.05 gives 20 fps; longer than kMaxDuration counts as kMaxDuration,
            // and the result is capped at kMaxFps.
            const float fps = v > kMaxDuration ? 1.0f / kMaxDuration : 1.0f / v;
            last->speed = Fixed::FromFloat(fps > static_cast<float>(kMaxFps) ? static_cast<float>(kMaxFps) : fps);
        }
    } else if (id == ids.zoom) {
        // Zoom is halved after clamping: zoom 2 gives scale 1, and any zoom lies in 0 to 32.
        if (last && ReadDecimal(value, v)) last->scale[0] = last->scale[1] = Clamp(v, 0.0f, 64.0f) * 0.5f;
    } else if (id == ids.offsetX || id == ids.offsetY) {
        // Only frames created afterwards take this offset, through NewFrame.
        if (ReadDecimal(value, v)) defaultOffset[id == ids.offsetX ? 0 : 1] = Clamp(v, -4096.0f, 4096.0f);
    } else if (id == ids.defaultFps) {
        const int fps = value.ToInt();
        defaultFps = fps < 0 ? 0 : (fps > kMaxFps ? kMaxFps : fps);
    } else if (id == ids.loop) {
        flags |= FlagLoop;
    } else if (id == ids.repeat) {
        const int n = value.ToInt();
        repeatCount = n < 0 ? 0 : (n > kMaxRepeat ? kMaxRepeat : n);
    } else if (id == ids.replaceColor) {
        unsigned c[4];
        // Needs all four colour pairs, for example "#ff00ff80" gives 255, 0, 255, 128; otherwise
        // nothing changes.
        if (std::sscanf(value.CStr(), "#%02x%02x%02x%02x", &c[0], &c[1], &c[2], &c[3]) == 4) {
            for (int i = 0; i < 4; ++i) replaceColour[i] = static_cast<uint8_t>(c[i]);
            flags |= FlagReplaceColour;
        }
    }
    return true;
}

// Accepts %% and exactly one %u with optional 0 or - flags and at most two width digits. For
// example "run%03u.png" with 7 gives "run007.png", and "%-4u" with 12 gives "12" and two blanks.
// Any other conversion, a second %u or a trailing % returns false.
bool Anim::ExpandPattern(const char* pattern, uint32_t i, Orvel::StringDynA& out) {
    out.Clear();
    if (!pattern) return false;
    bool converted = false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out.AppendChar(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.AppendChar('%');
            continue;
        }
        bool zero = false, left = false;
        while (*p == '0' || *p == '-') {
            if (*p == '0')
                zero = true;
            else
                left = true;
            ++p;
        }
        int width = 0;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
            // Refuses a third digit, so width is at most 99.
            if (digits == 2) return false;
            width = width * 10 + (*p - '0');
        }
        if (*p != 'u' || converted) return false;
        converted = true;
        char number[16];
        std::snprintf(number, sizeof number, "%u", i);
        const int length = static_cast<int>(std::strlen(number));
        if (!left)
            for (int k = length; k < width; ++k) out.AppendChar(zero ? '0' : ' ');
        out.Append(number);
        if (left)
            for (int k = length; k < width; ++k) out.AppendChar(' ');
    }
    // Without a number every try would name the same picture.
    return converted;
}

void Anim::MultiFrame(const char* pattern) {
    Orvel::StringDynA fileName;
    for (uint32_t i = 0; i < kMultiFrameCount; ++i) {
        // A bad pattern fails the same way for every number, so the scan stops.
        if (!ExpandPattern(pattern, i, fileName)) return;
        if (frames.Count() >= kMaxFrames) return;
        std::unique_ptr<AnimFrame> f = NewFrame();
        // Missing numbers are skipped; the scan goes on.
        if (LoadPicture(*f, fileName.CStr())) AppendFrame(std::move(f));
    }
}

// Reads the file, checks the header size against the side and pixel limits, then either only
// counts the pixels (timingOnly) or decodes and splits the picture into its layers.
bool Anim::LoadPicture(AnimFrame& frame, const char* fileName) {
    std::vector<uint8_t> bytes;
    if (!SpriteFolder::Instance().Read(fileName, bytes)) return false;
    const int kind = ImageKindFromName(fileName);
    uint32_t w = 0, h = 0;
    // Both loads judge a picture by its header first, so the timing-only load
    // counts exactly the frames a full load keeps (for pictures whose body is
    // sound).
    if (!HeaderSize(bytes.data(), bytes.size(), kind, w, h)) return false;
    if (w > kMaxPictureSide || h > kMaxPictureSide) return false;
    const uint64_t pixels = static_cast<uint64_t>(w) * h;
    // The budget covers every picture of this anim since Clear.
    if (pixelsUsed + pixels > kMaxPixels) return false;
    if (timingOnly) {
        pixelsUsed += pixels;
        return true;
    }

    RgbaImage image;
    if (!DecodeImage(bytes.data(), bytes.size(), kind, image)) return false;
    // The decoded image holds the pixels now, so the file bytes are freed before splitting.
    bytes.clear();
    bytes.shrink_to_fit();
    // A body that decodes to a size other than its header's is refused, so timing-only and full
    // loads count the same pixels.
    if (image.width != w || image.height != h) return false;
    pixelsUsed += pixels;

    AnimLayers split;
    SplitAndCrop(image, ColourSplit(), layers[0].doubleSize, split);
    frame.pictureSize[0] = static_cast<float>(split.fullWidth);
    frame.pictureSize[1] = static_cast<float>(split.fullHeight);
    // A picture that is not cropped starts at its own corner, whatever the
    // frame before it was cropped to.
    frame.cropOffset[0] = static_cast<float>(split.cropX);
    frame.cropOffset[1] = static_cast<float>(split.cropY);
    frame.basePicture = split.base.Get();
    frame.colourPicture = split.colour.Get();
    if (split.base) layers[0].Add(split.base.Get());
    if (split.colour) layers[1].Add(split.colour.Get());
    return true;
}

bool Anim::OnFinish() {
    if (!rootAccepted) return false;
    Finish();
    return true;
}

// Pictures are filled in first, so the repeated copies carry them; the die adjustments come last,
// so they reach the copies as well.
void Anim::Finish() {
    const uint32_t n = frames.Count();
    // Frames without a file repeat the picture before them; without pictures
    // in both layers the renderer builds no atlas and nothing is carried over.
    if (layers[0].Count() > 0 && layers[1].Count() > 0) {
        // Each frame copies from the frame before it, which is already filled, so a run of empty
        // frames all take the last real picture; frame 0 is never filled.
        for (uint32_t i = 1; i < n; ++i) {
            AnimFrame* f = frames[i];
            if (f->HasPicture()) continue;
            f->basePicture = frames[i - 1]->basePicture.Get();
            f->colourPicture = frames[i - 1]->colourPicture.Get();
        }
    }
    // n is the count before repeating: 3 frames with repeat 2 become 9, up to kMaxFrames.
    for (int32_t r = 0; r < repeatCount; ++r) {
        for (uint32_t i = 0; i < n; ++i) {
            if (frames.Count() >= kMaxFrames) break;
            AppendFrame(std::make_unique<AnimFrame>(*frames[i]));
        }
    }
    if (name.Equals("die10"))
        for (uint32_t j = 1; j < frames.Count(); ++j) frames[j]->offset[1] = -2.0f * static_cast<float>(j);
    if (name.StartsWith("die")) {
        flags |= FlagFadeLast;
        if (frames.Count() > 0) {
            AnimFrame* lastFrame = frames[frames.Count() - 1];
            // The last frame lasts four times longer, matching the fade PrepareDraw applies to it.
            lastFrame->speed = lastFrame->speed / 4;
        }
    }
}

bool Anim::Advance(Fixed dt) {
    const int32_t n = static_cast<int32_t>(frames.Count());
    // The whole part of time indexes the current frame; at speed 20 and dt 0.05 one frame passes
    // per step.
    const int32_t i = time.Floor();
    if (i >= 0 && i < n)
        time += dt * frames[static_cast<uint32_t>(i)]->speed;
    else
        time += dt;
    const Fixed end = Fixed::FromInt(n);
    if (time >= end) {
        // Looping subtracts n once, so 4.3 with 4 frames becomes 0.3; otherwise time stays at n,
        // and false reports the end.
        time = Loops() ? time - end : end;
        return false;
    }
    return true;
}

bool Anim::PrepareDraw(float x, float y, AnimDrawList& out) const {
    out.count = 0;
    const int32_t n = static_cast<int32_t>(frames.Count());
    if (n == 0) return false;
    int32_t i = time.Floor();
    // Frac() over 65536 gives the fraction through the current frame, between 0 and 1.
    float f = static_cast<float>(time.Frac()) / 65536.0f;
    const AnimFrame* current;
    const AnimFrame* next = nullptr;
    // A negative time shows frame 0 from its start.
    if (i < 0) {
        i = 0;
        f = 0.0f;
    }
    if (i < n) {
        current = frames[static_cast<uint32_t>(i)];
        if (i + 1 < n)
            next = frames[static_cast<uint32_t>(i + 1)];
        else if (Loops())
            next = frames[0];
    } else {
        current = frames[static_cast<uint32_t>(n - 1)];
        // Past the end, the last frame is shown fully on, so a fading last frame is drawn with
        // zero colour.
        f = 1.0f;
    }
    float scale[2] = {current->scale[0], current->scale[1]};
    float base[4], colour[4];
    std::memcpy(base, baseColour, sizeof base);
    std::memcpy(colour, tint, sizeof colour);
    // Scale moves toward the next frame; the fade applies only when there is no next frame, that
    // is, on the last frame of an anim that does not loop.
    if (next) {
        for (int k = 0; k < 2; ++k) scale[k] += (next->scale[k] - current->scale[k]) * f;
    } else if (flags & FlagFadeLast) {
        for (int k = 0; k < 4; ++k) {
            base[k] *= 1.0f - f;
            colour[k] *= 1.0f - f;
        }
    }
    // For example x 100, offset 0, picture 64 wide, scale 0.5 and crop 10 give 100 - 32 + 10 = 78.
    const float left = x + current->offset[0] - current->pictureSize[0] * scale[0] + current->cropOffset[0];
    const float top = y + current->offset[1] - current->pictureSize[1] * scale[1] + current->cropOffset[1];
    const AnimPicture* pictures[2] = {current->basePicture.Get(), current->colourPicture.Get()};
    for (int layer = 0; layer < 2; ++layer) {
        const AnimPicture* p = pictures[layer];
        if (!p) continue;
        // Layers stored at double size are drawn at 1x and the others at 2x: a 32-wide picture at
        // scale 0.5 and k 2 is drawn 32 wide.
        const float k = layers[layer].doubleSize ? 1.0f : 2.0f;
        AnimQuad& q = out.quads[out.count++];
        q.picture = p;
        q.layer = layer;
        q.x = left;
        q.y = top;
        q.width = static_cast<float>(p->width) * scale[0] * k;
        q.height = static_cast<float>(p->height) * scale[1] * k;
        std::memcpy(q.colour, layer == 0 ? base : colour, sizeof q.colour);
    }
    return out.count > 0;
}

void Anim::FillClip(AnimClip& out) const {
    const int32_t n = static_cast<int32_t>(frames.Count());
    // An empty anim gets a speed of 20.
    out.SetUniform(n, n > 0 ? frames[0]->speed : Fixed::FromInt(20), Loops());
    // A clip stores the first kMaxFrames speeds; later frames run at the last stored one.
    for (int32_t i = 0; i < n && i < AnimClip::kMaxFrames; ++i)
        out.SetFrameSpeed(i, frames[static_cast<uint32_t>(i)]->speed);
}

}  // namespace GAME
