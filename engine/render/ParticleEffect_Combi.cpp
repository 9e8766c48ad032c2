/*
 * Loads a particle group from a text file and drives all its emitters together. Load clears the
 * group, unprotects the text and expands includes. ParticleFileReader's callbacks then create an
 * emitter for each "effect" element and fill its configuration, or apply group settings. Pool
 * sizes are bounded before each emitter's Build allocates. After loading, SetSeed gives each
 * emitter its own seed and emission is off; AdvanceTo turns clock time into fixed steps for
 * Advance, and Draw sets shared render state and draws the emitters one by one.
 */
#include "ParticleEffect_Combi.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "RAL.h"
#include "engine/core/FileData.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/SimpleXML.h"
#include "engine/core/TextIncludes.h"

namespace Orvel {

namespace {

// Spreads every input bit over the output; used to derive the emitter seeds.
uint32_t MixSeed(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// ---- values of the "value" and "value2" attributes ----

int ReadInt(const StringDynA& text) {
    errno = 0;
    const long v = std::strtol(text.CStr(), nullptr, 10);
    // Clamped to ±1e9 so sums such as maxParticles + 1 stay within int; text without a number
    // gives 0.
    if (v > 1000000000L) return 1000000000;
    if (v < -1000000000L) return -1000000000;
    return static_cast<int>(v);
}

float ReadFloat(const char* text, const char** end = nullptr) {
    char* stop = nullptr;
    const double v = std::strtod(text, &stop);
    if (end) *end = stop;
    // Infinite values, NaN and magnitudes above 1e9 read as 0; end still reports where parsing
    // stopped, which equals text when no number was found.
    if (!std::isfinite(v) || std::fabs(v) > 1.0e9) return 0.0f;
    return static_cast<float>(v);
}

float ReadFloat(const StringDynA& text) { return ReadFloat(text.CStr()); }

// Up to three numbers separated by ","; missing components are 0.
ParticleVector ReadVector(const StringDynA& text) {
    // "1, 2" gives (1, 2, 0); parsing stops at the first gap, so "1,,3" gives (1, 0, 0).
    ParticleVector v;
    const char* p = text.CStr();
    for (int axis = 0; axis < 3; ++axis) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* end = p;
        const float f = ReadFloat(p, &end);
        if (end == p) break;
        v[axis] = f;
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') break;
        ++p;
    }
    return v;
}

// "#RRGGBBAA"; components not given are 255.
ParticleColour ReadColour(const StringDynA& text) {
    unsigned c[4] = {255, 255, 255, 255};
    // sscanf stops at the first mismatch, so "#FF8000" sets r, g and b and leaves a at 255, and
    // text without a leading '#' leaves all four at 255.
    std::sscanf(text.CStr(), "#%02x%02x%02x%02x", &c[0], &c[1], &c[2], &c[3]);
    ParticleColour out;
    out.r = static_cast<uint8_t>(c[0]);
    out.g = static_cast<uint8_t>(c[1]);
    out.b = static_cast<uint8_t>(c[2]);
    out.a = static_cast<uint8_t>(c[3]);
    return out;
}

struct ElementIds {
    // Hashed once, on the first call to Ids; elements are matched by these hashes, and any other
    // name is ignored.
    NameId effect = HashName("effect"), maxParticles = HashName("max_particles"), animSpeed = HashName("anim_speed"),
           emitterRate = HashName("emitter_rate"), emitterDelay = HashName("emitter_delay"),
           emitterLifeTime = HashName("emitter_life_time"), emitterType = HashName("emitter_type"),
           emitterPosition = HashName("emitter_position"), emitterSize = HashName("emitter_size"),
           emitterDirection = HashName("emitter_direction"), lifeTime = HashName("life_time"),
           fadeIn = HashName("fade_in_duration"), fadeOut = HashName("fade_out_duration"),
           startSize = HashName("start_size"), endSize = HashName("end_size"), initialAngle = HashName("initial_angle"),
           startDirection = HashName("start_direction"), endDirection = HashName("end_direction"),
           startAcceleration = HashName("start_acceleration"), endAcceleration = HashName("end_acceleration"),
           startSpeed = HashName("start_speed"), endSpeed = HashName("end_speed"),
           startRotation = HashName("start_rotation"), endRotation = HashName("end_rotation"),
           blendMode = HashName("blend_mode"), texture = HashName("texture_file_name"),
           startColor = HashName("start_color"), endColor = HashName("end_color"), flicker = HashName("flicker"),
           keepOrder = HashName("keep_order"), replace = HashName("replace_particles"),
           localSpace = HashName("local_space"), scaleAll = HashName("scale_all"), scaleAxis = HashName("scale_axis"),
           swapAxis = HashName("swap_axis");
};

const ElementIds& Ids() {
    static const ElementIds ids;
    return ids;
}

}  // namespace

// ---- the file reader ----------------------------------------------------

class ParticleFileReader : public SimpleXML {
public:
    explicit ParticleFileReader(ParticleEffect_Combi& g) : group(g) {}

    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        // After a failure the rest of the file is skipped, and Load then discards everything read.
        if (failed) return true;
        const ElementIds& id = Ids();
        const NameId element = HashName(name.CStr());
        const StringDynA& value = attributes.Get("value");
        const StringDynA& value2 = attributes.Get("value2");
        if (element == id.effect) {
            if (group.effects.Count() >= ParticleEffect_Combi::kMaxEmitters) {
                failed = true;
                return true;
            }
            auto made = std::make_unique<ParticleEffect>(&group);
            ParticleEffect* e = made.get();
            // Add refusing the emitter also fails the whole load.
            if (!group.effects.Add(std::move(made))) {
                failed = true;
                return true;
            }
            current = e;
            return true;
        }
        // Elements inside an effect configure that effect; elements outside it belong to the
        // group. An "effect" that opens while another is open replaces it as current.
        if (current) {
            Emitter(current->configuration, element, value, value2);
            return true;
        }
        Group(element, value, value2);
        return true;
    }

    bool OnElementEnd(const StringDynA& name) override {
        // On closing, the group offset read so far is added to the position, so a group
        // "emitter_position" that comes after an effect does not move it.
        if (HashName(name.CStr()) == Ids().effect && current) {
            ParticleVector& p = current->configuration.emitterPosition;
            p.x += group.groupOffset.x;
            p.y += group.groupOffset.y;
            p.z += group.groupOffset.z;
            current = nullptr;
        }
        return true;
    }

    bool failed = false;

private:
    void Emitter(ParticleConfiguration& c, NameId element, const StringDynA& value, const StringDynA& value2) {
        const ElementIds& id = Ids();
        auto range = [&](ParticleRange<float>& r) {
            r.first = ReadFloat(value);
            r.second = ReadFloat(value2);
        };
        auto vectors = [&](ParticleRange<ParticleVector>& r) {
            r.first = ReadVector(value);
            r.second = ReadVector(value2);
        };
        if (element == id.maxParticles) {
            c.maxParticles = ReadInt(value);
            // A negative pool size is no size: the whole file is refused.
            if (c.maxParticles < 0) failed = true;
        } else if (element == id.animSpeed) {
            // Speeds are given in percent: 100 gives 1.0.
            c.animSpeed = ReadFloat(value) * 0.01f;
        } else if (element == id.emitterRate) {
            // Read as an integer, so "12.5" gives 12.
            c.emitRate = static_cast<float>(ReadInt(value));
        } else if (element == id.emitterDelay) {
            c.emitterDelay = ReadFloat(value);
        } else if (element == id.emitterLifeTime) {
            c.emitterLifeTime = ReadFloat(value);
        } else if (element == id.emitterType) {
            c.emitterType = ReadInt(value);
        } else if (element == id.emitterPosition) {
            c.emitterPosition = ReadVector(value);
        } else if (element == id.emitterSize) {
            c.emitterSize = ReadVector(value);
        } else if (element == id.emitterDirection) {
            c.emitterDirection = ReadVector(value);
        } else if (element == id.lifeTime) {
            range(c.lifeTime);
        } else if (element == id.fadeIn) {
            c.fadeInDuration = ReadFloat(value);
        } else if (element == id.fadeOut) {
            c.fadeOutDuration = ReadFloat(value);
        } else if (element == id.startSize) {
            range(c.startSize);
        } else if (element == id.endSize) {
            range(c.endSize);
        } else if (element == id.initialAngle) {
            range(c.initialAngle);
        } else if (element == id.startDirection) {
            vectors(c.startDirection);
        } else if (element == id.endDirection) {
            vectors(c.endDirection);
        } else if (element == id.startAcceleration) {
            vectors(c.startAcceleration);
        } else if (element == id.endAcceleration) {
            vectors(c.endAcceleration);
        } else if (element == id.startSpeed) {
            range(c.startSpeed);
        } else if (element == id.endSpeed) {
            range(c.endSpeed);
        } else if (element == id.startRotation) {
            range(c.startRotation);
        } else if (element == id.endRotation) {
            range(c.endRotation);
        } else if (element == id.blendMode) {
            c.blendMode = ReadInt(value);
        } else if (element == id.texture) {
            // Build later uses only the part before the first '.'.
            c.textureFileName = value;
        } else if (element == id.startColor) {
            c.startColor = {ReadColour(value), ReadColour(value2)};
        } else if (element == id.endColor) {
            c.endColor = {ReadColour(value), ReadColour(value2)};
        } else if (element == id.flicker) {
            c.flickerMask = ReadInt(value);
        } else if (element == id.keepOrder) {
            // The element's presence alone sets these flags; their values are not read.
            c.flags |= ParticleKeepOrder;
        } else if (element == id.replace) {
            c.flags |= ParticleReplace;
        } else if (element == id.localSpace) {
            c.flags |= ParticleLocalSpace;
        }
    }

    void Group(NameId element, const StringDynA& value, const StringDynA& value2) {
        const ElementIds& id = Ids();
        if (element == id.animSpeed) {
            group.animSpeed = ReadFloat(value) * 0.01f;
        } else if (element == id.emitterPosition) {
            group.groupOffset = ReadVector(value);
        } else if (element == id.scaleAll) {
            const float f = ReadFloat(value);
            // Group scaling and axis changes apply only to the effects read so far, so where they
            // sit in the file matters.
            for (ParticleEffect* e : group.effects) ScaleAll(e->configuration, f);
        } else if (element == id.scaleAxis) {
            const int axis = ReadInt(value);
            const float f = ReadFloat(value2);
            // Only axes 0 to 2 are accepted; anything else is ignored.
            if (axis < 0 || axis > 2) return;
            for (ParticleEffect* e : group.effects) {
                ParticleVector* vectors[ParticleConfiguration::kAxisVectors];
                e->configuration.AxisVectors(vectors);
                for (ParticleVector* v : vectors) (*v)[axis] *= f;
            }
        } else if (element == id.swapAxis) {
            const int a = ReadInt(value), b = ReadInt(value2);
            if (a < 0 || a > 2 || b < 0 || b > 2) return;
            for (ParticleEffect* e : group.effects) {
                ParticleVector* vectors[ParticleConfiguration::kAxisVectors];
                e->configuration.AxisVectors(vectors);
                for (ParticleVector* v : vectors) {
                    const float t = (*v)[a];
                    (*v)[a] = (*v)[b];
                    (*v)[b] = t;
                }
            }
        }
    }

    // Scales positions, sizes, speeds and accelerations; start and end directions, angles,
    // rotation rates and life times keep their values.
    static void ScaleAll(ParticleConfiguration& c, float f) {
        auto scale = [f](ParticleVector& v) {
            v.x *= f;
            v.y *= f;
            v.z *= f;
        };
        scale(c.emitterPosition);
        scale(c.emitterSize);
        scale(c.emitterDirection);
        for (ParticleRange<float>* r : {&c.startSize, &c.endSize, &c.startSpeed, &c.endSpeed}) {
            r->first *= f;
            r->second *= f;
        }
        for (ParticleRange<ParticleVector>* r : {&c.startAcceleration, &c.endAcceleration}) {
            scale(r->first);
            scale(r->second);
        }
    }

    ParticleEffect_Combi& group;
    ParticleEffect* current = nullptr;
};

// ---- ParticleEffect_Combi -----------------------------------------------

ParticleEffect_Combi::ParticleEffect_Combi(int ownerResourceId)
    : transform(Matrix4::Identity()), resourceId(ownerResourceId) {}

ParticleEffect_Combi::~ParticleEffect_Combi() = default;

// Alpha, world position, transform and resource id are left as they are.
void ParticleEffect_Combi::Clear() {
    effects.Clear();
    total = 0;
    texturesFound = false;
    groupOffset = ParticleVector();
    animSpeed = 1.0f;
    clockSet = false;
    clockTime = 0.0;
}

bool ParticleEffect_Combi::LoadResource(const FileData& file) {
    return Load(reinterpret_cast<const char*>(file.Bytes()), file.Size());
}

bool ParticleEffect_Combi::Load(const char* data, size_t size) {
    Clear();
    // Clear comes first, so any failure leaves an empty group.
    if (!data || size == 0 || size > kMaxTextSize) return false;
    StringDynA text;
    text.Set(data, static_cast<int>(size));
    if (!Unprotect(text)) return false;
    TextIncludeLimits limits;
    limits.maxTextSize = static_cast<uint32_t>(kMaxTextSize);
    limits.maxIncludes = kMaxIncludes;
    // Includes are expanded under the same size limit and a cap on their number.
    if (ExpandTextIncludes(text, limits) != TextIncludeStatus::Ok) return false;

    ParticleFileReader reader(*this);
    const bool parsed = reader.Parse(text.CStr());
    reader.Reset();
    // A parse failure, or a reader failure such as too many emitters or a negative pool, discards
    // all emitters read.
    if (!parsed || reader.failed) {
        Clear();
        return false;
    }
    if (!std::isfinite(animSpeed)) animSpeed = 0.0f;

    // The pools are allocated below; their sum is bounded before any is.
    int records = 0;
    // Each pool costs maxParticles + 1 records, so two emitters of 100 need 202. The sum is
    // checked before Build allocates any pool.
    for (ParticleEffect* e : effects) {
        int& m = e->configuration.maxParticles;
        if (m > ParticleEffect::kMaxParticles) m = ParticleEffect::kMaxParticles;
        records += m + 1;
    }
    if (records > kMaxTotalParticles) {
        Clear();
        return false;
    }

    texturesFound = true;
    total = 0;
    for (ParticleEffect* e : effects) {
        // A missing texture only clears texturesFound; the load still succeeds, with that emitter
        // inert.
        if (!e->Build()) texturesFound = false;
        // total holds pool capacity until the first Advance replaces it with the living count.
        total += e->configuration.maxParticles;
    }
    SetSeed(0);
    // Build left every emitter emitting; a loaded group starts without emitting until Reset,
    // SetEmitting(true) or Retrigger.
    SetEmitting(false);
    return true;
}

void ParticleEffect_Combi::SetSeed(uint32_t value) {
    // A value of 0 means the base is derived from resourceId, so 0 itself cannot be chosen and one
    // resource always gets the same seeds. Each emitter then gets a mix of the base and its index,
    // so the emitters in one group differ.
    const uint32_t base = value != 0 ? value : MixSeed(static_cast<uint32_t>(resourceId) + 0x51ED270Bu);
    for (uint32_t i = 0; i < effects.Count(); ++i) effects[i]->SetSeed(MixSeed(base + i * 0x9E3779B9u));
}

void ParticleEffect_Combi::Advance(float dt) {
    drawn = false;
    // Scaled by the group speed here and again by each emitter's own anim speed in its Advance:
    // 0.5 and 2.0 together leave dt unchanged.
    const float d = dt * animSpeed;
    int sum = 0;
    // total becomes the number of living particles across all emitters.
    for (ParticleEffect* e : effects) sum += e->Advance(d);
    total = sum;
}

void ParticleEffect_Combi::AdvanceTo(float time) {
    if (!std::isfinite(time)) return;
    // The first call, or a time that goes backwards, only sets the clock; nothing advances.
    if (!clockSet || time < clockTime) {
        clockSet = true;
        clockTime = time;
        return;
    }
    // After a long gap, at most kMaxCatchUp of time is simulated and the older time is dropped.
    if (time - clockTime > kMaxCatchUp) clockTime = time - kMaxCatchUp;
    // The same sequence of steps from the same start, however the frames
    // divide the time.
    while (clockTime + kStep <= static_cast<double>(time) + 1e-6) {
        Advance(kStep);
        clockTime += kStep;
    }
}

void ParticleEffect_Combi::SetPosition(float x, float y, float z) { worldPosition = {x, y, z}; }

void ParticleEffect_Combi::Draw() {
    drawn = true;
    ParticleVertexBuffer& buffer = ParticleVertexBuffer::Instance();
    // Flush scales alpha by this value; a negative value skips drawing.
    buffer.globalAlpha = alpha;
    // Render state shared by all emitters: no culling, so squares show from both sides, no
    // lighting, and no depth writes, so overlapping squares do not hide one another.
    RAL::Disable(CapCullFace);
    RAL::Enable(CapTexture2D);
    RAL::Disable(CapLighting);
    RAL::Disable(FlagSmoothShading);
    RAL::Disable(FlagDepthWrites);
    for (ParticleEffect* e : effects) {
        // Emptied per emitter so each flush holds only that emitter's quads and the whole buffer
        // is free to it.
        buffer.Empty();
        e->Draw();
    }
}

void ParticleEffect_Combi::Draw(float x, float y, float itemAlpha) {
    // Places the group flat, at z 0.
    SetPosition(x, y, 0.0f);
    alpha = itemAlpha;
    Draw();
}

void ParticleEffect_Combi::Reset() {
    // Every emitter restarts with its delay, emitting.
    for (ParticleEffect* e : effects) e->Reset();
}

void ParticleEffect_Combi::SetEmitting(bool on) {
    for (ParticleEffect* e : effects) e->SetEmitting(on);
}

void ParticleEffect_Combi::Retrigger() {
    for (ParticleEffect* e : effects) e->Retrigger();
}

}  // namespace Orvel
