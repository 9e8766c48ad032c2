#pragma once
// The objects a layout is made of: property sets, items (what can be drawn),
// sections (named sets of placed items with their own clock), placed items
// (one use of an item inside a section) and the event bindings.
#include <cstdint>
#include <memory>

#include "LayoutConditions.h"
#include "engine/app/Layout.h"
#include "engine/core/Array.h"
#include "engine/core/NameId.h"
#include "engine/core/RefCounting.h"
#include "engine/core/TString.h"
#include "engine/render/Font.h"
#include "engine/render/ParticleEffect_Combi.h"
#include "engine/render/SpriteAnimation.h"
#include "engine/render/Texture.h"

namespace Orvel {

class Layout_Scene;

class Layout_Object {
public:
    explicit Layout_Object(Layout_Scene* o = nullptr) : owner(o) {}
    virtual ~Layout_Object() = default;
    Layout_Object(const Layout_Object&) = delete;
    Layout_Object& operator=(const Layout_Object&) = delete;

    NameId id = 0;
    Layout_Scene* owner;
};

// One item's place in its sprite animation (the registry's resource): the
// loop, the time in it and the direction, advanced by the section's step.
class Layout_SpriteAnimation : public RefCounting {
public:
    NameId spriteId = 0;
    SpriteAnimationKey key;
};

// Item flags (Layout_Item::itemFlags).
enum : uint32_t {
    ItemOpaque = 0x1,
    ItemCenterAnchor = 0x2,
    ItemLocalScissor = 0x4,
    ItemParentScissor = 0x8,
    ItemAnchorScissor = 0x10,
    ItemScaleScissor = 0x20,
    ItemDisableScissor = 0x40,
    ItemRestartOnLoad = 0x80,
    ItemChild = 0x100,  // drawn only through its group
    ItemGroup = 0x200,
    ItemRuntimePicture = 0x400,  // picture name resolved while drawing
    ItemTextBoxIsSize = 0x800,   // "text_box_size": the text box is the item's size
    ItemAlignToView = 0x1000,    // "align_to_view": pos_halign/valign against the view rectangle
    ItemHint = 0x2000,           // "hint": marks the item, no effect on drawing
    // A picture or shape that fills what the view shows beyond the layout's
    // rectangle (a backdrop, a curtain), scaled about the rectangle's centre
    // by how much larger the view is: "cover_view" evenly (by the larger of
    // the two factors, so a picture keeps its aspect), "stretch_to_view" each
    // axis by its own (a plain gradient or a curtain).
    ItemCoverView = 0x4000,
    ItemStretchToView = 0x8000,
    ItemParentOrigin = 0x80000,  // "parent_origin": the second parent-transform mode
    // "fit_width": a one-line text wider than the item is drawn smaller, so
    // that all of it shows within the item's width (a long typed address).
    ItemFitWidth = 0x100000,
};

struct Layout_Vertex {
    float x = 0.0f, y = 0.0f, u = 0.0f, v = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class Layout_Item : public Layout_Object {
public:
    using Layout_Object::Layout_Object;

    SmartPointer<Texture2D> texture;
    SmartPointer<Font> font;
    // The registry's effect: every use of one effect in a layout shares its
    // particles, which follow the layout clock (see UpdateSection).
    SmartPointer<ParticleEffect_Combi> particles;
    SmartPointer<Layout_SpriteAnimation> sprite;
    NameId pictureId = 0, fontId = 0, particlesId = 0, spriteId = 0;
    NameId blendMode = 0;
    float charWidth = -1.0f;
    uint32_t itemFlags = 0;
    StringDynA text;
    float textOffset[3] = {0.0f, 0.0f, 0.0f};
    // An outlined text: the outline's straight colour and its width in the
    // text's units (0: none), drawn under the text from the font's outline layer.
    static constexpr float kDefaultOutlineWidth = 2.0f;
    static constexpr float kMaxOutlineWidth = 8.0f;
    float outlineColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 0.0f;
    StringDynA url;
    Layout_Values values;
    Layout_Values baseValues;
    Array<Layout_Vertex*, DeletePolicy_Delete> vertices;
    NameId posHAlign = 0, posVAlign = 0, hAlign = 0, vAlign = 0;
    float hitAreaOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Groups only: the child items, drawn with the group.
    Array<Layout_Item*, DeletePolicy_Delete> children;
    // The picture name the texture was loaded for (runtime pictures).
    StringDynA loadedPicture;
};

// Event types.
enum LayoutEvent : int {
    EventEnter = 0,
    EventLeave = 1,
    EventClick = 2,
    EventOver = 3,
    EventInside = 4,
    EventOutside = 5,
    EventDrag = 6,
    EventLeft = 7,
    EventRight = 8,
    EventUp = 9,
    EventDown = 10,
    EventTypeCount = 11,
};

class Layout_AnimationItem;

class Layout_VariableEvent {
public:
    int type = 0;
    Layout_Variable variable;  // target variable id and name, and the value text
    NameId targetId = 0;
    Layout_AnimationItem* target = nullptr;
    bool targetResolved = false;
};

// At most kMax bindings; more are not stored.
class Layout_EventsContainer {
public:
    static constexpr uint32_t kMax = 16;
    Layout_EventsContainer() = default;
    Layout_EventsContainer(const Layout_EventsContainer&) = delete;
    Layout_EventsContainer& operator=(const Layout_EventsContainer&) = delete;

    void Clear() {
        events.reset();
        count = 0;
    }
    // False when full.
    bool Add(int type, NameId var, const char* varName, const char* value, NameId target);
    void CopyFrom(const Layout_EventsContainer& from);
    bool HasType(int type) const;

    std::unique_ptr<Layout_VariableEvent[]> events;
    uint32_t count = 0;
};

// Placed item flags.
enum : uint32_t {
    PlacedClickable = 0x400,
    PlacedReleaseOnLeave = 0x800,
    PlacedHittable = 0x1000,
    PlacedCanFocus = 0x2000,
    PlacedMoveFocusItem = 0x4000,
    PlacedDragging = 0x8000,
    PlacedMaster = 0x10000,
};

class Layout_Animation;

class Layout_AnimationItem : public Layout_Object {
public:
    explicit Layout_AnimationItem(Layout_Scene* o) : Layout_Object(o), conditions(this) {}

    Layout_Item* item = nullptr;
    Layout_If_Sections conditions;
    uint32_t placedFlags = PlacedReleaseOnLeave | PlacedHittable | PlacedCanFocus;
    int editMaxLength = 0;
    NameId navActionId = 0;
    NameId focusItemId = 0;
    Layout_AnimationItem* focusItem = nullptr;
    // Another placed item names this one as its "focus_item": it is drawn
    // only as that item's marker.
    bool isFocusTarget = false;
    Layout_Values current;
    Layout_Values start;
    float time = 0.0f;
    Layout_EventsContainer events;
    NameId sounds[EventTypeCount] = {};
    Layout_Animation* section = nullptr;
    float pointerPos[2] = {0.0f, 0.0f};
    float pointerSize[2] = {0.0f, 0.0f};
    float pointerDelta[2] = {0.0f, 0.0f};
    NameId parentId = 0;
    Layout_AnimationItem* parent = nullptr;
    // The section update that last applied the parent transform.
    uint32_t parentPass = 0;
    StringDynA drawCallbackText;
    NameId tutorialId = 0;
    // The box of the last update in layout coordinates: x0, y0, x1, y1.
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // World rotation and scale after the parent transform.
    float worldRotation = 0.0f;
    float worldScale = 1.0f;
    float parentAlpha = 1.0f;

    // Back to the start: current and start from the item, conditions reset.
    void Restart();
    bool Visible() const;
    void HitRect(float* r) const;
    bool Contains(float x, float y) const;
};

class Layout_Animation : public Layout_Object {
public:
    using Layout_Object::Layout_Object;

    struct PointerSlot {
        bool used = false;
        int pointerId = 0;
        Layout_AnimationItem* item = nullptr;
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float x = 0.0f, y = 0.0f;
    };

    Array<Layout_Object*, DeletePolicy_Delete> placed;
    Array<Layout_Object*, DeletePolicy_NoDelete> drawOrder;
    Layout_AnimationItem* hover = nullptr;
    Layout_AnimationItem* focus = nullptr;
    Layout_AnimationItem* editing = nullptr;
    // Editing began this frame: its typing (the Return that began it) is not text.
    bool typingFromNextFrame = false;
    float carryTime = 0.0f;
    float startDelay = 0.0f;
    float time = 0.0f;
    PointerSlot pointers[2];
    bool hoverMode = false;
    bool navigationUsed = false;
    float navWeight = 0.125f;
    NameId focusedItemId = 0;
    NameId syncMusicId = 0;
    float syncMusicOffset = 0.0f;
    // Last pointer position in layout coordinates, and the one before.
    float pointerPos[2] = {0.0f, 0.0f};
    float lastPointerPos[2] = {0.0f, 0.0f};

    uint32_t Count() const { return placed.Count(); }
    Layout_AnimationItem* At(uint32_t i) const { return static_cast<Layout_AnimationItem*>(placed[i]); }
    Layout_AnimationItem* FindPlaced(NameId placedId) const;
    // Once the whole file is read: parents and focus markers by name (either
    // may be placed after the item that names it), parent chains that come
    // back to themselves cut, and the focus markers flagged.
    void ResolveLinks();
    // Moves p within drawOrder directly before (after = false) or after the target.
    void MoveInDrawOrder(Layout_AnimationItem* p, Layout_AnimationItem* target, bool after);
    void ToFront(Layout_AnimationItem* p);
};

}  // namespace Orvel
