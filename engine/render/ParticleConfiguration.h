#pragma once
// The settings of one particle emitter, as a particle file gives them, and
// the flag bits that Build derives from them. A range is two values that each
// new particle draws between; a flag bit says whether the two differ, so the
// draw and the change over a particle's life are only done where they matter.
#include <cstdint>

#include "engine/core/TString.h"

namespace Orvel {

struct ParticleVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    float& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
    float Manhattan() const;
};

struct ParticleColour {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

template <typename T>
struct ParticleRange {
    T first{};
    T second{};
};

enum ParticleFlag : uint32_t {
    ParticleKeepOrder = 0x2,
    ParticleReplace = 0x4,
    ParticleLocalSpace = 0x8,
    ParticleEmitting = 0x10,
    ParticleActive = 0x20,
    ParticleStartColourRange = 0x40,
    ParticleEndColourRange = 0x80,
    ParticleStartAccelerationRange = 0x100,
    ParticleEndAccelerationRange = 0x200,
    ParticleStartVelocityRange = 0x400,
    ParticleEndVelocityRange = 0x800,
    ParticleStartSizeRange = 0x1000,
    ParticleEndSizeRange = 0x2000,
    ParticleStartSpinRange = 0x4000,
    ParticleEndSpinRange = 0x8000,
    ParticleAngleRange = 0x10000,
    ParticleLifeRange = 0x20000,
    ParticleColourChanges = 0x80000,
    ParticleAccelerationChanges = 0x100000,
    ParticleVelocityChanges = 0x200000,
    ParticleSizeChanges = 0x400000,
    ParticleSpinChanges = 0x800000,
    ParticleAccelerates = 0x1000000,
    ParticleSpins = 0x2000000,
    ParticleFadesIn = 0x4000000,
    ParticleFadesOut = 0x8000000,
    ParticleFades = 0x10000000,
    // What a file sets; Build recomputes everything else but the run-time bits.
    ParticleFileFlags = ParticleKeepOrder | ParticleReplace | ParticleLocalSpace,
    ParticleRunFlags = ParticleEmitting | ParticleActive,
};

enum ParticleEmitterType : int {
    EmitterBox = 0,
    EmitterEllipsoid = 1,
    EmitterPoint = 2,
};

enum ParticleBlendMode : int {
    ParticleBlendAdditive = 0,
    ParticleBlendAlpha = 1,
    ParticleBlendOpaque = 2,
};

struct ParticleConfiguration {
    ParticleConfiguration();

    int maxParticles = 100;
    float animSpeed = 1.0f;
    uint32_t flags = 0;
    float emitRate = 100.0f;
    float emitterDelay = 0.0f;
    float emitterLifeTime = 0.0f;  // 0: endless
    int emitterType = EmitterEllipsoid;
    ParticleVector emitterPosition;
    ParticleVector emitterSize;
    ParticleVector emitterDirection;  // kept and transformed, not used by emission
    ParticleRange<float> lifeTime;
    float fadeInDuration = 0.05f;
    float fadeOutDuration = 0.0f;
    ParticleRange<float> startSize, endSize;                     // half the side of the square
    ParticleRange<float> initialAngle;                           // degrees
    ParticleRange<ParticleVector> startDirection, endDirection;  // velocities after Build
    ParticleRange<ParticleVector> startAcceleration, endAcceleration;
    ParticleRange<float> startSpeed, endSpeed;
    ParticleRange<float> startRotation, endRotation;  // degrees per second
    int blendMode = ParticleBlendAdditive;
    StringDynA textureFileName;
    ParticleRange<ParticleColour> startColor, endColor;
    int flickerMask = 0;
    float fadeInFactor = 0.0f, fadeOutFactor = 0.0f;

    // Build steps 1 to 5: directions become velocities, the flag bits are
    // recomputed, the fade factors set, a size-less emitter becomes a point
    // and flicker brightens the colours. Once per emitter.
    void Build();
    // Every number a finite value within bounds (files are untrusted, and
    // scaling can overflow).
    void Sanitise();
    // The vectors that "scale_axis" and "swap_axis" change (kAxisVectors of them).
    static constexpr int kAxisVectors = 11;
    void AxisVectors(ParticleVector* out[kAxisVectors]);
};

}  // namespace Orvel
