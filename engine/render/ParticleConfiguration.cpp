/*
 * Holds the settings for one particle emitter and turns them into the form the simulation reads.
 * Sanitise clamps every float to finite bounds. Build calls Sanitise, multiplies the direction
 * ranges by the speed ranges and recomputes the derived flag bits from the values. It also derives
 * fade factors, forces a point emitter when the emitter has no size and boosts alphas for flicker.
 * Build rewrites fields in place, so a second call would multiply the directions and boost the
 * alphas again.
 */
#include "ParticleConfiguration.h"

#include <cmath>
#include <initializer_list>

namespace Orvel {

namespace {

// Two floats, vectors and colours "differ" as the flag bits count it.
bool Differ(float a, float b) { return std::fabs(a - b) > 0.01f; }
// Vectors compare by their summed axis differences: (0.006, 0.006, 0) counts as different because
// 0.012 exceeds 0.01.
bool Differ(const ParticleVector& a, const ParticleVector& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) > 0.01f;
}
// Colours are bytes, so any difference counts.
bool Differ(const ParticleColour& a, const ParticleColour& b) {
    return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
}
// A range counts as a range only when its two ends differ.
template <typename T>
bool Differ(const ParticleRange<T>& r) {
    return Differ(r.first, r.second);
}

// Far beyond any layout's units, seconds or rates, and far from overflowing.
constexpr float kLimit = 1.0e6f;

// Non-finite values become 0 before clamping, because NaN would fail both comparisons.
void Clean(float& v, float low = -kLimit, float high = kLimit) {
    if (!std::isfinite(v)) v = 0.0f;
    if (v < low) v = low;
    if (v > high) v = high;
}
void Clean(ParticleVector& v) {
    Clean(v.x);
    Clean(v.y);
    Clean(v.z);
}
template <typename T>
void CleanRange(ParticleRange<T>& r) {
    Clean(r.first);
    Clean(r.second);
}
void CleanRange(ParticleRange<float>& r, float low, float high) {
    Clean(r.first, low, high);
    Clean(r.second, low, high);
}

// Adds 64 and saturates at 255. Alpha 0 goes to 64, 128, 192 and then 255, so four boosts reach
// 255 from any starting alpha.
void Boost(uint8_t& alpha) { alpha = alpha >= 192 ? 255 : static_cast<uint8_t>(alpha + 64); }

}  // namespace

float ParticleVector::Manhattan() const { return std::fabs(x) + std::fabs(y) + std::fabs(z); }

// The defaults are unit sizes, speeds and lifetimes, upward directions, a full turn of initial
// angle and a transparent end colour.
ParticleConfiguration::ParticleConfiguration() {
    const ParticleVector up{0.0f, 1.0f, 0.0f};
    emitterDirection = up;
    lifeTime = {1.0f, 1.0f};
    startSize = {1.0f, 1.0f};
    endSize = {1.0f, 1.0f};
    initialAngle = {0.0f, 360.0f};
    startDirection = {up, up};
    endDirection = {up, up};
    startSpeed = {1.0f, 1.0f};
    endSpeed = {1.0f, 1.0f};
    ParticleColour clear;
    clear.a = 0;
    endColor = {clear, clear};
}

// Fills out with pointers into this object, so they stay valid only while the object lives.
void ParticleConfiguration::AxisVectors(ParticleVector* out[kAxisVectors]) {
    ParticleVector* all[kAxisVectors] = {
        &emitterPosition,          &emitterSize,           &emitterDirection,      &startDirection.first,
        &startDirection.second,    &endDirection.first,    &endDirection.second,   &startAcceleration.first,
        &startAcceleration.second, &endAcceleration.first, &endAcceleration.second};
    for (int i = 0; i < kAxisVectors; ++i) out[i] = all[i];
}

void ParticleConfiguration::Sanitise() {
    Clean(animSpeed);
    // The emission rate cannot go negative; most other values stay within ±1e6.
    Clean(emitRate, 0.0f, kLimit);
    Clean(emitterDelay);
    Clean(emitterLifeTime);
    Clean(emitterPosition);
    Clean(emitterSize);
    Clean(emitterDirection);
    // Lifetimes are likewise kept non-negative.
    CleanRange(lifeTime, 0.0f, kLimit);
    Clean(fadeInDuration);
    Clean(fadeOutDuration);
    CleanRange(startSize);
    CleanRange(endSize);
    CleanRange(initialAngle);
    for (ParticleRange<ParticleVector>* r : {&startDirection, &endDirection, &startAcceleration, &endAcceleration}) {
        Clean(r->first);
        Clean(r->second);
    }
    CleanRange(startSpeed);
    CleanRange(endSpeed);
    CleanRange(startRotation);
    CleanRange(endRotation);
}

void ParticleConfiguration::Build() {
    // Cleaning first keeps the products below finite, at most 1e6 * 1e6 per axis.
    Sanitise();
    // 1. Directions times speeds: the direction ranges become velocity ranges.
    auto times = [](ParticleVector& v, float f) {
        v.x *= f;
        v.y *= f;
        v.z *= f;
    };
    times(startDirection.first, startSpeed.first);
    times(startDirection.second, startSpeed.second);
    times(endDirection.first, endSpeed.first);
    times(endDirection.second, endSpeed.second);

    // 2. The derived bits.
    uint32_t f = flags & (ParticleFileFlags | ParticleRunFlags);
    // Starting from only the file and run bits drops any derived bits from an earlier state, so
    // each derived bit is set only when the current values call for it. The summary bits are set
    // after the range bits they read.
    auto set = [&f](bool condition, uint32_t bit) {
        if (condition) f |= bit;
    };
    set(Differ(startColor), ParticleStartColourRange);
    set(Differ(endColor), ParticleEndColourRange);
    set(Differ(startAcceleration), ParticleStartAccelerationRange);
    set(Differ(endAcceleration), ParticleEndAccelerationRange);
    set(Differ(startDirection), ParticleStartVelocityRange);
    set(Differ(endDirection), ParticleEndVelocityRange);
    set(Differ(startSize), ParticleStartSizeRange);
    set(Differ(endSize), ParticleEndSizeRange);
    set(Differ(startRotation), ParticleStartSpinRange);
    set(Differ(endRotation), ParticleEndSpinRange);
    set(Differ(initialAngle), ParticleAngleRange);
    set(Differ(lifeTime), ParticleLifeRange);
    set(Differ(startColor) || Differ(endColor) || Differ(startColor.first, endColor.first), ParticleColourChanges);
    set(f & (ParticleStartAccelerationRange | ParticleEndAccelerationRange), ParticleAccelerationChanges);
    set(f & (ParticleStartVelocityRange | ParticleEndVelocityRange), ParticleVelocityChanges);
    set(f & (ParticleStartSizeRange | ParticleEndSizeRange), ParticleSizeChanges);
    set(f & (ParticleStartSpinRange | ParticleEndSpinRange), ParticleSpinChanges);
    set(startAcceleration.first.Manhattan() > 0.01f || startAcceleration.second.Manhattan() > 0.01f ||
            endAcceleration.first.Manhattan() > 0.01f || endAcceleration.second.Manhattan() > 0.01f,
        ParticleAccelerates);
    set(std::fabs(startRotation.first) > 0.01f || std::fabs(startRotation.second) > 0.01f ||
            std::fabs(endRotation.first) > 0.01f || std::fabs(endRotation.second) > 0.01f,
        ParticleSpins);
    set(std::fabs(fadeInDuration) > 0.001f, ParticleFadesIn);
    set(std::fabs(fadeOutDuration) > 0.001f, ParticleFadesOut);
    set(f & (ParticleFadesIn | ParticleFadesOut), ParticleFades);
    // A start colour of (255, 0, 0, 255) and an end colour with alpha 0 set ParticleColourChanges
    // even when neither one is a range.
    flags = f;

    // 3. Fade factors.
    fadeInFactor = (flags & ParticleFadesIn) ? 1.0f / fadeInDuration : 0.0f;
    // Because a fade bit needs a duration above 0.001 in magnitude, each factor stays at most 1000
    // in magnitude. A fade-out of 0.5 s gives a factor of 2.
    fadeOutFactor = (flags & ParticleFadesOut) ? 1.0f / fadeOutDuration : 0.0f;

    // 4. An emitter without size emits from its position.
    if (emitterSize.Manhattan() < 0.01f) emitterType = EmitterPoint;

    // 5. Flicker draws a particle only on some frames; brighter colours make up
    // for part of it. Four boosts saturate every alpha, so more change nothing.
    const int boosts = flickerMask < 0 ? 0 : (flickerMask > 4 ? 4 : flickerMask);
    for (int i = 0; i < boosts; ++i) {
        Boost(startColor.first.a);
        Boost(startColor.second.a);
        Boost(endColor.first.a);
        Boost(endColor.second.a);
    }
}

}  // namespace Orvel
