#pragma once
// The timelines of placed items: lists of condition sections, each a
// sequence of keys guarded by a test on a layout variable.
#include <cstdint>
#include <memory>

#include "LayoutValues.h"
#include "engine/core/Array.h"
#include "engine/core/NameId.h"
#include "engine/core/TString.h"

namespace Orvel {

class Layout_AnimationItem;
class Layout_EventsContainer;
class Layout_If;
class Layout_Variable;

// Easing by name id; "spline" returns t (its curve is applied by the interpolation).
float LayoutEase(NameId easing, float t);
NameId LayoutEasingSpline();

class Layout_Key {
public:
    Layout_Key() = default;
    ~Layout_Key();
    Layout_Key(const Layout_Key&) = delete;
    Layout_Key& operator=(const Layout_Key&) = delete;

    float delay = 0.0f;
    float time = 0.0f;
    float nextTime = 0.0f;
    NameId easing = 0;
    float timeOffset = 0.0f;
    Layout_Values values;
    StringDynA changeAnimation, music, callbackText, waitForValue;
    Array<Layout_Variable*, DeletePolicy_Delete> modvars;
    float keyBlend = 0.0f;
    bool toFront = false;
    bool clearMusic = false;
    NameId soundId = 0;
    NameId waitForId = 0;
};

enum LayoutConditionKind : int {
    CondIf = 0,
    CondIfNot = 1,
    CondIfLess = 2,
    CondIfGreater = 3,
    CondInternet = 5,
    CondNoInternet = 6,
    CondSignedIn = 7,
    CondNotSignedIn = 8,
};

class Layout_If_Sections {
public:
    explicit Layout_If_Sections(Layout_AnimationItem* o) : owner(o) {}
    Layout_If_Sections(const Layout_If_Sections&) = delete;
    Layout_If_Sections& operator=(const Layout_If_Sections&) = delete;

    bool Update(float clock, float dt);
    void ResetAll();
    void ClearState();
    bool Raise(int type);
    void CopyState(const Layout_If_Sections& from);
    // Takes the condition; null (and the condition freed) when it could not be stored.
    Layout_If* Add(std::unique_ptr<Layout_If> c);
    uint32_t Count() const { return conditions.Count(); }

    Array<Layout_If*, DeletePolicy_Delete> conditions;
    Layout_If* active = nullptr;
    Layout_AnimationItem* owner;
};

class Layout_If {
public:
    static constexpr NameId kNotVariable = 0xffffffffu;
    // How many time-offset jumps one update may make; a layout whose jump
    // leaves the same key current would otherwise repeat it without end.
    static constexpr int kMaxRerun = 1;

    Layout_If(const char* idText, const char* compare, Layout_AnimationItem* placed, int kind, Layout_If* parent);
    ~Layout_If();
    Layout_If(const Layout_If&) = delete;
    Layout_If& operator=(const Layout_If&) = delete;

    // The new last key; null when it could not be stored.
    Layout_Key* AddKey(float delay, NameId easing);
    void Reset();
    void ClearState();
    void StartBlend(float seconds);
    void Update(float clock, float dt) { Update(clock, dt, 0); }
    bool Raise(int type);
    bool Evaluate() const;
    // Index of the key current at local time l (-1 without keys).
    int KeyAt(float l) const;

    NameId variableId = 0;
    StringDynA compareText;
    int kind = CondIf;
    float startTime = 0.0f;
    bool rewind = false;
    bool continueTime = false;
    float blendTime = 0.0f;
    std::unique_ptr<Layout_EventsContainer> events;
    NameId sounds[11] = {};
    Layout_AnimationItem* placed;
    Array<Layout_Key*, DeletePolicy_Delete> keys;
    Layout_Key* lastKey = nullptr;
    Layout_Values blendFrom;
    float blendRemaining = 0.0f;
    float blendTotal = 0.0f;
    Layout_If_Sections nested;
    Layout_If* parent;

private:
    void Update(float clock, float dt, int rerun);
    void ApplyModvars(Layout_Key& key, float fraction);
    void KeyReached(Layout_Key& key);
};

}  // namespace Orvel
