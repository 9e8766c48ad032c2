/*
 * Stores every property as consecutive floats in v: property p takes kCounts[p] components
 * starting at the running sum held in kOffsets, and the counts add up to kComponents (38). A
 * parallel var array holds one optional variable id per component, which Resolve re-reads. The
 * copy functions differ only in whether var comes along. Interpolation and spline blending touch
 * only the properties whose bits are set in the target set's flags, and the master properties also
 * need ValuesMaster.
 */
#include "LayoutValues.h"

#include <cstring>

#include "engine/app/Layout.h"

namespace Orvel {

namespace {
// Components per property, in property order.
const int kCounts[PropCount] = {3, 3, 3, 1, 3, 4, 4, 1, 1, 4, 4, 1, 1, 1, 1, 1, 1, 1};

// Prefix sums, for example anchor 0, position 3, offset 6, scale 9, size 10.
struct Offsets {
    int at[PropCount];
    Offsets() {
        int o = 0;
        for (int i = 0; i < PropCount; ++i) {
            at[i] = o;
            o += kCounts[i];
        }
    }
};
const Offsets kOffsets;
}  // namespace

// An out-of-range property gives offset 0 and 0 components, so TakeProperty copies nothing.
int Layout_Values::Offset(int prop) { return prop >= 0 && prop < PropCount ? kOffsets.at[prop] : 0; }
int Layout_Values::Components(int prop) { return prop >= 0 && prop < PropCount ? kCounts[prop] : 0; }

// Zeroes everything, then sets identity values: UV 0..1, opaque white, scale and master values 1,
// and end angle 360. The picture is not reset.
void Layout_Values::SetDefaults() {
    std::memset(v, 0, sizeof v);
    std::memset(var, 0, sizeof var);
    float* uv = Get(PropUV);
    uv[2] = uv[3] = 1.0f;
    float* c = Get(PropColor);
    c[0] = c[1] = c[2] = c[3] = 1.0f;
    v[Offset(PropScale)] = 1.0f;
    v[Offset(PropEndAngle)] = 360.0f;
    v[Offset(PropMasterVolume)] = 1.0f;
    v[Offset(PropMusicVolume)] = 1.0f;
    v[Offset(PropMasterAlpha)] = 1.0f;
    v[Offset(PropMasterScale)] = 1.0f;
    v[Offset(PropPartial) + 3] = -1.0f;
    flags = 0;
    worldPosition[0] = worldPosition[1] = worldPosition[2] = 0.0f;
}

// Leaves this set's var ids as they were.
void Layout_Values::CopyFrom(const Layout_Values& o) {
    std::memcpy(v, o.v, sizeof v);
    std::memcpy(worldPosition, o.worldPosition, sizeof worldPosition);
    flags = o.flags;
    picture = o.picture;
}

void Layout_Values::CopyWithVariables(const Layout_Values& o) {
    CopyFrom(o);
    std::memcpy(var, o.var, sizeof var);
}

void Layout_Values::TakeProperty(int prop, const Layout_Values& o) {
    const int at = Offset(prop), n = Components(prop);
    for (int i = 0; i < n; ++i) {
        v[at + i] = o.v[at + i];
        var[at + i] = o.var[at + i];
    }
}

void Layout_Values::Resolve(Layout& layout) {
    for (int i = 0; i < kComponents; ++i) {
        // A zero id means the component is unbound and keeps its number.
        if (var[i]) v[i] = layout.GetVariable(var[i]).ToFloat();
    }
}

// For example, a set with the bit for PropMasterAlpha but without ValuesMaster does not blend
// master alpha.
bool Layout_Values::Interpolated(int prop, uint32_t targetFlags) {
    if (!(targetFlags & Bit(prop))) return false;
    switch (prop) {
        case PropMasterVolume:
        case PropMasterAlpha:
        case PropMasterScale:
        case PropMasterRotation: return (targetFlags & ValuesMaster) != 0;
        default: return true;
    }
}

void Layout_Values::InterpolateToward(const Layout_Values& b, float e) {
    for (int p = 0; p < PropCount; ++p) {
        if (!Interpolated(p, b.flags)) continue;
        const int at = Offset(p), n = Components(p);
        // e = 0 keeps the value and e = 1 reaches b's. For example, v = 2, b = 10 and e = 0.25
        // give 4.
        for (int i = at; i < at + n; ++i) v[i] += (b.v[i] - v[i]) * e;
    }
}

void Layout_Values::SplineToward(const Layout_Values& b, const Layout_Values& c, const Layout_Values& d, float f) {
    for (int p = 0; p < PropCount; ++p) {
        if (!Interpolated(p, b.flags)) continue;
        const int at = Offset(p), n = Components(p);
        for (int i = at; i < at + n; ++i) {
            const float p0 = v[i], p1 = b.v[i], p2 = c.v[i], p3 = d.v[i];
            // The ends are exact: f at or below 0 gives b's value, and f at or above 1 gives c's.
            if (f <= 0.0f) {
                v[i] = p1;
            } else if (f >= 1.0f) {
                v[i] = p2;
            } else {
                const float f2 = f * f, f3 = f2 * f;
                // For example, with p0..p3 = 0, 1, 2, 3 and f = 0.5, this gives 0.5 * (2 + 1 + 0 *
                // 0.25 + 0 * 0.125) = 1.5.
                v[i] = 0.5f * (2.0f * p1 + (p2 - p0) * f + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * f2 +
                               (3.0f * p1 - p0 - 3.0f * p2 + p3) * f3);
            }
        }
    }
}

}  // namespace Orvel
