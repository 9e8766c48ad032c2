/*
 * Plays the conditional animation timelines of placed layout items. Each frame a
 * Layout_If_Sections list picks the first condition whose test holds, else its fallback, and hands
 * control to it; that condition's nested list gets the first chance to take over, otherwise the
 * condition walks its keys by the time since its start, easing or splining the item's current
 * values toward the next key. Keys get their times and their missing properties only in
 * Layout_If::Reset. LayoutEase shapes a 0..1 fraction according to an easing name.
 */
#include "LayoutConditions.h"

#include <cmath>
#include <memory>

#include "LayoutObjects.h"
#include "LayoutScene.h"

namespace Orvel {

namespace {
constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.57079637f;
// Spans at or below this count as zero length and are never divided by.
constexpr float kMinSpan = 1e-6f;

// Hashed once, on the first call of E(), so LayoutEase compares ids rather than strings.
struct Easings {
    NameId sin = HashName("sin"), cos = HashName("cos"), sqr = HashName("sqr"), sin2 = HashName("sin2"),
           cos2 = HashName("cos2"), wave = HashName("wave"), waveinv = HashName("waveinv"), hard = HashName("hard"),
           spline = HashName("spline");
};
const Easings& E() {
    static const Easings e;
    return e;
}
}  // namespace

NameId LayoutEasingSpline() { return E().spline; }

// t runs 0..1; sin eases out, cos eases in, sqr squares, and the 2-variants square t first. At t =
// 0.5 sqr gives 0.25 and sin about 0.707.
float LayoutEase(NameId easing, float t) {
    const Easings& e = E();
    if (easing == e.sin) return std::sin(t * kHalfPi);
    if (easing == e.cos) return 1.0f - std::cos(t * kHalfPi);
    if (easing == e.sqr) return t * t;
    if (easing == e.sin2) return std::sin(t * t * kHalfPi);
    if (easing == e.cos2) return 1.0f - std::cos(t * t * kHalfPi);
    // An ease-in-out: the cosine half up to 0.5, the sine half after it, meeting at 0.5.
    if (easing == e.wave)
        return t > 0.5f ? std::sin((t - 0.5f) * kPi) * 0.5f + 0.5f : (1.0f - std::cos(t * kPi)) * 0.5f;
    // Rises steeply at both ends and flattens in the middle, also passing 0.5 at t = 0.5.
    if (easing == e.waveinv) return t > 0.5f ? 1.0f - std::sin((1.0f - t) * kPi) * 0.5f : std::sin(t * kPi) * 0.5f;
    // Jumps from 0 to 1 only at the end; the tolerance lets a t that float math leaves just short
    // of 1 still count.
    if (easing == e.hard) return t >= 0.99999f ? 1.0f : 0.0f;
    return t;  // "lerp", "spline" and unknown names
}

Layout_Key::~Layout_Key() = default;

// ---- the list ----

Layout_If* Layout_If_Sections::Add(std::unique_ptr<Layout_If> c) {
    // Answers null when conditions.Add reports failure; the pointer is read before the move
    // empties c.
    Layout_If* added = c.get();
    return conditions.Add(std::move(c)) ? added : nullptr;
}

// Answers whether a condition ran this frame; Layout_If::Update skips its own keys when its nested
// list answers true.
bool Layout_If_Sections::Update(float clock, float dt) {
    if (conditions.Count() == 0) return false;
    Layout_If* chosen = nullptr;
    Layout_If* fallback = nullptr;
    for (Layout_If* c : conditions) {
        // A condition whose id is 0 (a compare kind without a variable name) is a fallback; the
        // last one met before the first match is kept.
        if (c->variableId == 0) {
            fallback = c;
            continue;
        }
        if (c->Evaluate()) {
            chosen = c;
            break;
        }
    }
    Layout_If* result = chosen ? chosen : fallback;
    // With neither a match nor a fallback the list goes inactive, so the next condition chosen
    // starts without a blend.
    if (!result) {
        active = nullptr;
        return false;
    }
    if (result != active) {
        // Blends only when switching from another condition; a first activation snaps. The new
        // condition blends from the item's current values over its own blendTime.
        if (active) result->StartBlend(result->blendTime);
        active = result;
        // rewind restarts the timeline at clock; continueTime derives the start from the owner's
        // time instead; with neither, the condition keeps its earlier startTime.
        if (result->rewind) {
            result->Reset();
            result->startTime = clock;
        } else if (result->continueTime) {
            result->startTime = -(owner ? owner->time : 0.0f);
        }
    }
    active->Update(clock, dt);
    return true;
}

void Layout_If_Sections::ResetAll() {
    for (Layout_If* c : conditions) c->Reset();
}

void Layout_If_Sections::ClearState() {
    active = nullptr;
    for (Layout_If* c : conditions) c->ClearState();
}

// Events go to the active condition, or to the first one while none is chosen.
bool Layout_If_Sections::Raise(int type) {
    if (conditions.Count() == 0) return false;
    return (active ? active : conditions[0])->Raise(type);
}

// Works only between lists of equal length, pairing conditions by index: from.active at index 2
// makes conditions[2] active. Only start times and nested state are copied.
void Layout_If_Sections::CopyState(const Layout_If_Sections& from) {
    if (conditions.Count() == 0 || conditions.Count() != from.conditions.Count()) return;
    active = nullptr;
    for (uint32_t i = 0; i < conditions.Count(); ++i) {
        conditions[i]->startTime = from.conditions[i]->startTime;
        conditions[i]->nested.CopyState(from.conditions[i]->nested);
        if (from.active == from.conditions[i]) active = conditions[i];
    }
}

// ---- one condition ----

Layout_If::Layout_If(const char* idText, const char* compare, Layout_AnimationItem* p, int k, Layout_If* par)
    : compareText(compare),
      kind(k),
      events(std::make_unique<Layout_EventsContainer>()),
      placed(p),
      nested(p),
      parent(par) {
    // Only the four compare kinds read a variable; a null or empty name gives 0, making the
    // condition its list's fallback.
    if (k >= CondIf && k <= CondIfGreater)
        variableId = (idText && *idText) ? HashName(idText) : 0;
    else
        variableId = kNotVariable;
    // The condition starts with copies of the item's events and sounds, which its Raise then uses.
    if (p) {
        events->CopyFrom(p->events);
        for (int i = 0; i < EventTypeCount; ++i) sounds[i] = p->sounds[i];
    }
}

Layout_If::~Layout_If() = default;

// delay counts from the previous key, or from the start for the first; the key's times are
// computed only in Reset. Null when keys.Add reports failure.
Layout_Key* Layout_If::AddKey(float delay, NameId easing) {
    auto made = std::make_unique<Layout_Key>();
    made->delay = delay;
    made->easing = easing;
    Layout_Key* k = made.get();
    return keys.Add(std::move(made)) ? k : nullptr;
}

bool Layout_If::Evaluate() const {
    Layout_Scene* layout = placed ? placed->owner : nullptr;
    switch (kind) {
        case CondIf:
        case CondIfNot:
        case CondIfLess:
        case CondIfGreater: {
            // Without a layout every compare kind is false.
            if (!layout) return false;
            const StringDynA& value = layout->GetVariable(variableId);
            if (kind == CondIf) return value.Equals(compareText);
            if (kind == CondIfNot) return !value.Equals(compareText);
            if (kind == CondIfLess) return value.ToFloat() < compareText.ToFloat();
            return value.ToFloat() > compareText.ToFloat();
        }
        // This system always reports a connection and never a signed-in user.
        case CondInternet: return true;
        case CondNoInternet: return false;
        case CondSignedIn: return false;
        case CondNotSignedIn: return true;
        default: return false;
    }
}

// The last key whose time is at or before l, never below key 0, so a time before the first key
// still gives 0; -1 only with no keys. Times 0, 1 and 3 with l = 2 give 1.
int Layout_If::KeyAt(float l) const {
    const uint32_t n = keys.Count();
    if (n == 0) return -1;
    uint32_t k = 0;
    for (uint32_t i = 1; i < n && keys[i]->time <= l; ++i) k = i;
    return static_cast<int>(k);
}

void Layout_If::Reset() {
    // Current starts from the item's base values, so open properties of the first key fill from
    // the unanimated item.
    if (placed && placed->item) placed->current.CopyFrom(placed->item->values);
    const uint32_t n = keys.Count();
    Layout_Scene* layout = placed ? placed->owner : nullptr;
    if (n > 0 && placed) {
        // Properties the first key leaves open come from the placed item.
        Layout_Values& first = keys[0]->values;
        for (int p = 0; p < PropCount; ++p)
            if (!first.Has(p)) first.TakeProperty(p, placed->current);
        if (first.picture.IsEmpty()) first.picture = placed->current.picture;
    }
    for (uint32_t i = 0; i < n; ++i) {
        Layout_Key* k = keys[i];
        // Times add up the delays: delays 0.5, 1 and 2 give times 0.5, 1.5 and 3.5; the last key's
        // nextTime equals its own time.
        k->time = i == 0 ? k->delay : keys[i - 1]->nextTime;
        k->nextTime = i + 1 < n ? k->time + keys[i + 1]->delay : k->time;
        if (layout && k->soundId) layout->PreloadSound(k->soundId);
    }
    // Gaps: a property key i leaves open but its neighbours set is placed on
    // the line between them (the nearest later key that sets it decides).
    for (uint32_t i = 1; i + 1 < n; ++i) {
        Layout_Key* prev = keys[i - 1];
        Layout_Key* k = keys[i];
        for (uint32_t j = i + 1; j < n; ++j) {
            Layout_Key* later = keys[j];
            for (int p = 0; p < PropCount; ++p) {
                const uint32_t bit = Layout_Values::Bit(p);
                if ((k->values.flags & bit) || !(prev->values.flags & bit) || !(later->values.flags & bit)) continue;
                const float span = later->time - prev->time;
                // A zero span uses f = 1, taking the later key's value.
                const float f = span > kMinSpan ? (k->time - prev->time) / span : 1.0f;
                const int at = Layout_Values::Offset(p), c = Layout_Values::Components(p);
                for (int x = at; x < at + c; ++x)
                    k->values.v[x] = prev->values.v[x] + (later->values.v[x] - prev->values.v[x]) * f;
                k->values.flags |= bit;
            }
        }
    }
    // Inheritance: what is still open stays as the key before had it.
    for (uint32_t i = 1; i < n; ++i) {
        Layout_Values& cur = keys[i]->values;
        const Layout_Values& prev = keys[i - 1]->values;
        for (int p = 0; p < PropCount; ++p)
            if (!cur.Has(p)) cur.TakeProperty(p, prev);
        if (cur.picture.IsEmpty()) cur.picture = prev.picture;
    }
    if (layout)
        for (NameId s : sounds)
            if (s) layout->PreloadSound(s);
    nested.ResetAll();
}

void Layout_If::ClearState() {
    startTime = 0.0f;
    blendRemaining = 0.0f;
    lastKey = nullptr;
    nested.ClearState();
}

// Freezes the item's current values as the blend origin; zero or negative seconds, or no placed
// item, cancel any running blend.
void Layout_If::StartBlend(float seconds) {
    if (seconds > 0.0f && placed) {
        blendFrom.CopyFrom(placed->current);
        blendRemaining = blendTotal = seconds;
    } else {
        blendRemaining = 0.0f;
    }
}

// Runs each event of the given type, pointing the layout's currentPlaced at this item first;
// answers whether any ran.
bool Layout_If::Raise(int type) {
    Layout_Scene* layout = placed ? placed->owner : nullptr;
    if (!layout) return false;
    bool ran = false;
    for (uint32_t i = 0; i < events->count; ++i) {
        Layout_VariableEvent& e = events->events[i];
        if (e.type != type) continue;
        layout->currentPlaced = placed;
        if (type == EventInside || type == EventOutside) {
            // The target is looked up once and cached even when not found, so a missing target is
            // not searched again.
            if (!e.targetResolved) {
                e.target = placed->section ? placed->section->FindPlaced(e.targetId) : nullptr;
                e.targetResolved = true;
            }
            const bool inside = e.target && e.target->Contains(placed->pointerPos[0], placed->pointerPos[1]);
            // Inside events run only while the pointer lies in the target, Outside ones only while
            // it does not; a missing target counts as outside.
            if (inside != (type == EventInside)) continue;
        }
        layout->ApplyBinding(e.variable);
        ran = true;
    }
    // One sound per raise however many events ran; Inside and Outside, raised every frame by
    // Update, never play one.
    if (ran && type >= 0 && type < EventTypeCount && sounds[type] && type != EventInside && type != EventOutside)
        layout->PlaySound(sounds[type]);
    return ran;
}

// The fraction is set on the layout before each of the key's modvars bindings is applied in order.
void Layout_If::ApplyModvars(Layout_Key& key, float fraction) {
    Layout_Scene* layout = placed->owner;
    layout->SetKeyFraction(fraction);
    for (Layout_Variable* m : key.modvars) layout->ApplyBinding(*m);
}

// A key's one-off actions run in this order: stop music, switch section, play sound, callback,
// start music. A text starting with '$' names a variable whose value is used instead, so "$next"
// reads the variable next.
void Layout_If::KeyReached(Layout_Key& k) {
    Layout_Scene* layout = placed->owner;
    if (k.clearMusic) layout->StopMusic();
    if (!k.changeAnimation.IsEmpty()) {
        StringDynA n(k.changeAnimation[0] == '$' ? layout->GetVariable(HashName(k.changeAnimation.CStr() + 1))
                                                 : k.changeAnimation);
        layout->EnterSection(HashName(n.CStr()));
    }
    if (k.soundId) layout->PlaySound(k.soundId);
    if (!k.callbackText.IsEmpty() && layout->GetCallback().IsSet()) {
        StringDynA& s = layout->Scratch();
        if (k.callbackText[0] == '$')
            s = layout->GetVariable(HashName(k.callbackText.CStr() + 1));
        else
            s = k.callbackText;
        // The callback receives its own StringDynA built from the scratch text.
        StringDynA copy(s);
        layout->GetCallback().Invoke(placed, copy);
    }
    if (!k.music.IsEmpty()) {
        StringDynA n(k.music[0] == '$' ? layout->GetVariable(HashName(k.music.CStr() + 1)) : k.music);
        layout->PreloadMusic(HashName(n.CStr()));
        layout->PlayMusic(HashName(n.CStr()));
    }
}

// rerun counts the reruns that time offsets cause within this frame; kMaxRerun bounds them.
void Layout_If::Update(float clock, float dt, int rerun) {
    if (nested.Update(clock, dt)) return;
    Layout_Scene* layout = placed->owner;
    placed->time = clock;
    const float local = clock - startTime;
    const int ki = KeyAt(local);
    if (ki >= 0) {
        Layout_Key& k = *keys[ki];
        // The current key's modvars run at fraction 0 each frame, before the offset and wait
        // checks.
        ApplyModvars(k, LayoutEase(k.easing, 0.0f));
        // Time offsets jump the timeline and run the update again; a jump that
        // leaves the same key current is taken once per frame only.
        if (k.timeOffset != 0.0f && rerun < kMaxRerun) {
            const float h = k.timeOffset;
            // A positive offset moves the start back by h, so the timeline skips h seconds ahead.
            if (h > 0.0f) {
                startTime -= h;
                Update(clock, dt, rerun + 1);
                return;
            }
            const float d = -h;
            // A backward jump longer than the key's time restarts the timeline from 0.
            if (d > k.time) {
                startTime = clock;
                Update(clock, dt, rerun + 1);
                return;
            }
            // Loop [time_K - D, time_K) with the phase kept; the start time
            // moves with the jump, so the loop holds on later frames too.
            const float looped = (k.time - d) + std::fmod(local - std::fmod(k.time, d), d);
            startTime = clock - looped;
            Update(clock, dt, rerun + 1);
            return;
        }
        // While the awaited variable differs from waitForValue the start moves with the frame,
        // holding the timeline on this key's resolved values.
        if (k.waitForId && !layout->GetVariable(k.waitForId).Equals(k.waitForValue)) {
            startTime += dt;
            k.values.Resolve(*layout);
            placed->current.CopyFrom(k.values);
            return;
        }
        // The key's values go to blendFrom before Resolve and are compared with the resolved
        // position; a blend of keyBlend seconds starts only when blendFrom was already marked by
        // an earlier pass and the positions differ in any axis.
        if (blendRemaining <= 0.0f && k.keyBlend > 0.0f) {
            const bool hadPrevious = (blendFrom.flags & ValuesPreviousKey) != 0;
            blendFrom.CopyFrom(k.values);
            blendFrom.flags |= ValuesPreviousKey;
            k.values.Resolve(*layout);
            const float* was = blendFrom.Get(PropPosition);
            const float* now = k.values.Get(PropPosition);
            if (hadPrevious && (was[0] != now[0] || was[1] != now[1] || was[2] != now[2]))
                blendRemaining = blendTotal = k.keyBlend;
        } else {
            k.values.Resolve(*layout);
        }
        if (k.toFront && placed->section) placed->section->ToFront(placed);
        // During a blend f rises from 0 to 1 over blendTotal: 0.2 s left of 0.5 gives f = 0.6. The
        // key's actions wait until the blend ends, since lastKey is not updated here.
        if (blendRemaining > 0.0f) {
            blendRemaining -= dt;
            placed->current.CopyFrom(blendFrom);
            placed->current.flags &= ~ValuesPreviousKey;
            const float f = blendTotal > 0.0f ? 1.0f - blendRemaining / blendTotal : 1.0f;
            // The spline uses the key as all three control points.
            if (k.easing == LayoutEasingSpline())
                placed->current.SplineToward(k.values, k.values, k.values, f);
            else
                placed->current.InterpolateToward(k.values, LayoutEase(k.easing, f));
            placed->current.picture = k.values.picture;
            return;
        }
        // A key's actions run once, when it first becomes current; lastKey goes null whenever no
        // key is current.
        if (&k != lastKey) KeyReached(k);
        placed->current.CopyFrom(k.values);
        // Between keys f is the elapsed share of the span, clamped only below at 0; KeyAt moves to
        // the next key once its time is reached.
        if (static_cast<uint32_t>(ki) + 1 < keys.Count()) {
            Layout_Key& next = *keys[ki + 1];
            const float span = next.time - k.time;
            float f = 0.0f;
            if (span > kMinSpan) {
                f = (local - k.time) / span;
                if (f < 0.0f) f = 0.0f;
            }
            ApplyModvars(next, LayoutEase(k.easing, f));
            next.values.Resolve(*layout);
            if (span > kMinSpan) {
                if (k.easing == LayoutEasingSpline()) {
                    const uint32_t n = keys.Count();
                    // The spline looks two keys further ahead, repeating the last key available
                    // past the end of the list.
                    const Layout_Values& p2 = ki + 2 < static_cast<int>(n) ? keys[ki + 2]->values : next.values;
                    const Layout_Values& p3 = ki + 3 < static_cast<int>(n) ? keys[ki + 3]->values : p2;
                    placed->current.SplineToward(next.values, p2, p3, f);
                } else {
                    placed->current.InterpolateToward(next.values, LayoutEase(k.easing, f));
                }
            }
        }
        lastKey = &k;
    } else {
        lastKey = nullptr;
    }
    // Master properties go to the layout.
    if (placed->placedFlags & PlacedMaster) {
        const Layout_Values& c = placed->current;
        if (c.Has(PropMasterAlpha)) layout->SetFade(c.Scalar(PropMasterAlpha));
        if (c.Has(PropMasterVolume)) layout->SetMasterVolume(c.Scalar(PropMasterVolume));
        if (c.Has(PropMusicVolume)) layout->SetMusicVolume(c.Scalar(PropMusicVolume));
    }
    // Raised every frame, so pointer-position events follow the pointer continuously.
    Raise(EventInside);
    Raise(EventOutside);
}

}  // namespace Orvel
