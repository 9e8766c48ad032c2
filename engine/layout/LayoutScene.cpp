#include "LayoutScene.h"

#include <cmath>
#include <memory>

#include "LayoutFromXML.h"
#include "engine/app/AudioOutput.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/Tutorials.h"
#include "engine/core/Resources.h"
#include "engine/render/RAL.h"

namespace Orvel {

namespace {
constexpr float kInputDelaySeconds = 0.8f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

struct Names {
    NameId main = HashName("main"), left = HashName("left"), right = HashName("right"), top = HashName("top"),
           bottom = HashName("bottom");
};
const Names& N() {
    static const Names n;
    return n;
}

std::unique_ptr<Layout> MakeScene() { return std::make_unique<Layout_Scene>(); }

// A tutorial points at the visible placed item of the running section that
// carries its "tutorial_id", at that item's box of the last update.
bool LocateTutorialTarget(Layout* layout, NameId target, float box[4]) {
    const Layout_Scene* scene = dynamic_cast<const Layout_Scene*>(layout);
    const Layout_Animation* running = scene ? scene->Running() : nullptr;
    if (!running || target == 0) return false;
    for (uint32_t i = 0; i < running->Count(); ++i) {
        const Layout_AnimationItem* p = running->At(i);
        if (!p || p->tutorialId != target || !p->Visible()) continue;
        for (int k = 0; k < 4; ++k) box[k] = p->box[k];
        return true;
    }
    return false;
}
}  // namespace

void RegisterLayoutEngine() {
    Layout::SetFactory(&MakeScene);
    Tutorials::SetTargetLocator(&LocateTutorialTarget);
}

// ---- the layout ----

Layout_Scene::Layout_Scene() = default;

Layout_Scene::~Layout_Scene() { ClearContent(); }

void Layout_Scene::ClearContent() {
    section = pendingSection = nullptr;
    currentPlaced = nullptr;
    sections.Clear();
    items.Clear();
    prefetched.Clear();
    picturesLoaded = false;
}

bool Layout_Scene::Load(const char* n, int root) {
    fileRoot = root;
    LayoutFromXML reader;
    return reader.Load(*this, n, true, root);
}

bool Layout_Scene::LoadFromText(const char* text, const char* n, bool enterMain) {
    LayoutFromXML reader;
    return reader.LoadText(*this, text, n, enterMain);
}

std::unique_ptr<Layout> Layout_Scene::Reload(bool keepState) const {
    auto fresh = std::make_unique<Layout_Scene>();
    fresh->fileRoot = fileRoot;
    {
        LayoutFromXML reader;
        reader.Load(*fresh, fileName.CStr(), false, fileRoot);
    }
    CopyBaseState(*fresh, keepState);
    // A running layout comes back running, as Start leaves one: its
    // pictures, fonts and sizes loaded and every section's items at their
    // start values (a focus marker naming a later item resolved); the state
    // carried over then goes on from there. Without this the items stood at
    // no size in the corner until the screen was entered again.
    if (keepState && started) {
        fresh->LoadPictures();
        for (uint32_t s = 0; s < fresh->sections.Count(); ++s) fresh->StartSection(fresh->SectionAt(s));
    }
    if (section) fresh->section = fresh->FindSection(section->id);
    if (pendingSection) fresh->pendingSection = fresh->FindSection(pendingSection->id);
    if (keepState) {
        fresh->masterRotation = masterRotation;
        fresh->masterScale = masterScale;
        for (uint32_t s = 0; s < sections.Count(); ++s) {
            const Layout_Animation* old = SectionAt(s);
            Layout_Animation* now = fresh->FindSection(old->id);
            if (!now) continue;
            now->time = old->time;
            if (old->focus) now->focus = now->FindPlaced(old->focus->id);
            if (old->hover) now->hover = now->FindPlaced(old->hover->id);
            for (uint32_t i = 0; i < old->Count(); ++i) {
                Layout_AnimationItem* p = now->FindPlaced(old->At(i)->id);
                if (p) p->conditions.CopyState(old->At(i)->conditions);
            }
        }
        // Sprite animations run on their own clocks: they go on where they were.
        for (uint32_t i = 0; i < items.Count(); ++i) CarrySpriteTimes(ItemAt(i), fresh->FindItem(ItemAt(i)->id));
        fresh->Update(0.0f, nullptr);
    }
    return fresh;
}

void Layout_Scene::CarrySpriteTimes(const Layout_Item* from, Layout_Item* to) {
    if (!from || !to) return;
    const Layout_SpriteAnimation* was = from->sprite.Get();
    Layout_SpriteAnimation* now = to->sprite.Get();
    if (was && now && was->spriteId == now->spriteId) {
        now->key.SetLoop(was->key.loopIndex);
        now->key.time = was->key.time;
        now->key.backwards = was->key.backwards;
        now->key.restartPending = was->key.restartPending;
    }
    for (const Layout_Item* child : from->children)
        for (Layout_Item* other : to->children)
            if (other->id == child->id) {
                CarrySpriteTimes(child, other);
                break;
            }
}

Layout_Animation* Layout_Scene::FindSection(NameId sectionId) const {
    for (uint32_t i = 0; i < sections.Count(); ++i)
        if (sections[i]->id == sectionId) return SectionAt(i);
    return nullptr;
}

Layout_Item* Layout_Scene::FindItem(NameId itemId) const {
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (items[i]->id == itemId) return ItemAt(i);
    return nullptr;
}

void Layout_Scene::LoadItemResources(Layout_Item* item) {
    if (!item) return;
    Resources& res = Resources::Instance();
    const Layout_Values& v = item->values;
    if (item->pictureId && !(item->itemFlags & ItemRuntimePicture)) {
        item->texture = SmartPointer<Texture2D>(res.Get<Texture2D>(item->pictureId));
        if (Texture2D* t = item->texture.Get()) {
            if (!v.Has(PropSize)) {
                float* size = item->values.Get(PropSize);
                size[0] = static_cast<float>(t->Width());
                size[1] = static_cast<float>(t->Height());
            }
        }
    }
    if (item->itemFlags & ItemCenterAnchor) {
        float* a = item->values.Get(PropAnchor);
        const float* size = item->values.Get(PropSize);
        a[0] = size[0] * 0.5f;
        a[1] = size[1] * 0.5f;
    }
    if (item->fontId) item->font = SmartPointer<Font>(res.Get<Font>(item->fontId));
    if (item->particlesId) {
        ParticleEffect_Combi* effect = res.Get<ParticleEffect_Combi>(item->particlesId);
        if (effect != item->particles.Get()) {
            item->particles = SmartPointer<ParticleEffect_Combi>(effect);
            RestartParticles(item);
        }
    }
    if (item->spriteId) {
        if (!item->sprite.Get()) item->sprite = MakeRefCounted<Layout_SpriteAnimation>();
        Layout_SpriteAnimation* s = item->sprite.Get();
        s->spriteId = item->spriteId;
        s->key.SetAnimation(res.Get<SpriteAnimation>(item->spriteId));
        s->key.SetLoop(s->key.loopIndex);
    }
    item->baseValues.CopyWithVariables(item->values);
    for (Layout_Item* c : item->children) LoadItemResources(c);
}

void Layout_Scene::RestartParticles(Layout_Item* item) {
    ParticleEffect_Combi* effect = item ? item->particles.Get() : nullptr;
    if (!effect) return;
    // Emitting from the start of the section, and a clock that starts with
    // it: the same layout time shows the same particles.
    effect->Reset();
    effect->RestartClock();
}

void Layout_Scene::RestartSectionEffects(Layout_Animation* s) {
    for (uint32_t i = 0; i < s->Count(); ++i) {
        Layout_Item* item = s->At(i)->item;
        if (!item) continue;
        RestartParticles(item);
        if (Layout_SpriteAnimation* sa = item->sprite.Get()) {
            sa->key.time = 0.0f;
            sa->key.backwards = false;
        }
    }
}

void Layout_Scene::LoadPictures() {
    picturesLoaded = true;
    for (uint32_t i = 0; i < items.Count(); ++i) LoadItemResources(ItemAt(i));
    for (uint32_t s = 0; s < sections.Count(); ++s) {
        Layout_Animation* sec = SectionAt(s);
        for (uint32_t i = 0; i < sec->Count(); ++i) {
            Layout_AnimationItem* p = sec->At(i);
            if (p->item && (p->item->itemFlags & ItemRestartOnLoad)) p->Restart();
        }
    }
}

void Layout_Scene::UnloadPictures() {
    picturesLoaded = false;
    for (uint32_t i = 0; i < items.Count(); ++i) {
        ItemAt(i)->texture = SmartPointer<Texture2D>();
        ItemAt(i)->loadedPicture.Clear();
    }
}

void Layout_Scene::StartSection(Layout_Animation* s) {
    for (uint32_t i = 0; i < s->Count(); ++i) {
        s->At(i)->Restart();
    }
    RestartSectionEffects(s);
    s->focus = s->hover = s->editing = nullptr;
    for (auto& slot : s->pointers) slot = Layout_Animation::PointerSlot();
    s->time = 0.0f;
    Layout_Animation* keep = section;
    section = s;
    if (s->focusedItemId) {
        if (Layout_AnimationItem* f = s->FindPlaced(s->focusedItemId)) s->focus = f;
    }
    if (!s->focus) CycleFocus(0);
    // Starting does not move the navigation highlight yet.
    s->navigationUsed = false;
    section = keep;
}

void Layout_Scene::Start() {
    if (!picturesLoaded) LoadPictures();
    started = true;
    for (uint32_t i = 0; i < sections.Count(); ++i) StartSection(SectionAt(i));
    // "main" runs next as starting left it: entering it would reset it
    // again and drop the focus it has just been given.
    Layout_Animation* first = FindSection(N().main);
    if (!first && sections.Count() > 0) first = SectionAt(0);
    pendingSection = first != section ? first : nullptr;
    clock = 0.0f;
}

void Layout_Scene::ResetSection(Layout_Animation* s) {
    for (uint32_t i = 0; i < s->Count(); ++i) s->At(i)->Restart();
    RestartSectionEffects(s);
    s->focus = s->hover = s->editing = nullptr;
    for (auto& slot : s->pointers) slot = Layout_Animation::PointerSlot();
    s->time = 0.0f;
}

void Layout_Scene::EnterSection(NameId sectionId) {
    Layout_Animation* s = FindSection(sectionId);
    if (!s && sections.Count() > 0) s = SectionAt(0);
    if (!s) return;
    pendingSection = s;
    if (s == section) {
        pendingSection = nullptr;
        return;
    }
    ResetSection(s);
    if (s->focusedItemId) s->focus = s->FindPlaced(s->focusedItemId);
}

// ---- update ----

int Layout_Scene::ScreenRotation() const {
    const int r = DisplayMetrics::Instance().rotation;
    return rotateWithScreen && (r == 1 || r == 2) ? r : 0;
}

bool Layout_Scene::DrawAreaSize(float& width, float& height) const {
    width = static_cast<float>(windowSize[0]);
    height = static_cast<float>(windowSize[1]);
    if (width > 0.0f && height > 0.0f) return true;
    // The render layer's viewport is the area every layout of the frame is
    // drawn into (the screen's format, or the match's own bars).
    if (RAL::IsStarted()) {
        const RAL_Viewport& v = RAL::CurrentViewport();
        width = static_cast<float>(v.width);
        height = static_cast<float>(v.height);
        if (width > 0.0f && height > 0.0f) return true;
    }
    // Without a renderer: the screen format's area that a screen-format
    // screen is given.
    const DisplayMetrics& m = DisplayMetrics::Instance();
    width = m.virtualWidth * m.scale;
    height = m.virtualHeight;
    return width > 0.0f && height > 0.0f;
}

void Layout_Scene::ComputeViewRect() {
    // On a turned screen the layout is turned with it: its rectangle, with
    // width and height exchanged about its centre, is what fills the window.
    float rect[4] = {coordsRect[0], coordsRect[1], coordsRect[2], coordsRect[3]};
    if (ScreenRotation()) {
        const float cx = (coordsRect[0] + coordsRect[2]) * 0.5f, cy = (coordsRect[1] + coordsRect[3]) * 0.5f;
        const float hw = (coordsRect[2] - coordsRect[0]) * 0.5f, hh = (coordsRect[3] - coordsRect[1]) * 0.5f;
        rect[0] = cx - hh;
        rect[2] = cx + hh;
        rect[1] = cy - hw;
        rect[3] = cy + hw;
    }
    for (int i = 0; i < 4; ++i) viewRect[i] = rect[i];
    float areaWidth = 0.0f, areaHeight = 0.0f;
    if (!screenFormat || !DrawAreaSize(areaWidth, areaHeight)) return;
    // The rectangle fitted into the area with its own aspect and centred:
    // the view takes in more on the long side (a backdrop fills it), and a
    // circle stays round.
    const float cw = rect[2] - rect[0], ch = rect[3] - rect[1];
    if (cw == 0.0f || ch == 0.0f) return;
    const float areaAspect = areaWidth / areaHeight;
    const float aspect = cw / ch;
    if (areaAspect > aspect) {
        const float w = ch * areaAspect, extra = (w - cw) * 0.5f;
        viewRect[0] = rect[0] - extra;
        viewRect[2] = rect[2] + extra;
    } else {
        const float h = cw / areaAspect, extra = (h - ch) * 0.5f;
        viewRect[1] = rect[1] - extra;
        viewRect[3] = rect[3] + extra;
    }
}

void Layout_Scene::Update(float dt, LayoutInput* input) {
    if (finished) return;
    frameStep = timeScale * dt;
    if (input && delayInput && !inputPassed) {
        if (!input->anyHeld || clock > kInputDelaySeconds) inputPassed = true;
        input = nullptr;
    } else if (input && !acceptInput) {
        input = nullptr;
    }
    if (pendingSection) {
        section = pendingSection;
        pendingSection = nullptr;
        if (clock > section->carryTime) clock = section->carryTime;
    }
    if (!section) return;
    if (clock <= 0.0f && section->drawOrder.Count() > 0) {
        Layout_AnimationItem* first = static_cast<Layout_AnimationItem*>(section->drawOrder[0]);
        if (first->editMaxLength > 0) section->editing = first;
    }
    ComputeViewRect();
    UpdateSection(section, clock, frameStep, input);
    clock += frameStep;
}

void Layout_Scene::ComputeBox(Layout_AnimationItem* p) {
    Layout_Values& v = p->current;
    const float* pos = v.Get(PropPosition);
    const float* off = v.Get(PropOffset);
    float x = pos[0] + off[0], y = pos[1] + off[1];
    if (p->item) {
        const float* r = (p->item->itemFlags & ItemAlignToView) ? viewRect : coordsRect;
        const NameId h = p->item->posHAlign, va = p->item->posVAlign;
        if (h == N().left)
            x += r[0];
        else if (h == N().right)
            x += r[2];
        else if (h)
            x += (r[0] + r[2]) * 0.5f;
        if (va == N().top)
            y += r[1];
        else if (va == N().bottom)
            y += r[3];
        else if (va)
            y += (r[1] + r[3]) * 0.5f;
    }
    v.worldPosition[0] = x;
    v.worldPosition[1] = y;
    v.worldPosition[2] = pos[2] + off[2];
    p->worldRotation = v.Scalar(PropRotation);
    p->worldScale = v.Scalar(PropScale);
    p->parentAlpha = 1.0f;
    const float* a = v.Get(PropAnchor);
    const float* size = v.Get(PropSize);
    const float s = p->worldScale;
    p->box[0] = x - a[0] * s;
    p->box[1] = y - a[1] * s;
    p->box[2] = p->box[0] + size[0] * s;
    p->box[3] = p->box[1] + size[1] * s;
}

void Layout_Scene::ApplyParent(Layout_AnimationItem* p) {
    if (p->parentPass == parentPass) return;
    // The ancestors not yet applied this pass, nearest first (chains are
    // free of circles, see ResolveLinks); the farthest is applied first.
    parentChain.clear();
    for (Layout_AnimationItem* q = p; q && q->parentPass != parentPass; q = q->parent) parentChain.push_back(q);
    for (size_t i = parentChain.size(); i-- > 0;) {
        parentChain[i]->parentPass = parentPass;
        TransformByParent(parentChain[i]);
    }
}

void Layout_Scene::TransformByParent(Layout_AnimationItem* p) {
    Layout_AnimationItem* par = p->parent;
    if (!par) return;
    Layout_Values& v = p->current;
    const float rot = par->worldRotation * kDegToRad, sc = par->worldScale;
    const float c = std::cos(rot) * sc, s = std::sin(rot) * sc;
    float x = v.worldPosition[0], y = v.worldPosition[1];
    if (p->item && (p->item->itemFlags & ItemParentOrigin)) {
        p->worldRotation += par->worldRotation;
    } else {
        const float* pa = par->current.Get(PropAnchor);
        x -= pa[0];
        y -= pa[1];
    }
    const float nx = par->current.worldPosition[0] + x * c - y * s;
    const float ny = par->current.worldPosition[1] + x * s + y * c;
    const float dx = nx - v.worldPosition[0], dy = ny - v.worldPosition[1];
    v.worldPosition[0] = nx;
    v.worldPosition[1] = ny;
    for (int i = 0; i < 4; ++i) p->box[i] += (i & 1) ? dy : dx;
    p->parentAlpha = par->current.Scalar(PropAlpha) * par->parentAlpha;
}

void Layout_Scene::UpdateSection(Layout_Animation* s, float t, float step, LayoutInput* input) {
    // A section synchronised to a song follows the song's position once it
    // runs: it waits while the song has not reached its time (a song that is
    // not playing is at 0) and otherwise steps to the song's time.
    if (s->syncMusicId && s->time > 0.0f) {
        float songAt = 0.0f;
        AudioOutput* audio = ActiveAudio();
        if (!audio || !audio->MusicPosition(s->syncMusicId, songAt)) songAt = 0.0f;
        const float target = songAt + s->syncMusicOffset;
        if (target > s->time) {
            step = target - s->time;
            t = target;
        } else {
            t = s->time;
            step = 0.0f;
        }
    }
    s->time = t;
    if (t < s->startDelay) return;
    if (variablesChanged) variablesChanged = false;
    for (uint32_t i = 0; i < s->Count(); ++i) {
        Layout_AnimationItem* p = s->At(i);
        currentPlaced = p;
        p->pointerPos[0] = s->pointerPos[0];
        p->pointerPos[1] = s->pointerPos[1];
        p->conditions.Update(t - s->startDelay, step);
        ComputeBox(p);
        if (Layout_Item* item = p->item) {
            // Particles follow the layout clock, not the frames: uses of one
            // effect after the first in a frame find it there already.
            if (ParticleEffect_Combi* effect = item->particles.Get())
                effect->AdvanceTo(t);
            else if (Layout_SpriteAnimation* sa = item->sprite.Get())
                sa->key.Advance(step);
        }
    }
    // A parent is applied before its children, wherever it is placed.
    ++parentPass;
    for (uint32_t i = 0; i < s->Count(); ++i) ApplyParent(s->At(i));
    if (!input) return;
    HandlePointers(s, *input);
    HandleNavigation(s, *input);
    HandleTyping(s, *input);
}

float Layout_Scene::PointerValue(char axis, char modifier) const {
    const Layout_AnimationItem* p = currentPlaced;
    const int i = axis == 'y' ? 1 : 0;
    if (!p) return 0.0f;
    switch (modifier) {
        case 'd': return p->pointerDelta[i];
        case 'l': return p->pointerPos[i] - p->current.worldPosition[i];
        case 'r': return p->pointerPos[i] + p->pointerSize[i];
        default: return p->pointerPos[i];
    }
}

}  // namespace Orvel
