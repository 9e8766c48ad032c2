#pragma once
// One particle emitter: its configuration, a fixed pool of particle records
// (allocated once, reused), emission, ageing and drawing into the shared
// particle vertex buffer.
//
// Randomness. Particles never draw from the process-wide generators: what a
// particle gets (place, colours, speeds, sizes, angle, life) comes from a
// generator seeded by the emitter's seed, its emission generation and the
// particle's spawn number alone, and the particle that "replace_particles"
// kills is picked the same way. So the same effect given the same steps and
// commands shows the same particles, whatever else the program draws from its
// generators (a match in the background, another effect, a layout's "?r").
#include <cstdint>
#include <memory>

#include "Matrix4.h"
#include "ParticleConfiguration.h"
#include "Texture.h"
#include "engine/core/RefCounting.h"

namespace Orvel {

class ParticleEffect_Combi;

struct Particle {
    ParticleVector position;
    float colour[4] = {0, 0, 0, 0};
    ParticleVector velocity;
    ParticleVector velocityChange;
    float size = 0.0f;
    float angle = 0.0f;
    float remaining = 0.0f;
    float life = 0.0f;
    float inverseLife = 0.0f;
    float startColour[4] = {0, 0, 0, 0};
    float endColour[4] = {0, 0, 0, 0};
    ParticleVector startVelocity, endVelocity;
    ParticleVector startAcceleration, endAcceleration;
    float startSize = 0.0f, endSize = 0.0f;
    float startSpin = 0.0f, endSpin = 0.0f;
    uint32_t serial = 0;
};

// The one vertex buffer all emitters draw through: 8192 quads of 24-byte
// vertices (x, y, z; R, G, B, A bytes; u, v) with indices filled once.
class ParticleVertexBuffer {
public:
    static constexpr uint32_t kMaxQuads = 8192;
    static constexpr uint32_t kMaxVertices = kMaxQuads * 4;
    static constexpr uint32_t kVertexSize = 24;

    static ParticleVertexBuffer& Instance();

    void Empty() { vertexCount = indexCount = 0; }
    uint32_t QuadsUsed() const { return vertexCount / 4; }
    // Appends one quad; false when the buffer is full.
    bool AddQuad(const float xyz[4][3], const uint8_t rgba[4], const float uv[4][2]);
    // Draws what is in the buffer with globalAlpha applied (nothing when it is
    // negative) and empties it.
    void Flush();

    const uint8_t* Vertices() const { return vertices.get(); }
    uint32_t VertexCount() const { return vertexCount; }
    uint32_t IndexCount() const { return indexCount; }

    float globalAlpha = 1.0f;

private:
    ParticleVertexBuffer();
    std::unique_ptr<uint8_t[]> vertices;
    std::unique_ptr<uint16_t[]> indices;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

class ParticleEffect {
public:
    // Largest pool of one emitter: a draw shows at most this many anyway.
    static constexpr int kMaxParticles = static_cast<int>(ParticleVertexBuffer::kMaxQuads);

    explicit ParticleEffect(ParticleEffect_Combi* group) : owner(group) {}
    ParticleEffect(const ParticleEffect&) = delete;
    ParticleEffect& operator=(const ParticleEffect&) = delete;

    // After loading: derives the flags, allocates the pool and looks the
    // texture up in the registry. False (and the emitter stays inert for good)
    // when there is no such texture.
    bool Build();
    // All particles die; the emitter starts over with its delay, emitting.
    void Reset();
    // Emitting or not; living particles run out either way.
    void SetEmitting(bool on);
    // Emits at the next advance, without the delay; keeps living particles.
    void Retrigger();
    // Ages, emits and moves the particles by dt seconds; the living count.
    int Advance(float dt);
    // Adds the particles to the shared vertex buffer and draws them.
    void Draw();

    bool IsInert() const { return !particles; }
    bool IsActive() const { return (configuration.flags & ParticleActive) != 0; }
    bool IsEmitting() const { return (configuration.flags & ParticleEmitting) != 0; }
    int Count() const { return count; }
    const Particle* ParticleAt(int index) const { return index >= 0 && index < count ? &particles[index] : nullptr; }
    Texture2D* GetTexture() const { return texture.Get(); }
    // Mixed into every particle's random draws (the group sets it).
    void SetSeed(uint32_t value) { seed = value; }

    ParticleConfiguration configuration;
    float emitAccumulator = 0.0f;
    float elapsed = 0.0f;  // emitter time; negative during the delay
    uint32_t spawnSerial = 0;
    uint32_t drawCounter = 0;

private:
    void Emit();
    void Kill(int index);
    void AdvanceParticle(Particle& p, float d) const;
    uint32_t ParticleSeed(uint32_t serial) const;

    std::unique_ptr<Particle[]> particles;  // maxParticles + 1 records; null while inert
    int count = 0;
    uint32_t seed = 0;
    uint32_t generation = 0;  // emission bursts since the last Reset
    SmartPointer<Texture2D> texture;
    ParticleEffect_Combi* owner;
};

}  // namespace Orvel
