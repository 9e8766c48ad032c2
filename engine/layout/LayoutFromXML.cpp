#include "LayoutFromXML.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "LayoutPreprocessor.h"
#include "LayoutScene.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/Resources.h"

namespace Orvel {

namespace {

// A vertex list past this is not a hand-made shape any more.
constexpr uint32_t kMaxVertices = 4096;
// Placed items and items per layout, sections per layout.
constexpr uint32_t kMaxObjects = 4096;

// clang-format off
#define LAYOUT_NAMES(X)                                                                                         \
    X(group) X(item) X(animation) X(if_) X(ifnot) X(ifle) X(ifgt) X(if_internet) X(ifnot_internet)             \
    X(if_signed_in) X(ifnot_signed_in) X(key) X(on_enter) X(on_leave) X(on_click) X(on_over) X(on_drag)         \
    X(on_left) X(on_right) X(on_up) X(on_down) X(on_inside) X(on_outside) X(enter_sound) X(leave_sound)         \
    X(click_sound) X(parent) X(behind) X(infront) X(can_focus) X(focus_item) X(nav_action) X(editable)          \
    X(tutorial_id) X(no_touches) X(clickable) X(keep_press) X(move_focus_item) X(draw_callback) X(blend_time) X(continue_time)   \
    X(rewind) X(time_offset) X(key_blend) X(to_front) X(clear_music) X(sound) X(music) X(change_animation)      \
    X(callback) X(wait_for) X(modvar) X(setvar) X(picture) X(font) X(particles) X(spriteanim) X(blend_mode)     \
    X(text) X(url) X(char_width) X(text_offset) X(outline) X(outline_width) X(halign) X(valign) X(pos_halign) X(pos_valign)                 \
    X(hit_area_offset) X(opaque) X(center_anchor) X(local_scissor) X(parent_scissor) X(anchor_scissor)          \
    X(scale_scissor) X(disable_scissor) X(restart_on_load) X(vertex_color) X(vertex_uv) X(vertex_uv_scale)      \
    X(vertex_scale) X(vertex_offset) X(vertex_offset_scale) X(vertex) X(vertex_rect) X(anchor) X(position)      \
    X(anchored_position) X(offset) X(scale) X(size) X(size_mod) X(uv) X(animloop) X(color) X(alpha) X(rotation) \
    X(static_rotation_offset) X(scissor) X(partial) X(start_angle) X(end_angle) X(master_volume)                \
    X(music_volume) X(master_alpha) X(master_scale) X(master_rotation) X(static_offset)                         \
    X(static_position_scale) X(static_size_scale) X(move_by) X(layout) X(coords) X(coords_offset)               \
    X(coords_zoom) X(screen_format) X(no_auto_tate) X(master_rotation_pivot) X(anim_speed) X(instant_input)     \
    X(keep_navigation) X(volatile_var) X(prefetch_texture) X(keep_whitespace) X(start_on_load) X(interpolation) \
    X(global_offset) X(carry_time) X(start_delay) X(sync_music) X(focused_item) X(nav_weight)                   \
    X(text_box_size) X(align_to_view) X(parent_origin) X(hint) X(lerp) X(main) X(fit_width)                    \
    X(normal) X(cover_view) X(stretch_to_view)
// clang-format on

struct Names {
#define DECLARE(n) NameId n;
    LAYOUT_NAMES(DECLARE)
#undef DECLARE
    Names() {
#define INIT(n) n = HashName(Strip(#n));
        LAYOUT_NAMES(INIT)
#undef INIT
    }
    // "if_" stands for "if" (a keyword in C++).
    static const char* Strip(const char* s) { return std::strcmp(s, "if_") == 0 ? "if" : s; }
};
const Names& K() {
    static const Names n;
    return n;
}

// One number or "$name" (binding *var when var is given).
float Component(const char*& p, NameId* var) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '$') {
        const char* start = ++p;
        while (*p && *p != ',' && *p != ';' && *p != ' ') ++p;
        if (var) *var = HashName(start, static_cast<uint32_t>(p - start));
        return 0.0f;
    }
    char* end = nullptr;
    const float f = static_cast<float>(std::strtod(p, &end));
    if (var) *var = 0;
    p = end && end != p ? end : p;
    while (*p && *p != ',' && *p != ';') ++p;
    return f;
}

// Up to n components separated by "," or ";"; components not given keep
// their values. Returns how many were given.
int Vector(const char* text, float* out, NameId* vars, int n) {
    const char* p = text ? text : "";
    int i = 0;
    while (i < n && *p) {
        out[i] = Component(p, vars ? vars + i : nullptr);
        ++i;
        if (*p == ',' || *p == ';')
            ++p;
        else
            break;
    }
    return i;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void Colour(const char* text, float* out, NameId* vars) {
    if (text && text[0] == '#') {
        const size_t len = std::strlen(text + 1);
        for (int i = 0; i < 4; ++i) {
            if (i == 3 && len < 8) {
                out[3] = 1.0f;
                break;
            }
            if (static_cast<size_t>(i * 2 + 2) > len) break;
            out[i] = static_cast<float>(HexDigit(text[1 + i * 2]) * 16 + HexDigit(text[2 + i * 2])) / 255.0f;
            if (vars) vars[i] = 0;
        }
        return;
    }
    Vector(text, out, vars, 4);
}

}  // namespace

// Includes and macros, bounded; a text that cannot be expanded is not read.
bool LayoutFromXML::Preprocess(StringDynA& text, StringDynA& why) {
    LayoutPreprocessor pre;
    const LayoutTextStatus status = pre.Preprocess(text);
    if (status == LayoutTextStatus::Ok) return true;
    if (!pre.FailedInclude().IsEmpty())
        why.Format("its included file %s is damaged (%s)", pre.FailedInclude().CStr(), LayoutTextStatusName(status));
    else
        why.Format("its includes or macros cannot be expanded (%s)", LayoutTextStatusName(status));
    return false;
}

void LayoutFromXML::ResetState() {
    currentItem = currentGroup = nullptr;
    currentSection = nullptr;
    currentPlaced = nullptr;
    currentCondition = nullptr;
    currentKey = nullptr;
    valuesTarget = nullptr;
    conditionTarget = nullptr;
    implicitCondition = false;
    startOnLoad = true;
    interpolation = K().lerp;
    for (float& c : currentColor) c = 1.0f;
    for (int i = 0; i < 3; ++i) globalOffset[i] = vertexOffset[i] = 0.0f;
    vertexScale[0] = vertexScale[1] = vertexUvScale[0] = vertexUvScale[1] = 1.0f;
    vertexUv[0] = vertexUv[1] = 0.0f;
    depthOfItem = depthOfPlaced = -1;
    keepWhitespace = false;
    conditions.Reset();
    problem.Clear();
    documentClosed = false;
}

bool LayoutFromXML::Fail(const char* why) {
    if (layout) {
        StringDynA reason(why);
        layout->ClearContent();
        layout->ResetBase();
        layout->loadError = reason;
    }
    layout = nullptr;
    return false;
}

bool LayoutFromXML::Load(Layout_Scene& l, const char* path, bool enterMain, int root) {
    l.ClearContent();
    l.ResetBase();
    l.fileName.Set(path);
    l.fileRoot = root;
    layout = &l;
    if (!path || !*path) return Fail("no file is named");
    std::vector<uint8_t> bytes;
    StringDynA why;
    StringDynA full(PathBuilder::Instance().Build(path, root));
    if (!ReadFileExplained(full.CStr(), bytes, Layout::kMaxFileSize, why)) return Fail(why.CStr());
    StringDynA text;
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    return Read(l, text, enterMain);
}

bool LayoutFromXML::LoadText(Layout_Scene& l, const char* t, const char* path, bool enterMain) {
    l.ClearContent();
    l.ResetBase();
    l.fileName.Set(path);
    layout = &l;
    StringDynA text(t ? t : "");
    if (text.IsEmpty()) return Fail("the text is empty");
    return Read(l, text, enterMain);
}

bool LayoutFromXML::Read(Layout_Scene& l, StringDynA& text, bool enterMain) {
    layout = &l;
    if (!Unprotect(text)) return Fail("its protected text is damaged");
    StringDynA why;
    if (!Preprocess(text, why)) return Fail(why.CStr());
    return Parse(l, text, enterMain);
}

bool LayoutFromXML::Parse(Layout_Scene& l, StringDynA& text, bool enterMain) {
    layout = &l;
    ResetState();
    SimpleXML::Parse(text.CStr());
    SimpleXML::Reset();
    // A document that breaks off (a truncated file, a tag never closed) or
    // closes what it did not open is damaged: none of it is used.
    if (problem.IsEmpty() && !documentClosed) problem.Set("the document ends before its elements are closed");
    if (!problem.IsEmpty()) {
        StringDynA why(problem);
        return Fail(why.CStr());
    }
    for (uint32_t i = 0; i < l.sections.Count(); ++i) l.SectionAt(i)->ResolveLinks();
    l.loaded = true;
    if (startOnLoad) l.LoadPictures();
    if (enterMain) {
        l.EnterSection(K().main);
        l.clock = 0.0f;
    }
    layout = nullptr;
    return true;
}

bool LayoutFromXML::OnDocumentEnd() {
    documentClosed = true;
    return true;
}

Layout_If* LayoutFromXML::OpenDefaultCondition() {
    if (currentCondition) return currentCondition;
    if (!currentPlaced) return nullptr;
    // One always-true condition that the following keys of the item share.
    if (currentPlaced->conditions.Count() > 0 && implicitCondition) {
        currentCondition = currentPlaced->conditions.conditions[currentPlaced->conditions.Count() - 1];
    } else {
        currentCondition =
            currentPlaced->conditions.Add(std::make_unique<Layout_If>("", "", currentPlaced, CondIf, nullptr));
        if (!currentCondition) return nullptr;
        implicitCondition = true;
    }
    conditionTarget = &currentCondition->nested;
    return currentCondition;
}

Layout_EventsContainer* LayoutFromXML::EventTarget(NameId*& sounds) {
    if (currentCondition) {
        sounds = currentCondition->sounds;
        return currentCondition->events.get();
    }
    if (!currentPlaced) return nullptr;
    sounds = currentPlaced->sounds;
    return &currentPlaced->events;
}

bool LayoutFromXML::OnElementStart(const StringDynA& name, const StringPairs& a) {
    const NameId e = HashName(name.CStr());
    // Depth() counts this element. Past the cap nothing more is built: the
    // load fails when the parse ends.
    if (!problem.IsEmpty() || !layout) return true;
    if (Depth() > kMaxDepth) {
        problem.Format("its elements nest deeper than %d levels (line %u after includes and macros)", kMaxDepth,
                       Line());
        return true;
    }
    if (Depth() >= 1) openNames[Depth() - 1] = e;
    if (Condition(e, a)) return true;
    if (!IsActive()) return true;
    const StringDynA& value = a.Get("value");
    const StringDynA& id = a.Get("id");
    const Names& k = K();

    // Objects that open.
    if (e == k.group && !currentSection && !currentItem) {
        if (layout->items.Count() >= kMaxObjects) return true;
        auto made = std::make_unique<Layout_Item>(layout);
        Layout_Item* g = made.get();
        g->id = HashName(id.CStr());
        g->itemFlags |= ItemGroup;
        g->values.Get(PropAlpha)[0] = 1.0f;
        if (!layout->items.Add(std::move(made))) return true;
        currentItem = currentGroup = g;
        valuesTarget = &g->values;
        return true;
    }
    if (e == k.item && !currentSection) {
        if (id.IsEmpty() || layout->items.Count() >= kMaxObjects) return true;
        auto made = std::make_unique<Layout_Item>(layout);
        Layout_Item* it = made.get();
        it->id = HashName(id.CStr());
        float* c = it->values.Get(PropColor);
        for (int i = 0; i < 4; ++i) c[i] = currentColor[i];
        if (currentGroup) it->itemFlags |= ItemChild;
        const bool added =
            currentGroup ? currentGroup->children.Add(std::move(made)) != 0 : layout->items.Add(std::move(made)) != 0;
        if (!added) return true;
        currentItem = it;
        valuesTarget = &it->values;
        depthOfItem = Depth();
        return true;
    }
    if (e == k.animation && !currentSection && !currentItem) {
        if (layout->sections.Count() >= kMaxObjects) return true;
        auto made = std::make_unique<Layout_Animation>(layout);
        Layout_Animation* s = made.get();
        s->id = id.IsEmpty() ? k.main : HashName(id.CStr());
        if (!layout->sections.Add(std::move(made))) return true;
        currentSection = s;
        return true;
    }
    if (e == k.item && currentSection && !currentPlaced) {
        if (value.IsEmpty() || currentSection->Count() >= kMaxObjects) return true;
        auto made = std::make_unique<Layout_AnimationItem>(layout);
        Layout_AnimationItem* p = made.get();
        p->id = HashName(id.IsEmpty() ? value.CStr() : id.CStr());
        p->item = layout->FindItem(HashName(value.CStr()));
        p->section = currentSection;
        if (!currentSection->placed.Add(std::move(made))) return true;
        currentSection->drawOrder.Add(p);
        currentPlaced = p;
        conditionTarget = &p->conditions;
        currentCondition = nullptr;
        implicitCondition = false;
        depthOfPlaced = Depth();
        return true;
    }
    static const struct {
        const NameId* name;
        int kind;
    } kConditions[] = {{&k.if_, CondIf},
                       {&k.ifnot, CondIfNot},
                       {&k.ifle, CondIfLess},
                       {&k.ifgt, CondIfGreater},
                       {&k.if_internet, CondInternet},
                       {&k.ifnot_internet, CondNoInternet},
                       {&k.if_signed_in, CondSignedIn},
                       {&k.ifnot_signed_in, CondNotSignedIn}};
    for (const auto& c : kConditions) {
        if (e != *c.name) continue;
        if (!currentPlaced || !conditionTarget) return true;
        Layout_If* cond = conditionTarget->Add(
            std::make_unique<Layout_If>(id.CStr(), value.CStr(), currentPlaced, c.kind, currentCondition));
        if (!cond) return true;
        currentCondition = cond;
        conditionTarget = &cond->nested;
        implicitCondition = false;
        return true;
    }
    if (e == k.key) {
        if (!currentPlaced) return true;
        Layout_If* cond = OpenDefaultCondition();
        if (!cond || cond->keys.Count() >= kMaxObjects) return true;
        currentKey = cond->AddKey(value.ToFloat(), interpolation);
        valuesTarget = currentKey ? &currentKey->values : nullptr;
        return true;
    }
    if (currentKey && KeyElement(e, value, a)) return true;
    if (valuesTarget && PropertyElement(e, value)) return true;
    if (currentPlaced && PlacedElement(e, value, a)) return true;
    if (currentItem && ItemElement(e, value, a)) return true;
    LayoutElement(e, value, a);
    return true;
}

bool LayoutFromXML::OnElementEnd(const StringDynA& name) {
    const NameId e = HashName(name.CStr());
    if (!problem.IsEmpty() || !layout) return true;
    // The reader has counted this end already: the element it closes is one
    // level further in (an empty-element tag is counted back before its end).
    const int closing = Depth() + 1;
    if (closing < 1 || (closing <= kMaxDepth && openNames[closing - 1] != e)) {
        problem.Format("</%s> closes another element (line %u after includes and macros)", name.CStr(), Line());
        return true;
    }
    if (EndCondition(e)) return true;
    const Names& k = K();
    if (e == k.animation) {
        currentSection = nullptr;
    } else if (e == k.key) {
        currentKey = nullptr;
        valuesTarget = nullptr;
    } else if (e == k.group) {
        currentItem = currentGroup = nullptr;
        valuesTarget = nullptr;
    } else if (e == k.item) {
        if (currentPlaced && Depth() <= depthOfPlaced + 1) {
            if (currentPlaced->item) {
                currentPlaced->current.CopyWithVariables(currentPlaced->item->baseValues);
                currentPlaced->start.CopyWithVariables(currentPlaced->item->baseValues);
            }
            currentPlaced = nullptr;
            currentCondition = nullptr;
            conditionTarget = nullptr;
            implicitCondition = false;
        } else if (currentItem && !currentSection) {
            currentItem->baseValues.CopyWithVariables(currentItem->values);
            currentItem = currentGroup;
            valuesTarget = currentGroup ? &currentGroup->values : nullptr;
        }
    } else if (e == k.if_ || e == k.ifnot || e == k.ifle || e == k.ifgt || e == k.if_internet ||
               e == k.ifnot_internet || e == k.if_signed_in || e == k.ifnot_signed_in) {
        if (currentCondition) {
            currentCondition = currentCondition->parent;
            conditionTarget =
                currentCondition ? &currentCondition->nested : (currentPlaced ? &currentPlaced->conditions : nullptr);
        }
    }
    return true;
}

bool LayoutFromXML::PropertyElement(NameId e, const StringDynA& value) {
    const Names& k = K();
    Layout_Values& t = *valuesTarget;
    static const struct {
        const NameId* name;
        int prop;
    } kDirect[] = {{&k.anchor, PropAnchor},
                   {&k.position, PropPosition},
                   {&k.offset, PropOffset},
                   {&k.scale, PropScale},
                   {&k.size, PropSize},
                   {&k.uv, PropUV},
                   {&k.animloop, PropUV},
                   {&k.rotation, PropRotation},
                   {&k.scissor, PropScissor},
                   {&k.partial, PropPartial},
                   {&k.start_angle, PropStartAngle},
                   {&k.end_angle, PropEndAngle},
                   {&k.master_volume, PropMasterVolume},
                   {&k.music_volume, PropMusicVolume},
                   {&k.master_alpha, PropMasterAlpha},
                   {&k.master_scale, PropMasterScale},
                   {&k.master_rotation, PropMasterRotation}};
    for (const auto& d : kDirect) {
        if (e != *d.name) continue;
        const int n = Layout_Values::Components(d.prop);
        Vector(value.CStr(), t.Get(d.prop), t.var + Layout_Values::Offset(d.prop), n);
        t.flags |= Layout_Values::Bit(d.prop);
        if (d.prop >= PropMasterVolume) {
            t.flags |= ValuesMaster;
            if (currentPlaced) currentPlaced->placedFlags |= PlacedMaster;
        }
        if (d.prop == PropPosition) {
            float* p = t.Get(PropPosition);
            for (int i = 0; i < 3; ++i) p[i] += globalOffset[i];
        }
        return true;
    }
    if (e == k.anchored_position) {
        float* p = t.Get(PropPosition);
        Vector(value.CStr(), p, t.var + Layout_Values::Offset(PropPosition), 3);
        const float* an = t.Get(PropAnchor);
        for (int i = 0; i < 3; ++i) p[i] += an[i] + globalOffset[i];
        t.flags |= Layout_Values::Bit(PropPosition);
        return true;
    }
    if (e == k.size_mod || e == k.move_by || e == k.static_offset) {
        float add[3] = {0.0f, 0.0f, 0.0f};
        Vector(value.CStr(), add, nullptr, 3);
        const int prop = e == k.size_mod ? PropSize : PropPosition;
        if (e == k.static_offset && !t.Has(PropPosition) && currentPlaced && currentPlaced->item)
            t.TakeProperty(PropPosition, currentPlaced->item->baseValues);
        float* p = t.Get(prop);
        for (int i = 0; i < 3; ++i) p[i] += add[i];
        if (e != k.static_offset) t.flags |= Layout_Values::Bit(prop);
        return true;
    }
    if (e == k.static_position_scale || e == k.static_size_scale) {
        float m[3] = {1.0f, 1.0f, 1.0f};
        Vector(value.CStr(), m, nullptr, 3);
        float* p = t.Get(e == k.static_position_scale ? PropPosition : PropSize);
        p[0] *= m[0];
        p[1] *= m[1];
        return true;
    }
    if (e == k.color) {
        Colour(value.CStr(), t.Get(PropColor), t.var + Layout_Values::Offset(PropColor));
        for (int i = 0; i < 4; ++i) currentColor[i] = t.Get(PropColor)[i];
        t.flags |= Layout_Values::Bit(PropColor);
        return true;
    }
    if (e == k.alpha) {
        if (value.IsEmpty()) return true;
        Vector(value.CStr(), t.Get(PropAlpha), t.var + Layout_Values::Offset(PropAlpha), 1);
        t.flags |= Layout_Values::Bit(PropAlpha);
        return true;
    }
    if (e == k.static_rotation_offset) {
        t.Get(PropRotation)[0] += value.ToFloat();
        t.flags |= Layout_Values::Bit(PropRotation);
        return true;
    }
    if (e == k.picture && valuesTarget != (currentItem ? &currentItem->values : nullptr)) {
        // A key's picture.
        t.picture = value;
        return true;
    }
    return false;
}

bool LayoutFromXML::ItemElement(NameId e, const StringDynA& value, const StringPairs&) {
    const Names& k = K();
    Layout_Item& it = *currentItem;
    static const struct {
        const NameId* name;
        uint32_t flag;
    } kFlags[] = {{&k.opaque, ItemOpaque},
                  {&k.center_anchor, ItemCenterAnchor},
                  {&k.local_scissor, ItemLocalScissor},
                  {&k.parent_scissor, ItemParentScissor},
                  {&k.anchor_scissor, ItemAnchorScissor},
                  {&k.scale_scissor, ItemScaleScissor},
                  {&k.disable_scissor, ItemDisableScissor},
                  {&k.restart_on_load, ItemRestartOnLoad},
                  {&k.text_box_size, ItemTextBoxIsSize},
                  {&k.fit_width, ItemFitWidth},
                  {&k.align_to_view, ItemAlignToView},
                  {&k.cover_view, ItemCoverView},
                  {&k.stretch_to_view, ItemStretchToView},
                  {&k.parent_origin, ItemParentOrigin},
                  {&k.hint, ItemHint}};
    for (const auto& f : kFlags)
        if (e == *f.name) {
            it.itemFlags |= f.flag;
            return true;
        }
    if (e == k.picture) {
        it.values.picture = value;
        if (!value.IsEmpty() && (value[0] == '*' || value[0] == '$')) {
            it.itemFlags |= ItemRuntimePicture;
        } else {
            it.pictureId = value.IsEmpty() ? 0 : HashName(value.CStr());
        }
        return true;
    }
    if (e == k.font) return it.fontId = HashName(value.CStr()), true;
    if (e == k.particles) return it.particlesId = HashName(value.CStr()), true;
    if (e == k.spriteanim) return it.spriteId = HashName(value.CStr()), true;
    if (e == k.blend_mode) return it.blendMode = HashName(value.CStr()), true;
    if (e == k.text || e == k.url) {
        // Texts are locale keys ("%key"); "$var" and plain texts stay as written.
        StringDynA& target = e == k.text ? it.text : it.url;
        if (!value.IsEmpty() && value[0] == '%')
            target = LocaleManager::Instance().Translate(value);
        else
            target = value;
        return true;
    }
    if (e == k.char_width) return it.charWidth = value.ToFloat(), true;
    if (e == k.text_offset) return Vector(value.CStr(), it.textOffset, nullptr, 3), true;
    if (e == k.outline) {
        Colour(value.CStr(), it.outlineColour, nullptr);
        if (it.outlineWidth <= 0.0f) it.outlineWidth = Layout_Item::kDefaultOutlineWidth;
        return true;
    }
    if (e == k.outline_width) {
        const float w = value.ToFloat();
        it.outlineWidth = std::isfinite(w) ? std::max(0.0f, std::min(Layout_Item::kMaxOutlineWidth, w)) : 0.0f;
        return true;
    }
    if (e == k.halign) return it.hAlign = HashName(value.CStr()), true;
    if (e == k.valign) return it.vAlign = HashName(value.CStr()), true;
    if (e == k.pos_halign) return it.posHAlign = HashName(value.CStr()), true;
    if (e == k.pos_valign) return it.posVAlign = HashName(value.CStr()), true;
    if (e == k.hit_area_offset) return Vector(value.CStr(), it.hitAreaOffset, nullptr, 4), true;
    if (e == k.vertex_color) {
        Colour(value.CStr(), currentColor, nullptr);
        return true;
    }
    if (e == k.vertex_uv) {
        float uv[2] = {0.0f, 0.0f};
        Vector(value.CStr(), uv, nullptr, 2);
        vertexUv[0] = uv[0] * vertexUvScale[0];
        vertexUv[1] = uv[1] * vertexUvScale[1];
        return true;
    }
    if (e == k.vertex_uv_scale) {
        float s[2] = {1.0f, 1.0f};
        Vector(value.CStr(), s, nullptr, 2);
        vertexUvScale[0] = s[0] != 0.0f ? 1.0f / s[0] : 1.0f;
        vertexUvScale[1] = s[1] != 0.0f ? 1.0f / s[1] : 1.0f;
        return true;
    }
    if (e == k.vertex_scale) return Vector(value.CStr(), vertexScale, nullptr, 2), true;
    if (e == k.vertex_offset || e == k.vertex_offset_scale) {
        float o[3] = {e == k.vertex_offset ? 0.0f : 1.0f, e == k.vertex_offset ? 0.0f : 1.0f,
                      e == k.vertex_offset ? 0.0f : 1.0f};
        Vector(value.CStr(), o, nullptr, 3);
        for (int i = 0; i < 3; ++i) {
            if (e == k.vertex_offset)
                vertexOffset[i] += o[i];
            else
                vertexOffset[i] *= o[i];
        }
        return true;
    }
    auto addVertex = [&](float x, float y, float u, float v) {
        if (it.vertices.Count() >= kMaxVertices) return;
        auto vx = std::make_unique<Layout_Vertex>();
        vx->x = x * vertexScale[0] + vertexOffset[0];
        vx->y = y * vertexScale[1] + vertexOffset[1];
        vx->u = u;
        vx->v = v;
        for (int i = 0; i < 4; ++i) vx->colour[i] = currentColor[i];
        it.vertices.Add(std::move(vx));
    };
    if (e == k.vertex) {
        float p[3] = {0.0f, 0.0f, 0.0f};
        Vector(value.CStr(), p, nullptr, 3);
        addVertex(p[0], p[1], vertexUv[0], vertexUv[1]);
        return true;
    }
    if (e == k.vertex_rect) {
        // x0, y0, x1, y1, then the texture scale of the rectangle (uv runs to
        // that fraction) and whether uv follows the rectangle (>= 0.99) or
        // spans 0..1 over it: two triangles either way.
        float r[6] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        Vector(value.CStr(), r, nullptr, 6);
        const float us = r[4];
        const bool follow = r[5] >= 0.99f;
        auto uvOf = [&](float x, float y, float& u, float& v) {
            if (follow) {
                u = x * vertexUvScale[0] * us;
                v = y * vertexUvScale[1] * us;
            } else {
                u = (x == r[0] ? 0.0f : 1.0f) * us;
                v = (y == r[1] ? 0.0f : 1.0f) * us;
            }
        };
        const float xs[6] = {r[0], r[2], r[0], r[0], r[2], r[2]};
        const float ys[6] = {r[3], r[3], r[1], r[1], r[3], r[1]};
        for (int i = 0; i < 6; ++i) {
            float u, v;
            uvOf(xs[i], ys[i], u, v);
            addVertex(xs[i], ys[i], u, v);
        }
        return true;
    }
    return false;
}

bool LayoutFromXML::PlacedElement(NameId e, const StringDynA& value, const StringPairs& a) {
    const Names& k = K();
    Layout_AnimationItem& p = *currentPlaced;
    const StringDynA& id = a.Get("id");
    static const struct {
        const NameId* name;
        int type;
    } kEvents[] = {{&k.on_enter, EventEnter},   {&k.on_leave, EventLeave},    {&k.on_click, EventClick},
                   {&k.on_over, EventOver},     {&k.on_drag, EventDrag},      {&k.on_left, EventLeft},
                   {&k.on_right, EventRight},   {&k.on_up, EventUp},          {&k.on_down, EventDown},
                   {&k.on_inside, EventInside}, {&k.on_outside, EventOutside}};
    for (const auto& ev : kEvents) {
        if (e != *ev.name) continue;
        if (id.IsEmpty()) return true;
        NameId target = 0;
        if (ev.type == EventInside || ev.type == EventOutside) {
            const StringDynA& n = a.Get("name");
            if (n.IsEmpty()) return true;
            target = HashName(n.CStr());
        }
        NameId* sounds = nullptr;
        Layout_EventsContainer* c = EventTarget(sounds);
        // Beyond the container's 16 bindings nothing more is stored.
        if (c) c->Add(ev.type, HashName(id.CStr()), id.CStr(), value.CStr(), target);
        if (ev.type != EventInside && ev.type != EventOutside) p.placedFlags |= PlacedClickable;
        if (ev.type == EventOver && p.section) p.section->hoverMode = true;
        return true;
    }
    if (e == k.enter_sound || e == k.leave_sound || e == k.click_sound) {
        NameId* sounds = nullptr;
        EventTarget(sounds);
        const int type = e == k.enter_sound ? EventEnter : e == k.leave_sound ? EventLeave : EventClick;
        if (sounds) sounds[type] = HashName(value.CStr());
        p.placedFlags |= PlacedClickable;
        return true;
    }
    // Resolved when the whole file is read: a parent may be placed later.
    if (e == k.parent) return p.parentId = value.IsEmpty() ? 0 : HashName(value.CStr()), true;
    if (e == k.behind || e == k.infront) {
        if (p.section) p.section->MoveInDrawOrder(&p, p.section->FindPlaced(HashName(value.CStr())), e == k.infront);
        return true;
    }
    if (e == k.can_focus) {
        if (value.IsEmpty() || value.ToBool())
            p.placedFlags |= PlacedCanFocus;
        else
            p.placedFlags &= ~PlacedCanFocus;
        return true;
    }
    if (e == k.focus_item) return p.focusItemId = value.IsEmpty() ? 0 : HashName(value.CStr()), true;
    if (e == k.nav_action) return p.navActionId = HashName(value.CStr()), true;
    if (e == k.editable) return p.editMaxLength = value.ToInt() > 0 ? value.ToInt() : 0, true;
    if (e == k.tutorial_id) return p.tutorialId = HashName(value.CStr()), true;
    if (e == k.no_touches) return p.placedFlags &= ~(PlacedHittable | PlacedCanFocus), true;
    if (e == k.clickable) return p.placedFlags |= PlacedClickable, true;
    if (e == k.keep_press) return p.placedFlags &= ~PlacedReleaseOnLeave, true;
    if (e == k.move_focus_item) return p.placedFlags |= PlacedMoveFocusItem, true;
    // The game draws its own content (the arena, previews) at this point of the drawing order.
    if (e == k.draw_callback) return p.drawCallbackText = value, true;
    if (e == k.blend_time || e == k.continue_time || e == k.rewind) {
        Layout_If* c = OpenDefaultCondition();
        if (!c) return true;
        if (e == k.blend_time)
            c->blendTime = value.ToFloat();
        else if (e == k.continue_time)
            c->continueTime = true;
        else
            c->rewind = true;
        return true;
    }
    return false;
}

bool LayoutFromXML::KeyElement(NameId e, const StringDynA& value, const StringPairs& a) {
    const Names& k = K();
    Layout_Key& key = *currentKey;
    if (e == k.time_offset) return key.timeOffset += value.ToFloat(), true;
    if (e == k.key_blend) return key.keyBlend = value.ToFloat(), true;
    if (e == k.to_front) return key.toFront = true, true;
    if (e == k.clear_music) return key.clearMusic = true, true;
    if (e == k.sound) return key.soundId = HashName(value.CStr()), true;
    if (e == k.music) return key.music = value, true;
    if (e == k.change_animation) return key.changeAnimation = value, true;
    if (e == k.callback) return key.callbackText = value, true;
    if (e == k.wait_for) {
        const StringDynA& id = a.Get("id");
        key.waitForId = id.IsEmpty() ? 0 : HashName(id.CStr());
        key.waitForValue = value;
        return true;
    }
    if (e == k.modvar || e == k.setvar) {
        const StringDynA& id = a.Get("id");
        if (id.IsEmpty() || key.modvars.Count() >= Layout_EventsContainer::kMax) return true;
        auto m = std::make_unique<Layout_Variable>();
        m->id = HashName(id.CStr());
        m->name = id;
        if (e == k.setvar) m->value.Set("=");
        m->value.Append(value);
        key.modvars.Add(std::move(m));
        return true;
    }
    return false;
}

bool LayoutFromXML::LayoutElement(NameId e, const StringDynA& value, const StringPairs& a) {
    const Names& k = K();
    Layout_Scene& l = *layout;
    if (e == k.layout) return l.name = value, true;
    if (e == k.coords) {
        float r[4] = {l.coordsRect[0], l.coordsRect[1], l.coordsRect[2], l.coordsRect[3]};
        Vector(value.CStr(), r, nullptr, 4);
        l.SetCoordsRect(r[0], r[1], r[2], r[3]);
        return true;
    }
    if (e == k.coords_offset) {
        float o[2] = {0.0f, 0.0f};
        Vector(value.CStr(), o, nullptr, 2);
        l.SetCoordsRect(l.coordsRect[0] - o[0], l.coordsRect[1] - o[1], l.coordsRect[2] - o[0], l.coordsRect[3] - o[1]);
        return true;
    }
    if (e == k.coords_zoom) {
        const float z = value.ToFloat();
        const float w = l.coordsRect[2] - l.coordsRect[0], h = l.coordsRect[3] - l.coordsRect[1];
        const float dx = (1.0f - z) * 0.5f * w, dy = (1.0f - z) * 0.5f * h;
        l.SetCoordsRect(l.coordsRect[0] - dx, l.coordsRect[1] - dy, l.coordsRect[2] + dx, l.coordsRect[3] + dy);
        return true;
    }
    if (e == k.screen_format) return l.SetScreenFormat(true), true;
    if (e == k.no_auto_tate) return l.rotateWithScreen = false, true;
    if (e == k.master_rotation_pivot) return Vector(value.CStr(), l.masterRotationPivot, nullptr, 2), true;
    if (e == k.anim_speed) return l.SetTimeScale(value.ToFloat()), true;
    if (e == k.instant_input) return l.delayInput = false, true;
    if (e == k.keep_navigation) return l.keepNavigation = true, true;
    if (e == k.volatile_var) {
        if (Layout_Variable* v = l.Variable(HashName(value.CStr()), value.CStr())) v->keepOnReload = false;
        return true;
    }
    if (e == k.prefetch_texture) {
        if (l.prefetched.Count() < kMaxObjects)
            if (Texture2D* t = Resources::Instance().Get<Texture2D>(HashName(value.CStr()))) {
                t->AddRef();
                l.prefetched.Add(t);
            }
        return true;
    }
    if (e == k.keep_whitespace) return keepWhitespace = value.IsEmpty() || value.ToBool(), true;
    if (e == k.start_on_load) return startOnLoad = value.IsEmpty() || value.ToBool(), true;
    if (e == k.interpolation) return interpolation = HashName(value.CStr()), true;
    if (e == k.global_offset) return Vector(value.CStr(), globalOffset, nullptr, 3), true;
    if (!currentSection) return false;
    Layout_Animation& s = *currentSection;
    if (e == k.carry_time) return s.carryTime = value.ToFloat(), true;
    if (e == k.start_delay) return s.startDelay = value.ToFloat(), true;
    if (e == k.sync_music) {
        const StringDynA& id = a.Get("id");
        s.syncMusicId = id.IsEmpty() ? 0 : HashName(id.CStr());
        s.syncMusicOffset = value.ToFloat();
        return true;
    }
    if (e == k.focused_item) return s.focusedItemId = HashName(value.CStr()), true;
    if (e == k.nav_weight) return s.navWeight = value.ToFloat(), true;
    return false;
}

}  // namespace Orvel
