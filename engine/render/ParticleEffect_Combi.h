#pragma once
// A particle effect as the registry loads it (kind 8): a group of emitters
// read from one small XML file, advanced and drawn by a layout item at the
// item's position with the item's alpha.
//
// The group is driven by the layout's clock: AdvanceTo(time) runs the
// simulation in fixed steps of kStep seconds up to that time, so the
// particles shown at a time do not depend on the frame rate that got there.
// Every particle's random values come from the group's seed, the emitter and
// the particle's spawn number (see ParticleEffect.h), never from a generator
// the rest of the program advances.
#include <cstddef>
#include <cstdint>

#include "Matrix4.h"
#include "ParticleEffect.h"
#include "engine/core/Array.h"
#include "engine/core/ResourceObject.h"
#include "engine/core/TString.h"

namespace Orvel {

class ParticleEffect_Combi : public ResourceObject {
public:
    static constexpr int kResourceKind = 8;
    // Limits for untrusted files; no effect of ours comes near them.
    static constexpr uint32_t kMaxEmitters = 32;
    static constexpr int kMaxTotalParticles = 32768;
    static constexpr size_t kMaxTextSize = 1u << 20;  // the file with its includes
    static constexpr int kMaxIncludes = 32;
    // The simulation step of AdvanceTo, and how far it catches up at most.
    static constexpr float kStep = 1.0f / 120.0f;
    static constexpr float kMaxCatchUp = 4.0f;

    explicit ParticleEffect_Combi(int ownerResourceId = 0);
    ~ParticleEffect_Combi() override;

    // Reads a file (unprotects it, expands its includes, parses it), builds
    // the emitters and leaves them not emitting. False when the file is
    // refused; an emitter without its texture does not fail the load but
    // stays inert. A failed load leaves no emitters.
    bool Load(const char* text, size_t size);
    bool LoadResource(const FileData& file) override;

    // Advances every emitter by dt seconds (times the group's speed).
    void Advance(float dt);
    // Advances in fixed steps up to the layout time `time`. The first call,
    // and any call with a time before the last one, only sets the clock; a
    // jump of more than kMaxCatchUp is simulated for its last kMaxCatchUp.
    void AdvanceTo(float time);
    // The next AdvanceTo only sets the clock (a user's clock starts over).
    void RestartClock() { clockSet = false; }
    // Where the drawing item places the group, and its rotation and scale.
    void SetPosition(float x, float y, float z = 0.0f);
    void SetTransform(const Matrix4& m) { transform = m; }
    // Draws every emitter at worldPosition with `alpha` (set both first).
    void Draw();
    // SetPosition, alpha and Draw in one.
    void Draw(float x, float y, float itemAlpha);

    // Item commands: "!enable" SetEmitting(true), "!disable"
    // SetEmitting(false), "!spawn" Retrigger().
    void Reset();
    void SetEmitting(bool on);
    void Retrigger();

    // Varies the particles of two uses of one effect; 0 after loading means
    // the seed comes from the resource id.
    void SetSeed(uint32_t value);

    uint32_t EmitterCount() const { return effects.Count(); }
    ParticleEffect* EmitterAt(uint32_t i) const { return i < effects.Count() ? effects[i] : nullptr; }
    // Living particles after the last advance (the sum of the pool sizes right after loading).
    int Total() const { return total; }
    bool AllTexturesFound() const { return texturesFound; }

    Array<ParticleEffect*, DeletePolicy_Delete> effects;
    float animSpeed = 1.0f;
    ParticleVector worldPosition;
    Matrix4 transform;
    int total = 0;
    ParticleVector groupOffset;
    int resourceId;
    bool drawn = false;
    float alpha = 1.0f;

private:
    friend class ParticleFileReader;
    void Clear();

    bool texturesFound = false;
    bool clockSet = false;
    double clockTime = 0.0;  // the layout time the simulation has reached
};

}  // namespace Orvel
