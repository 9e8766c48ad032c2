/*
 * Holds one Anim per player animation in a process-wide set that is created on first use, and
 * loads each file at most once, on request. It turns their frame timing into the simulation's
 * AnimTiming. The timing loads build short-lived Anims with timingOnly set, so no picture is
 * decoded and the shared set is left as it is. The loaded flags keep a second Load from appending
 * the same frames again.
 */
#include "Animations.h"

#include <memory>

#include "game/match/WorldFile.h"

namespace GAME {

namespace {

// Entry i is the name of animation i and of its file xml/<name>.xml; Name, the constructor and
// LoadTiming all index this table.
const char* const kNames[Animations::kCount] = {
    "die00",        "die01",          "die02",          "die03",           "die04",       "die05",     "die06",
    "die07",        "die08",          "die09",          "die10",           "die11",       "die12",     "die13",
    "die14",        "die15",          "die16",          "walk_up",         "walk_down",   "walk_left", "walk_right",
    "walk_bomb_up", "walk_bomb_down", "walk_bomb_left", "walk_bomb_right", "kick_up",     "kick_down", "kick_left",
    "kick_right",   "punch_up",       "punch_down",     "punch_left",      "punch_right", "bomb",      "jelly_bomb",
    "trigger_bomb", "exp_center",     "exp_up",         "exp_down",        "exp_left",    "exp_right", "exp_up_end",
    "exp_down_end", "exp_left_end",   "exp_right_end",  "willdie00",       "willdie01",   "willdie02", "willdie03",
    "willdie04",    "willdie05",
};

Animations* g_animations = nullptr;

// The world pictures' mode: no colour split.
constexpr int kWorldMode = 2;

// Sets the replace colour to white with zero alpha, which is also the Anim field's initial value,
// before a file is read.
void ResetReplaceColour(Anim& a) {
    a.replaceColour[0] = a.replaceColour[1] = a.replaceColour[2] = 255;
    a.replaceColour[3] = 0;
}

}  // namespace

const char* Animations::Name(int index) { return index >= 0 && index < kCount ? kNames[index] : nullptr; }

Animations& Animations::Instance() {
    if (!g_animations) g_animations = new Animations();
    return *g_animations;
}

bool Animations::Exists() { return g_animations != nullptr; }

void Animations::Reset() {
    delete g_animations;
    g_animations = nullptr;
}

Animations::Animations() {
    for (int i = 0; i < kCount; ++i) {
        anims[i] = std::make_unique<Anim>(kNames[i], 0);
        loaded[i] = false;
    }
}

Animations::~Animations() = default;

bool Animations::Load(int index) {
    if (index >= kCount) return false;
    // A negative index loads every animation. Load(i) is written before && so that it runs for
    // every index even after one has failed.
    if (index < 0) {
        bool all = true;
        for (int i = 0; i < kCount; ++i) all = Load(i) && all;
        return all;
    }
    if (loaded[index]) return true;
    ResetReplaceColour(*anims[index]);
    // A failed load leaves the flag false, so a later call reads the file again.
    loaded[index] = anims[index]->Load();
    return loaded[index];
}

std::unique_ptr<AnimInstance[]> Animations::MakeInstances(const uint8_t colour[4]) const {
    auto list = std::make_unique<AnimInstance[]>(kCount);
    for (int i = 0; i < kCount; ++i) {
        list[i].anim = anims[i].get();
        // 0.003921569 is 1/255: byte 255 becomes 1.0 and byte 128 about 0.502.
        for (int k = 0; k < 4; ++k) list[i].tint[k] = static_cast<float>(colour[k]) * 0.003921569f;
    }
    return list;
}

void Animations::FillTiming(AnimTiming& out) const {
    for (int i = 0; i < kCount; ++i)
        if (anims[i]->FrameCount() > 0) anims[i]->FillClip(out.player[i]);
}

bool Animations::LoadTiming(AnimTiming& out) {
    bool all = true;
    for (int i = 0; i < kCount; ++i) {
        // Each file goes into a temporary Anim that is freed at the end of the iteration. A file
        // that fails or has no frames leaves its clip in out untouched and makes the result false.
        Anim a(kNames[i], 0);
        a.timingOnly = true;
        ResetReplaceColour(a);
        if (a.Load() && a.FrameCount() > 0)
            a.FillClip(out.player[i]);
        else
            all = false;
    }
    return all;
}

bool Animations::LoadClipTiming(const char* animationName, AnimClip& out) {
    if (!animationName || !*animationName) return false;
    Anim a(animationName, kWorldMode);
    a.timingOnly = true;
    if (!a.Load() || a.FrameCount() == 0) return false;
    a.FillClip(out);
    return true;
}

// A world file that loads always succeeds. If its brick animation is empty, unreadable or has no
// frames, brickBreak gets the default brick timing instead.
bool AnimatedWorldSource::LoadWorld(int32_t index, WorldInfo& out) {
    WorldFile file;
    if (!file.Load(index)) return false;
    out.flags = file.flags;
    out.arrowVariant = file.arrowVariant;
    if (!Animations::LoadClipTiming(file.brickAnimation.CStr(), out.brickBreak))
        AnimTiming::MakeDefaultBrick(out.brickBreak);
    return true;
}

}  // namespace GAME
