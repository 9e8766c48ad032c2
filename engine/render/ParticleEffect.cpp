/*
 * Runs each emitter of a particle group. Build sizes the pool and finds the texture. Advance ages,
 * kills, emits and moves particles by a scaled time step. Draw turns each living particle into a
 * turned, textured square in the shared vertex buffer and flushes it. Emit and the replacement
 * pick seed their generators through ParticleSeed, so replays with the same seed and steps give
 * the same particles. Particles sit packed in the first count records; Kill keeps them packed, and
 * Advance walks them from the end so a record that Kill moves has already been aged.
 */
#include "ParticleEffect.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "ParticleEffect_Combi.h"
#include "RAL.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"

namespace Orvel {

namespace {

// A well-mixed 32-bit value from a few (the finaliser of MurmurHash3).
uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

ParticleVector Lerp(const ParticleVector& a, const ParticleVector& b, float t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

// A value drawn between the two of a range (one draw per component).
float DrawBetween(RandomFloat& rng, const ParticleRange<float>& r) {
    return r.first + rng.Next() * (r.second - r.first);
}

// Each axis makes its own draw, so a vector range fills the box between its two corners rather
// than the line joining them.
ParticleVector DrawBetween(RandomFloat& rng, const ParticleRange<ParticleVector>& r) {
    ParticleVector v;
    v.x = r.first.x + rng.Next() * (r.second.x - r.first.x);
    v.y = r.first.y + rng.Next() * (r.second.y - r.first.y);
    v.z = r.first.z + rng.Next() * (r.second.z - r.first.z);
    return v;
}

void ColourOf(const ParticleColour& c, float out[4]) {
    out[0] = c.r / 255.0f;
    out[1] = c.g / 255.0f;
    out[2] = c.b / 255.0f;
    out[3] = c.a / 255.0f;
}

// Each channel makes its own draw, so a range from black to white can give a colour that is
// neither grey nor either end, such as a strong red.
void DrawColour(RandomFloat& rng, const ParticleRange<ParticleColour>& r, float out[4]) {
    const uint8_t a[4] = {r.first.r, r.first.g, r.first.b, r.first.a};
    const uint8_t b[4] = {r.second.r, r.second.g, r.second.b, r.second.a};
    for (int i = 0; i < 4; ++i) out[i] = (a[i] + rng.Next() * (float(b[i]) - float(a[i]))) / 255.0f;
}

// The upper-left 3 x 3 part of a column-major matrix times v.
ParticleVector Rotate(const Matrix4& m, const ParticleVector& v) {
    return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
            m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}

// Clamps to 0..255 and truncates: 0.5 gives 127, 1.2 gives 255, and negatives and NaN give 0
// because the first test fails for them.
uint8_t ColourByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

}  // namespace

// ---- ParticleVertexBuffer -----------------------------------------------

ParticleVertexBuffer& ParticleVertexBuffer::Instance() {
    // Made on first use and shared by every emitter; only one draw at a time may fill it.
    static ParticleVertexBuffer buffer;
    return buffer;
}

ParticleVertexBuffer::ParticleVertexBuffer()
    : vertices(std::make_unique<uint8_t[]>(size_t(kMaxVertices) * kVertexSize)),
      indices(std::make_unique<uint16_t[]>(kMaxQuads * 6)) {
    // Quad k uses vertices 4k to 4k+3 as two triangles sharing the edge from its vertex 1 to its
    // vertex 2; the largest index, 32767, still fits in 16 bits.
    for (uint32_t k = 0; k < kMaxQuads; ++k) {
        const uint16_t base = static_cast<uint16_t>(4 * k);
        uint16_t* q = &indices[6 * k];
        q[0] = base;
        q[1] = static_cast<uint16_t>(base + 1);
        q[2] = static_cast<uint16_t>(base + 2);
        q[3] = static_cast<uint16_t>(base + 2);
        q[4] = static_cast<uint16_t>(base + 1);
        q[5] = static_cast<uint16_t>(base + 3);
    }
}

bool ParticleVertexBuffer::AddQuad(const float xyz[4][3], const uint8_t rgba[4], const float uv[4][2]) {
    // Only whole quads are added; nothing is written when fewer than four vertex slots remain.
    if (vertexCount + 4 > kMaxVertices) return false;
    // Vertex layout: 12 bytes of position, 4 colour bytes at offset 12 and 8 bytes of texture
    // coordinates at offset 16, matching the array pointers Flush sets.
    uint8_t* p = vertices.get() + size_t(vertexCount) * kVertexSize;
    for (int i = 0; i < 4; ++i, p += kVertexSize) {
        std::memcpy(p, xyz[i], 12);
        std::memcpy(p + 12, rgba, 4);
        std::memcpy(p + 16, uv[i], 8);
    }
    vertexCount += 4;
    indexCount += 6;
    return true;
}

void ParticleVertexBuffer::Flush() {
    if (indexCount > 0 && globalAlpha >= 0.0f) {
        // Scales the alpha byte of every vertex in place, so 200 at 0.5 becomes 100; the buffer is
        // emptied afterwards, so the scaling never applies twice.
        if (globalAlpha < 1.0f)
            for (uint32_t i = 0; i < vertexCount; ++i) {
                uint8_t& a = vertices[size_t(i) * kVertexSize + 15];
                a = static_cast<uint8_t>(a * globalAlpha);
            }
        const uint8_t* base = vertices.get();
        RAL::SetClientArray(ArrayVertex, true, base, 3, TypeFloat, kVertexSize);
        RAL::SetClientArray(ArrayTexCoord, true, base + 16, 2, TypeFloat, kVertexSize);
        RAL::SetClientArray(ArrayColour, true, base + 12, 4, TypeUnsignedByte, kVertexSize);
        // Normals are switched off so that no array left enabled by earlier drawing is read.
        RAL::SetClientArray(ArrayNormal, false, nullptr, 0, TypeFloat, kVertexSize);
        RAL::DrawElements(PrimTriangles, static_cast<int>(indexCount), indices.get());
    }
    // Empties the buffer even when nothing was drawn, including when globalAlpha is negative.
    Empty();
}

// ---- ParticleEffect -----------------------------------------------------

bool ParticleEffect::Build() {
    ParticleConfiguration& c = configuration;
    // Clamped before the configuration's Build and the allocation, so the pool holds from 1 to
    // kMaxParticles + 1 records.
    if (c.maxParticles < 0) c.maxParticles = 0;
    if (c.maxParticles > kMaxParticles) c.maxParticles = kMaxParticles;
    c.Build();
    // The old pool is freed first, so a missing texture leaves the emitter inert rather than
    // holding stale particles.
    particles.reset();
    count = 0;

    // The registry names a picture by its file name without extension.
    StringDynA name;
    // Copies up to the first '.', the end of the string or a control character: "spark.png" gives
    // "spark".
    for (const char* s = c.textureFileName.CStr(); *s && *s != '.' && static_cast<unsigned char>(*s) >= 0x20; ++s)
        name.AppendChar(*s);
    texture = Resources::Instance().Get<Texture2D>(HashName(name.CStr()));
    if (!texture) return false;
    particles = std::make_unique<Particle[]>(c.maxParticles + 1);
    Reset();
    return true;
}

void ParticleEffect::Reset() {
    if (!particles) return;
    count = 0;
    spawnSerial = drawCounter = 0;
    generation = 0;
    emitAccumulator = 0.0f;
    // Set to minus the delay; Advance adds time to it and neither ages nor emits until it passes
    // zero.
    elapsed = -configuration.emitterDelay;
    configuration.flags |= ParticleEmitting | ParticleActive;
}

void ParticleEffect::SetEmitting(bool on) {
    if (!particles) return;
    if (on)
        configuration.flags |= ParticleEmitting | ParticleActive;
    else
        configuration.flags &= ~ParticleEmitting;
}

void ParticleEffect::Retrigger() {
    if (!particles) return;
    // A whole particle is already owed, so the next Advance with any positive step emits at least
    // one while emitting.
    emitAccumulator = 1.0f;
    spawnSerial = drawCounter = 0;
    // The serials start again from 1; a new generation keeps this burst's
    // particles different from the last one's.
    ++generation;
    // Positive, so the delay is skipped, and the emitter's life time counts as if one emission
    // interval had already passed.
    elapsed = configuration.emitRate > 0.0f ? 1.0f / configuration.emitRate : 0.0f;
    configuration.flags |= ParticleEmitting | ParticleActive;
}

// The same seed, generation and serial always give the same value, whatever the program's other
// generators have done.
uint32_t ParticleEffect::ParticleSeed(uint32_t serial) const {
    // Odd, so the multiplicative generator never collapses.
    return Mix(Mix(seed ^ 0x9E3779B9u) + generation * 0x85EBCA6Bu + serial * 0xC2B2AE35u) | 1u;
}

void ParticleEffect::Kill(int index) {
    // Keep-order shifts every later record down one, which costs time for each kill but keeps
    // spawn order; otherwise the last record fills the hole.
    if (configuration.flags & ParticleKeepOrder) {
        for (int i = index + 1; i < count; ++i) particles[i - 1] = particles[i];
    } else if (index != count - 1) {
        particles[index] = particles[count - 1];
    }
    --count;
}

void ParticleEffect::Emit() {
    const ParticleConfiguration& c = configuration;
    // The next free record; Advance never asks for more emissions than maxParticles minus count.
    Particle& p = particles[count];
    RandomFloat rng;
    // This is the serial the particle gets below, so its draws depend only on the seed, the
    // generation and its spawn number.
    rng.Seed(ParticleSeed(spawnSerial + 1));

    ParticleVector position = c.emitterPosition;
    if (c.emitterType == EmitterBox || c.emitterType == EmitterEllipsoid) {
        // A box emitter scales the three draws by emitterSize without normalising them, so points
        // fill a volume around emitterPosition.
        ParticleVector r;
        r.x = 0.5f * rng.NextSigned();
        r.y = 0.5f * rng.NextSigned();
        r.z = 0.5f * rng.NextSigned();
        // Normalising puts the point on the surface of an ellipsoid whose semi-axes are
        // emitterSize; a draw of zero length falls back to the +x pole.
        if (c.emitterType == EmitterEllipsoid) {
            const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
            if (length > 1e-6f) {
                r.x /= length;
                r.y /= length;
                r.z /= length;
            } else {
                r = {1.0f, 0.0f, 0.0f};
            }
        }
        position.x += r.x * c.emitterSize.x;
        position.y += r.y * c.emitterSize.y;
        position.z += r.z * c.emitterSize.z;
    }

    const uint32_t f = c.flags;
    // Each range draws only when its flag is set, and always in this order, so changing the order
    // or a flag changes the numbers that every later property gets for the same seed.
    if (f & ParticleStartColourRange)
        DrawColour(rng, c.startColor, p.startColour);
    else
        ColourOf(c.startColor.first, p.startColour);
    if (f & ParticleEndColourRange)
        DrawColour(rng, c.endColor, p.endColour);
    else
        ColourOf(c.endColor.first, p.endColour);
    p.startAcceleration =
        (f & ParticleStartAccelerationRange) ? DrawBetween(rng, c.startAcceleration) : c.startAcceleration.first;
    p.endAcceleration =
        (f & ParticleEndAccelerationRange) ? DrawBetween(rng, c.endAcceleration) : c.endAcceleration.first;
    p.startVelocity = (f & ParticleStartVelocityRange) ? DrawBetween(rng, c.startDirection) : c.startDirection.first;
    p.endVelocity = (f & ParticleEndVelocityRange) ? DrawBetween(rng, c.endDirection) : c.endDirection.first;
    p.startSize = (f & ParticleStartSizeRange) ? DrawBetween(rng, c.startSize) : c.startSize.first;
    p.endSize = (f & ParticleEndSizeRange) ? DrawBetween(rng, c.endSize) : c.endSize.first;
    p.angle = (f & ParticleAngleRange) ? DrawBetween(rng, c.initialAngle) : c.initialAngle.first;
    p.startSpin = (f & ParticleStartSpinRange) ? DrawBetween(rng, c.startRotation) : c.startRotation.first;
    p.endSpin = (f & ParticleEndSpinRange) ? DrawBetween(rng, c.endRotation) : c.endRotation.first;
    p.life = (f & ParticleLifeRange) ? DrawBetween(rng, c.lifeTime) : c.lifeTime.first;
    // A life of (almost) nothing ends at the next advance; no division by it.
    p.inverseLife = p.life > 1e-6f ? 1.0f / p.life : 0.0f;
    p.remaining = p.life;
    // The pre-increment matches the spawnSerial + 1 used for the seed above.
    p.serial = ++spawnSerial;

    // World-space particles are placed and aimed once, here, with the group's rotation and
    // position at emission, so later group moves leave them behind; local-space ones stay in
    // emitter coordinates and are transformed in Draw each frame. Rotate ignores the matrix
    // translation, so worldPosition is added on its own.
    if (!(f & ParticleLocalSpace)) {
        const Matrix4& m = owner->transform;
        position = Rotate(m, position);
        p.startVelocity = Rotate(m, p.startVelocity);
        p.endVelocity = Rotate(m, p.endVelocity);
        p.startAcceleration = Rotate(m, p.startAcceleration);
        p.endAcceleration = Rotate(m, p.endAcceleration);
        position.x += owner->worldPosition.x;
        position.y += owner->worldPosition.y;
        position.z += owner->worldPosition.z;
    }
    p.position = position;
    p.velocity = p.startVelocity;
    // The accumulated velocity change starts at the start acceleration; AdvanceParticle adds
    // acceleration times the step to it.
    p.velocityChange = p.startAcceleration;
    p.size = p.startSize;
    std::memcpy(p.colour, p.startColour, sizeof p.colour);
    ++count;
}

void ParticleEffect::AdvanceParticle(Particle& p, float d) const {
    const uint32_t f = configuration.flags;
    // The share of life left, 1 at birth falling to 0 at death. With a life of 2 and 0.5
    // remaining, s is 0.25 and a size goes three quarters of the way to its end value. A zero
    // inverseLife makes s 0, so end values apply at once.
    float s = p.remaining * p.inverseLife;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    const float t = 1.0f - s;
    if (f & ParticleSizeChanges) p.size = p.startSize * s + p.endSize * t;
    if (f & ParticleColourChanges) {
        for (int i = 0; i < 4; ++i) p.colour[i] = p.startColour[i] * s + p.endColour[i] * t;
    } else {
        // Reset from the start colour every step because the fade below scales alpha in place and
        // would otherwise compound.
        std::memcpy(p.colour, p.startColour, sizeof p.colour);
    }
    // Lerp from end to start by s, so an s of 1 gives the start velocity.
    if (f & ParticleVelocityChanges) p.velocity = Lerp(p.endVelocity, p.startVelocity, s);
    if (f & ParticleAccelerates) {
        const ParticleVector a =
            (f & ParticleAccelerationChanges) ? Lerp(p.endAcceleration, p.startAcceleration, s) : p.startAcceleration;
        p.velocityChange.x += a.x * d;
        p.velocityChange.y += a.y * d;
        p.velocityChange.z += a.z * d;
        // Position moves by the base velocity plus the accumulated change, so acceleration adds on
        // top of any interpolated velocity.
        p.position.x += (p.velocity.x + p.velocityChange.x) * d;
        p.position.y += (p.velocity.y + p.velocityChange.y) * d;
        p.position.z += (p.velocity.z + p.velocityChange.z) * d;
    } else {
        p.position.x += p.velocity.x * d;
        p.position.y += p.velocity.y * d;
        p.position.z += p.velocity.z * d;
    }
    if (f & ParticleSpins) {
        p.angle += d * ((f & ParticleSpinChanges) ? p.startSpin * s + p.endSpin * t : p.startSpin);
        // Kept small so the angle keeps its precision over a long life.
        p.angle = std::fmod(p.angle, 360.0f);
    }
    if (f & ParticleFades) {
        const float age = p.life - p.remaining;
        // Fade-in takes precedence while it lasts; fade-out applies only after it. Each multiplies
        // alpha by a time (age or remaining life) times its configured factor.
        if ((f & ParticleFadesIn) && age < configuration.fadeInDuration)
            p.colour[3] *= age * configuration.fadeInFactor;
        else if ((f & ParticleFadesOut) && p.remaining < configuration.fadeOutDuration)
            p.colour[3] *= p.remaining * configuration.fadeOutFactor;
    }
}

int ParticleEffect::Advance(float dt) {
    ParticleConfiguration& c = configuration;
    if (!particles || !(c.flags & ParticleActive)) return count;
    // Time only runs forwards here; the limit keeps every product finite.
    float d = dt * c.animSpeed;
    // Negative, zero and NaN steps all become 0.
    if (!(d > 0.0f)) d = 0.0f;
    if (d > 1.0e6f) d = 1.0e6f;

    // The step that ends the delay counts in full. With a delay of 0.5 and steps of 0.2, elapsed
    // goes -0.3, -0.1 and then 0.1, and that third step ages and emits with d = 0.2.
    if (elapsed < 0.0f) {
        elapsed += d;
        if (elapsed <= 0.0f) return count;
    } else {
        elapsed += d;
    }
    // Truncates the living count when maxParticles was lowered while particles lived.
    if (c.maxParticles < count) count = c.maxParticles;

    // Walks backwards, so any record Kill moves into slot i comes from a slot that has already
    // been aged.
    for (int i = count - 1; i >= 0; --i) {
        particles[i].remaining -= d;
        if (particles[i].remaining <= 0.0f) Kill(i);
    }

    if (c.flags & ParticleEmitting) {
        // The step that reaches the life time still emits; life times of 0.01 or less never end
        // emission.
        if (c.emitterLifeTime > 0.01f && c.emitterLifeTime <= elapsed) c.flags &= ~ParticleEmitting;
        // Fractions carry over: at 30 per second and d = 0.05 the accumulator reaches 1.5, so one
        // particle is emitted and 0.5 is kept.
        emitAccumulator += d * c.emitRate;
        const float whole = std::floor(emitAccumulator);
        if (whole >= 1.0f) {
            emitAccumulator -= whole;
            // More than a full pool more than what is alive changes nothing
            // but the number of replacement picks, which this bounds.
            const float cap = 2.0f * c.maxParticles + 1.0f;
            int n = static_cast<int>(whole < cap ? whole : cap);
            const int overflow = count + n - c.maxParticles;
            // More particles are wanted than the pool holds; only the free slots are filled this
            // step.
            if (overflow > 0) {
                if (c.flags & ParticleReplace) {
                    for (int k = 0; k < overflow; ++k) {
                        if (count > 0) {
                            // Replace marks particles as having no life left, chosen from the seed
                            // so replays match, and picks can repeat. The marked particles die at
                            // the next Advance's ageing, so new particles take their places one
                            // step later.
                            const uint32_t pick = Mix(ParticleSeed(spawnSerial) + uint32_t(k) * 0x27D4EB2Fu);
                            particles[pick % uint32_t(count)].remaining = 0.0f;
                        } else if (k <= c.maxParticles) {
                            particles[k].remaining = 0.0f;
                        }
                    }
                }
                n -= overflow;
            }
            for (int i = 0; i < n; ++i) Emit();
        }
    } else if (count == 0) {
        // With no emission and nothing alive, the emitter goes quiet: Advance and Draw return at
        // once until Reset, SetEmitting(true) or Retrigger.
        c.flags &= ~ParticleActive;
    }

    // Particles emitted this step also move by the full step.
    for (int i = count - 1; i >= 0; --i) AdvanceParticle(particles[i], d);
    return count;
}

void ParticleEffect::Draw() {
    const ParticleConfiguration& c = configuration;
    if (!particles || !(c.flags & ParticleActive) || count == 0) return;
    // An unknown blend mode leaves the current blend state as it is.
    switch (c.blendMode) {
        case ParticleBlendAdditive:
            RAL::Enable(CapBlend);
            RAL::SetBlend(BlendSrcAlpha, BlendOne);
            break;
        case ParticleBlendAlpha:
            RAL::Enable(CapBlend);
            RAL::SetBlend(BlendSrcAlpha, BlendOneMinusSrcAlpha);
            break;
        case ParticleBlendOpaque: RAL::Disable(CapBlend); break;
        default: break;
    }
    if (texture) texture->Bind();

    ParticleVertexBuffer& buffer = ParticleVertexBuffer::Instance();
    ++drawCounter;
    const uint32_t mask = static_cast<uint32_t>(c.flickerMask);
    // Flicker with mask 1: odd draws show odd serials and even draws show even ones, so each
    // particle shows every other frame. A mask of 0 shows every particle.
    const uint32_t phase = mask & drawCounter;
    // Only as many particles as the buffer has room for are drawn; the rest of the pool is skipped
    // this frame.
    const uint32_t room = ParticleVertexBuffer::kMaxQuads - buffer.QuadsUsed();
    const int n = static_cast<uint32_t>(count) < room ? count : static_cast<int>(room);
    static const float uv[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    // Draws the first n records, from the last of them down.
    for (int i = n - 1; i >= 0; --i) {
        const Particle& p = particles[i];
        if (mask != 0 && (p.serial & mask) != phase) continue;
        ParticleVector at = p.position;
        if (c.flags & ParticleLocalSpace) {
            at = Rotate(owner->transform, at);
            at.x += owner->worldPosition.x;
            at.y += owner->worldPosition.y;
            at.z += owner->worldPosition.z;
        }
        const float radians = p.angle * 3.14159265358979f / 180.0f;
        // Builds a square of half-side size turned by angle. At angle 0 the corners are (x−size,
        // y+size), (x−size, y−size), (x+size, y+size) and (x+size, y−size), with texture v equal
        // to 1 along the top edge. z stays constant, so the squares lie in the xy plane.
        const float cs = std::cos(radians) * p.size, sn = std::sin(radians) * p.size;
        const float xyz[4][3] = {{at.x + sn - cs, at.y + cs + sn, at.z},
                                 {at.x - cs - sn, at.y + sn - cs, at.z},
                                 {at.x + cs + sn, at.y + cs - sn, at.z},
                                 {at.x + cs - sn, at.y - cs - sn, at.z}};
        const uint8_t rgba[4] = {ColourByte(p.colour[0]), ColourByte(p.colour[1]), ColourByte(p.colour[2]),
                                 ColourByte(p.colour[3])};
        buffer.AddQuad(xyz, rgba, uv);
    }
    // Flushed once per emitter because each emitter binds its own texture and blend mode.
    buffer.Flush();
}

}  // namespace Orvel
