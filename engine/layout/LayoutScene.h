#pragma once
// The layout engine's layout: the items of a layout file, its sections with
// their placed items and timelines, input (pointers, navigation, focus, text
// editing) and drawing through the render layer. Orvel::Layout (engine/app)
// is what states hold; RegisterLayoutEngine makes Layout::Create build these.
// Its methods live by job: loading, sections and the update in
// LayoutScene.cpp, events, input and focus in LayoutSceneInput.cpp, drawing
// in LayoutDraw.cpp; the objects' own methods are in LayoutObjects.cpp.
#include <cstdint>
#include <vector>

#include "LayoutObjects.h"
#include "engine/app/Layout.h"
#include "engine/core/Array.h"
#include "engine/core/RefCounting.h"

namespace Orvel {

// Makes Layout::Create() build the full layout (idempotent).
void RegisterLayoutEngine();

class Layout_Scene : public Layout {
public:
    // The variable that is "1" while the field being typed into is full (a
    // character found no room, or its text was cut to the field's length),
    // "0" otherwise; the layouts say so where the hint stands.
    static constexpr const char* kEditFull = "edit_full";

    Layout_Scene();
    ~Layout_Scene() override;

    bool Load(const char* name, int root = RootResources) override;
    // Reads a layout from text (the file name is kept for reloads).
    bool LoadFromText(const char* text, const char* name, bool enterMain);
    std::unique_ptr<Layout> Reload(bool keepState) const override;
    void Start() override;
    using Layout::Update;
    void Update(float dt, LayoutInput* input) override;
    bool Draw() override;
    void EnterSection(NameId sectionId) override;

    void LoadPictures();
    void UnloadPictures();
    // Empties items and sections (variables stay).
    void ClearContent();

    Layout_Animation* FindSection(NameId sectionId) const;
    Layout_Item* FindItem(NameId itemId) const;
    Layout_Animation* Running() const { return section; }
    Layout_Animation* Pending() const { return pendingSection; }
    uint32_t ItemCount() const { return items.Count(); }
    uint32_t SectionCount() const { return sections.Count(); }
    Layout_Item* ItemAt(uint32_t i) const { return static_cast<Layout_Item*>(items[i]); }
    Layout_Animation* SectionAt(uint32_t i) const { return static_cast<Layout_Animation*>(sections[i]); }

    // Raises an event on a placed item through its conditions.
    bool Raise(Layout_AnimationItem* placed, int type);
    // Applies a binding or modvar: "!"-named variables are item commands.
    void ApplyBinding(const Layout_Variable& binding);

    // Sound and music: forwarded to the managers once the audio layer is
    // attached; until then the ids are only counted (tests read them).
    void PlaySound(NameId soundId);
    void PreloadSound(NameId) {}
    void PlayMusic(NameId musicId);
    void PreloadMusic(NameId) {}
    void StopMusic();
    void SetMasterVolume(float v) { masterVolume = v; }
    void SetMusicVolume(float v) { musicVolume = v; }

    void SetFocus(Layout_AnimationItem* p);
    void CycleFocus(int dir);
    void MoveFocus(int dx, int dy);
    Layout_AnimationItem* Focus() const { return section ? section->focus : nullptr; }
    Layout_AnimationItem* Editing() const { return section ? section->editing : nullptr; }
    void StartEditing(Layout_AnimationItem* p);
    // How much an item with cover_view or stretch_to_view is spread on each
    // axis about the layout's centre (never shrunk: the view is at least the
    // layout's rectangle).
    void ViewFill(uint32_t itemFlags, float factors[2]) const;

    // Placed item being processed (events, modvars, "?x").
    Layout_AnimationItem* currentPlaced = nullptr;
    Array<Layout_Object*, DeletePolicy_Delete> items;
    Array<Layout_Object*, DeletePolicy_Delete> sections;
    Array<RefCounting*, DeletePolicy_Release> prefetched;
    Layout_Animation* section = nullptr;
    Layout_Animation* pendingSection = nullptr;
    float rotatedRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float masterRotationPivot[2] = {0.0f, 0.0f};
    float masterRotation = 0.0f;
    float masterScale = 1.0f;
    float masterAlpha = 1.0f;
    float masterVolume = 1.0f;
    float musicVolume = 1.0f;
    bool rotateWithScreen = true;
    bool picturesLoaded = false;
    // The size of the area a screen-format layout is fitted into; 0 takes
    // the render layer's viewport (or, without one, the screen format's area).
    int windowSize[2] = {0, 0};

    // What reached the sound and music managers (for tests and the viewer).
    uint32_t soundsPlayed = 0;
    NameId lastSound = 0;
    NameId lastMusic = 0;

protected:
    float PointerValue(char axis, char modifier) const override;

private:
    friend class LayoutFromXML;
    void StartSection(Layout_Animation* s);
    void ResetSection(Layout_Animation* s);
    void UpdateSection(Layout_Animation* s, float t, float step, LayoutInput* input);
    void ComputeBox(Layout_AnimationItem* p);
    // The parent transform of p, its ancestors' first.
    void ApplyParent(Layout_AnimationItem* p);
    void TransformByParent(Layout_AnimationItem* p);
    void HandlePointers(Layout_Animation* s, LayoutInput& input);
    void HandleNavigation(Layout_Animation* s, LayoutInput& input);
    void HandleTyping(Layout_Animation* s, LayoutInput& input);
    bool Activate(Layout_AnimationItem* p, bool confirmKey);
    void ComputeViewRect();
    // The area a screen-format layout is fitted into, in pixels; false when none is known.
    bool DrawAreaSize(float& width, float& height) const;
    // The screen's rotation ("tate": 1 or 2) when this layout turns with it, else 0.
    int ScreenRotation() const;
    void LoadItemResources(Layout_Item* item);
    // The item's particle effect starts over (emitting) with the section clock.
    void RestartParticles(Layout_Item* item);
    // Reload: an item's sprite animation (and its children's) goes on where the old one was.
    static void CarrySpriteTimes(const Layout_Item* from, Layout_Item* to);
    void RestartSectionEffects(Layout_Animation* s);
    void DrawSection(Layout_Animation* s);
    void DrawPlaced(Layout_AnimationItem* p, const float* at);
    // One item: its clipping, then the one kind of content it holds (a
    // group's children, a picture, a text, particles, a sprite or a shape).
    // The scissor test it switches on is off again on every way out.
    void DrawItem(Layout_Item* item, const Layout_Values& v, Layout_AnimationItem* p, float alphaFactor,
                  const float* colourFactor);
    struct ItemPen;
    class ItemScissor;
    void ClipItem(Layout_Item* item, const ItemPen& pen, Layout_AnimationItem* p, ItemScissor& scissor);
    void DrawGroup(Layout_Item* item, const ItemPen& pen);
    void ResolveRuntimePicture(Layout_Item* item, const Layout_Values& v);
    void DrawPicture(Texture2D* tex, const ItemPen& pen);
    void DrawItemText(Layout_Item* item, Font* font, const ItemPen& pen);
    void DrawParticles(ParticleEffect_Combi* effect, const ItemPen& pen);
    void DrawSprite(Layout_SpriteAnimation* sprite, const ItemPen& pen);
    void DrawShape(Layout_Item* item, const ItemPen& pen);
    void ItemCommand(const char* itemName, const char* command);

    uint32_t parentPass = 0;
    std::vector<Layout_AnimationItem*> parentChain;
};

}  // namespace Orvel
