#pragma once
// One complete property set of a layout item: every animatable number is a
// float with an optional variable id (re-read from that layout variable each
// time the set is resolved), a set-mask with one bit per property, a picture
// name and the computed world position.
#include <cstdint>

#include "engine/core/NameId.h"
#include "engine/core/TString.h"

namespace Orvel {

class Layout;

enum LayoutProperty : int {
    PropAnchor = 0,
    PropPosition = 1,
    PropOffset = 2,
    PropScale = 3,
    PropSize = 4,
    PropUV = 5,
    PropColor = 6,
    PropAlpha = 7,
    PropRotation = 8,
    PropScissor = 9,
    PropPartial = 10,
    PropStartAngle = 11,
    PropEndAngle = 12,
    PropMasterVolume = 13,
    PropMusicVolume = 14,
    PropMasterAlpha = 15,
    PropMasterScale = 16,
    PropMasterRotation = 17,
    PropCount = 18,
};

enum : uint32_t {
    ValuesMaster = 0x80000,       // the set holds master properties
    ValuesPreviousKey = 0x100000  // a blend start that holds last frame's key values
};

class Layout_Values {
public:
    static constexpr int kComponents = 38;

    Layout_Values() { SetDefaults(); }
    // A copy has no variable bindings of its own.
    Layout_Values(const Layout_Values& o) {
        SetDefaults();
        CopyFrom(o);
    }
    Layout_Values& operator=(const Layout_Values& o) {
        if (this != &o) CopyFrom(o);
        return *this;
    }

    // First component and count of a property.
    static int Offset(int prop);
    static int Components(int prop);
    static uint32_t Bit(int prop) { return 1u << prop; }

    void SetDefaults();
    // Numbers, mask, picture and world position; the variable ids stay with
    // the set in which they were written.
    void CopyFrom(const Layout_Values& o);
    // Copies the variable ids too (a placed item taking its item's values).
    void CopyWithVariables(const Layout_Values& o);
    bool Has(int prop) const { return (flags & Bit(prop)) != 0; }
    // Takes the property's numbers (and its variable bindings) from o.
    void TakeProperty(int prop, const Layout_Values& o);
    // Re-reads every property bound to a variable.
    void Resolve(Layout& layout);

    float* Get(int prop) { return v + Offset(prop); }
    const float* Get(int prop) const { return v + Offset(prop); }
    float Scalar(int prop) const { return v[Offset(prop)]; }

    // Linear: v += (b - v) * e for every property set in b.
    void InterpolateToward(const Layout_Values& b, float e);
    // Catmull-Rom through p1 = b at f = 0 and p2 at f = 1 (p0 = this set).
    void SplineToward(const Layout_Values& b, const Layout_Values& p2, const Layout_Values& p3, float f);

    float worldPosition[3] = {0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    float v[kComponents];
    NameId var[kComponents];
    StringDynA picture;

private:
    static bool Interpolated(int prop, uint32_t targetFlags);
};

}  // namespace Orvel
