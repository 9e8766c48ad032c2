// Drawing of a layout through the render layer: projection over the view
// rectangle, the master transform, then each placed item of the running
// section in drawing order.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "LayoutScene.h"
#include "engine/core/Resources.h"
#include "engine/render/RAL.h"
#include "engine/render/TextureAtlas.h"
#include "engine/render/VertexList.h"

namespace Orvel {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Enough for a full sector fan or a hand-made shape.
constexpr uint32_t kQuadVertices = 512;

struct DrawNames {
    NameId left = HashName("left"), right = HashName("right"), top = HashName("top"), bottom = HashName("bottom"),
           additive = HashName("add"), resolved = 0;
};
const DrawNames& D() {
    static const DrawNames n;
    return n;
}

VertexListPTC& QuadList() {
    static VertexListPTC list;
    if (list.Capacity() == 0) list.Reserve(kQuadVertices);
    return list;
}

void SetBlending(bool additive, bool opaque) {
    RAL::FlushBatch();
    if (opaque) {
        RAL::Disable(CapBlend);
        return;
    }
    RAL::Enable(CapBlend);
    if (additive)
        RAL::SetBlend(RAL::PremultipliedMode() ? BlendOne : BlendSrcAlpha, BlendOne);
    else if (RAL::PremultipliedMode())
        RAL::SetBlend(BlendOne, BlendOneMinusSrcAlpha);
    else
        RAL::SetBlend(BlendSrcAlpha, BlendOneMinusSrcAlpha);
}

void VertexColour(const float* c, float alpha, float* out) {
    const float a = c[3] * alpha;
    const float m = RAL::PremultipliedMode() ? a : 1.0f;
    out[0] = c[0] * m;
    out[1] = c[1] * m;
    out[2] = c[2] * m;
    out[3] = a;
}

// The point where the ray from the centre at angle (degrees, 0 = up,
// clockwise) leaves the box of half sizes hw, hh.
void RayToBox(float degrees, float hw, float hh, float& x, float& y) {
    const float a = degrees * kDegToRad;
    const float dx = std::sin(a), dy = -std::cos(a);
    float t = 1e9f;
    if (std::fabs(dx) > 1e-6f) t = std::fmin(t, hw / std::fabs(dx));
    if (std::fabs(dy) > 1e-6f) t = std::fmin(t, hh / std::fabs(dy));
    x = dx * t;
    y = dy * t;
}
}  // namespace

void Layout_Scene::ViewFill(uint32_t itemFlags, float factors[2]) const {
    factors[0] = factors[1] = 1.0f;
    const float cw = coordsRect[2] - coordsRect[0], ch = coordsRect[3] - coordsRect[1];
    if (cw == 0.0f || ch == 0.0f) return;
    float vw = viewRect[2] - viewRect[0], vh = viewRect[3] - viewRect[1];
    // On a turned screen the view stands on its side in the layout's units.
    if (ScreenRotation()) std::swap(vw, vh);
    const float fx = std::fabs(vw / cw), fy = std::fabs(vh / ch);
    if (itemFlags & ItemStretchToView) {
        factors[0] = fx > 1.0f ? fx : 1.0f;
        factors[1] = fy > 1.0f ? fy : 1.0f;
    } else {
        const float f = fx > fy ? fx : fy;
        factors[0] = factors[1] = f > 1.0f ? f : 1.0f;
    }
}

bool Layout_Scene::Draw() {
    if (!section) return finished;
    ComputeViewRect();
    RAL::SetMatrixMode(RAL::MatrixProjection);
    RAL::LoadIdentity();
    RAL::Ortho(viewRect[0], viewRect[2], viewRect[3], viewRect[1], -256.0f, 1.0f);
    RAL::SetMatrixMode(RAL::MatrixModelView);
    RAL::LoadIdentity();
    float pivot[2] = {masterRotationPivot[0], masterRotationPivot[1]};
    float rotation = masterRotation;
    // A turned screen turns the layout a quarter about its centre.
    if (const int turned = ScreenRotation()) {
        pivot[0] = (coordsRect[0] + coordsRect[2]) * 0.5f;
        pivot[1] = (coordsRect[1] + coordsRect[3]) * 0.5f;
        rotation += turned == 1 ? 90.0f : -90.0f;
    }
    if (rotation != 0.0f || masterScale != 1.0f) {
        RAL::Translate(pivot[0], pivot[1]);
        if (rotation != 0.0f) RAL::Rotate(rotation, 0.0f, 0.0f, 1.0f, false);
        if (masterScale != 1.0f) RAL::Scale(masterScale);
        RAL::Translate(-pivot[0], -pivot[1]);
    }
    DrawSection(section);
    return true;
}

void Layout_Scene::DrawSection(Layout_Animation* s) {
    if (s->time < s->startDelay) return;
    RAL::Disable(CapDepthTest);
    RAL::Disable(CapAlphaTest);
    RAL::Enable(CapTexture2D);
    for (uint32_t i = 0; i < s->drawOrder.Count(); ++i) {
        Layout_AnimationItem* p = static_cast<Layout_AnimationItem*>(s->drawOrder[i]);
        // Another item's focus marker is drawn only with its owner.
        if (!p->isFocusTarget) DrawPlaced(p, nullptr);
    }
    if (Layout_AnimationItem* f = s->focus)
        if ((f->placedFlags & PlacedMoveFocusItem) && f->focusItem) DrawPlaced(f->focusItem, f->current.worldPosition);
    RAL::FlushBatch();
    RAL::Disable(CapScissorTest);
}

void Layout_Scene::DrawPlaced(Layout_AnimationItem* p, const float* at) {
    if (!p->item) return;
    if (!p->drawCallbackText.IsEmpty() && callback.IsSet()) {
        StringDynA text(Resolve(p->drawCallbackText.CStr()));
        callback.Invoke(p, text);
    }
    Layout_Item* item = p->item;
    item->values.CopyFrom(p->current);
    if (at) {
        item->values.worldPosition[0] = at[0];
        item->values.worldPosition[1] = at[1];
    }
    if (item->itemFlags & ItemChild) return;
    DrawItem(item, item->values, p, fade * p->parentAlpha, nullptr);
}

// What every part of an item's drawing shares: its colour and alpha, where
// it stands and how it is turned and scaled.
struct Layout_Scene::ItemPen {
    const Layout_Values& v;
    const float* colourFactor;  // a group's colour, or null
    float alpha = 0.0f;
    float colour[4] = {};
    float vertexColour[4] = {};  // colour and alpha as the vertices carry them
    const float* wp = nullptr;   // world position
    float scale = 1.0f, rotation = 0.0f;
    const float* anchor = nullptr;
    const float* size = nullptr;
    bool opaque = false;
    float cosR = 1.0f, sinR = 0.0f;
    // Filling the view (cover_view, stretch_to_view): how far the item is
    // spread on each axis about the layout's centre.
    float fill[2] = {1.0f, 1.0f};
    float centre[2] = {0.0f, 0.0f};

    ItemPen(const Layout_Values& values, const float* factor) : v(values), colourFactor(factor) {}
    // A local point relative to the item's top-left, turned and scaled about the anchor.
    void Place(float lx, float ly, float& x, float& y) const {
        const float ax = (lx - anchor[0]) * scale, ay = (ly - anchor[1]) * scale;
        x = wp[0] + ax * cosR - ay * sinR;
        y = wp[1] + ax * sinR + ay * cosR;
        x = centre[0] + (x - centre[0]) * fill[0];
        y = centre[1] + (y - centre[1]) * fill[1];
    }
};

// The scissor test an item switched on, switched off again however its
// drawing ends.
class Layout_Scene::ItemScissor {
public:
    ItemScissor() = default;
    ItemScissor(const ItemScissor&) = delete;
    ItemScissor& operator=(const ItemScissor&) = delete;
    ~ItemScissor() {
        if (!on) return;
        RAL::FlushBatch();
        RAL::Disable(CapScissorTest);
    }
    void Set(float x, float y, float w, float h) {
        RAL::FlushBatch();
        RAL::Enable(CapScissorTest);
        RAL::SetScissor(x, y, w, h);
        on = true;
    }

private:
    bool on = false;
};

void Layout_Scene::DrawItem(Layout_Item* item, const Layout_Values& v, Layout_AnimationItem* p, float alphaFactor,
                            const float* colourFactor) {
    if (v.flags & ValuesMaster) {
        if (v.Has(PropMasterAlpha)) masterAlpha = v.Scalar(PropMasterAlpha);
        if (v.Has(PropMasterScale)) masterScale = v.Scalar(PropMasterScale);
    }
    ItemPen pen(v, colourFactor);
    pen.alpha = v.Scalar(PropAlpha) * alphaFactor;
    if (pen.alpha <= 0.0f) return;
    for (int i = 0; i < 4; ++i) pen.colour[i] = v.Get(PropColor)[i] * (colourFactor ? colourFactor[i] : 1.0f);
    pen.wp = v.worldPosition;
    pen.scale = p ? p->worldScale : v.Scalar(PropScale);
    pen.rotation = p ? p->worldRotation : v.Scalar(PropRotation);
    pen.anchor = v.Get(PropAnchor);
    pen.size = v.Get(PropSize);

    ItemScissor scissor;
    ClipItem(item, pen, p, scissor);
    // An invisible colour with a visible alpha only clips (its own drawing:
    // nothing).
    if (pen.colour[3] <= 0.0f) return;
    if (item->itemFlags & ItemGroup) {
        DrawGroup(item, pen);
        return;
    }
    pen.opaque = (item->itemFlags & ItemOpaque) && pen.alpha >= 1.0f;
    SetBlending(item->blendMode == D().additive, pen.opaque);
    VertexColour(pen.colour, pen.alpha, pen.vertexColour);
    pen.cosR = std::cos(pen.rotation * kDegToRad);
    pen.sinR = std::sin(pen.rotation * kDegToRad);
    if (item->itemFlags & (ItemCoverView | ItemStretchToView)) ViewFill(item->itemFlags, pen.fill);
    pen.centre[0] = (coordsRect[0] + coordsRect[2]) * 0.5f;
    pen.centre[1] = (coordsRect[1] + coordsRect[3]) * 0.5f;

    if (item->itemFlags & ItemRuntimePicture) ResolveRuntimePicture(item, v);
    if (Texture2D* tex = item->texture.Get())
        DrawPicture(tex, pen);
    else if (Font* font = item->font.Get())
        DrawItemText(item, font, pen);
    else if (ParticleEffect_Combi* effect = item->particles.Get())
        DrawParticles(effect, pen);
    else if (Layout_SpriteAnimation* sprite = item->sprite.Get())
        DrawSprite(sprite, pen);
    else if (item->vertices.Count() > 0)
        DrawShape(item, pen);
}

void Layout_Scene::ClipItem(Layout_Item* item, const ItemPen& pen, Layout_AnimationItem* p, ItemScissor& scissor) {
    const float* sc = pen.v.Get(PropScissor);
    if (!(sc[2] > 0.0f || sc[3] > 0.0f) || (item->itemFlags & ItemDisableScissor)) return;
    float r[4] = {sc[0], sc[1], sc[2], sc[3]};
    if ((item->itemFlags & ItemParentScissor) && p && p->parent) {
        const float* ps = p->parent->current.Get(PropScissor);
        for (int i = 0; i < 4; ++i) r[i] = ps[i];
    }
    if (item->itemFlags & ItemAnchorScissor) {
        r[0] -= pen.anchor[0];
        r[1] -= pen.anchor[1];
    }
    if ((item->itemFlags & ItemLocalScissor) && p && p->parent) {
        r[0] += p->parent->current.worldPosition[0];
        r[1] += p->parent->current.worldPosition[1];
    }
    if ((item->itemFlags & ItemScaleScissor) && pen.colour[3] <= 0.0f) {
        r[2] *= pen.scale;
        r[3] *= pen.scale;
    }
    const float vw = viewRect[2] - viewRect[0], vh = viewRect[3] - viewRect[1];
    if (vw != 0.0f && vh != 0.0f)
        scissor.Set((r[0] - viewRect[0]) / vw, (r[1] - viewRect[1]) / vh, r[2] / vw, r[3] / vh);
}

void Layout_Scene::DrawGroup(Layout_Item* item, const ItemPen& pen) {
    float groupColour[4];
    for (int i = 0; i < 4; ++i) groupColour[i] = pen.colour[i];
    for (Layout_Item* child : item->children) {
        Layout_Values cv(child->values);
        cv.worldPosition[0] = pen.wp[0] + child->values.Get(PropPosition)[0];
        cv.worldPosition[1] = pen.wp[1] + child->values.Get(PropPosition)[1];
        DrawItem(child, cv, nullptr, pen.alpha, groupColour);
    }
}

// Runtime picture names are resolved each frame, and the picture reloaded
// when the name changes.
void Layout_Scene::ResolveRuntimePicture(Layout_Item* item, const Layout_Values& v) {
    const StringDynA& name = v.picture;
    StringDynA resolved(name.Length() > 0 && name[0] == '$' ? Resolve(name.CStr())
                                                            : (name.Length() > 0 ? name.CStr() + 1 : ""));
    if (resolved.Equals(item->loadedPicture)) return;
    item->loadedPicture = resolved;
    NameId rid = 0;
    if (resolved.Length() > 1 && resolved[0] == '#')
        rid = static_cast<NameId>(std::strtoul(resolved.CStr() + 1, nullptr, 10));
    else if (!resolved.IsEmpty())
        rid = HashName(resolved.CStr());
    item->texture = SmartPointer<Texture2D>(rid ? Resources::Instance().Get<Texture2D>(rid) : nullptr);
}

void Layout_Scene::DrawPicture(Texture2D* tex, const ItemPen& pen) {
    if (!tex->Bind()) return;
    if (!dynamic_cast<Texture2D_FromAtlas*>(tex)) RAL::SetTextureRect(RAL::TextureRect());
    const RAL::TextureRect& tr = RAL::CurrentTextureRect();
    const Layout_Values& v = pen.v;
    const float* uv = v.Get(PropUV);
    const float* part = v.Get(PropPartial);
    const float* size = pen.size;
    const float* vc = pen.vertexColour;
    // The partial rectangle: x0, y0, x1, y1 as fractions of the picture (x1 < 0: all of it).
    float f0x = 0.0f, f0y = 0.0f, f1x = 1.0f, f1y = 1.0f;
    if (part[3] >= 0.0f) {
        f0x = part[0];
        f0y = part[1];
        f1x = part[2];
        f1y = part[3];
    }
    auto texAt = [&](float fx, float fy, float& u, float& vv) {
        u = tr.u + (uv[0] + (uv[2] - uv[0]) * fx) * tr.du;
        vv = tr.v + (uv[1] + (uv[3] - uv[1]) * fy) * tr.dv;
    };
    VertexListPTC& list = QuadList();
    list.Reset();
    list.SetPrimitive(PrimTriangles);
    const float startA = v.Scalar(PropStartAngle), endA = v.Scalar(PropEndAngle);
    if (std::fabs(endA) < 360.0f) {
        // A sector: a fan from the centre between the two angles.
        const float hw = size[0] * 0.5f, hh = size[1] * 0.5f;
        const int steps = std::max(1, static_cast<int>(std::fabs(endA - startA) / 10.0f) + 1);
        float cx, cy, cu, cv;
        pen.Place(hw, hh, cx, cy);
        texAt(0.5f, 0.5f, cu, cv);
        for (int i = 0; i < steps && list.Count() + 3 <= list.Capacity(); ++i) {
            float pts[2][4];
            for (int e = 0; e < 2; ++e) {
                const float a = startA + (endA - startA) * static_cast<float>(i + e) / steps;
                float bx, by;
                RayToBox(a, hw, hh, bx, by);
                pen.Place(hw + bx, hh + by, pts[e][0], pts[e][1]);
                texAt(0.5f + (hw > 0 ? bx / size[0] : 0), 0.5f + (hh > 0 ? by / size[1] : 0), pts[e][2], pts[e][3]);
            }
            list.AddVertex(cx, cy, cu, cv, vc[0], vc[1], vc[2], vc[3]);
            list.AddVertex(pts[0][0], pts[0][1], pts[0][2], pts[0][3], vc[0], vc[1], vc[2], vc[3]);
            list.AddVertex(pts[1][0], pts[1][1], pts[1][2], pts[1][3], vc[0], vc[1], vc[2], vc[3]);
        }
    } else {
        const float fx[4] = {f0x, f1x, f0x, f1x}, fy[4] = {f0y, f0y, f1y, f1y};
        float x[4], y[4], u[4], t[4];
        for (int i = 0; i < 4; ++i) {
            pen.Place(fx[i] * size[0], fy[i] * size[1], x[i], y[i]);
            texAt(fx[i], fy[i], u[i], t[i]);
        }
        static const int kOrder[6] = {2, 3, 0, 0, 3, 1};
        for (int i : kOrder) list.AddVertex(x[i], y[i], u[i], t[i], vc[0], vc[1], vc[2], vc[3]);
    }
    list.Bind();
    list.Draw();
}

void Layout_Scene::DrawItemText(Layout_Item* item, Font* font, const ItemPen& pen) {
    StringDynA text(Resolve(item->text.CStr()));
    if (text.IsEmpty()) return;
    const float* size = pen.size;
    RAL::FlushBatch();
    RAL::SetMatrixMode(RAL::MatrixModelView);
    const float oldScale = font->scale;
    const float oldAdvance = font->fixedAdvance;
    const float oldLineAlign = font->lineAlign;
    const bool wraps = (item->itemFlags & ItemTextBoxIsSize) && size[0] > 0.0f;
    const float align = item->hAlign == D().right ? 1.0f : (item->hAlign != D().left && item->hAlign) ? 0.5f : 0.0f;
    float x = -pen.anchor[0] + item->textOffset[0], y = -pen.anchor[1] + item->textOffset[1];
    // A wrapped text aligns each of its lines in the box; a single line aligns as a whole.
    if (wraps)
        font->lineAlign = align;
    else
        x += (size[0] - font->MeasureWidth(text.CStr())) * align;
    if (item->vAlign == D().bottom)
        y += size[1] - font->lineHeight;
    else if (item->vAlign != D().top && item->vAlign)
        y += (size[1] - font->lineHeight) * 0.5f;
    if (!wraps && (item->itemFlags & ItemFitWidth) && size[0] > 0.0f) {
        const float width = font->MeasureWidth(text.CStr());
        if (width > size[0]) {
            // Smaller about the line's middle, filling the width.
            const float factor = size[0] / width;
            font->scale *= factor;
            y += font->lineHeight * oldScale * (1.0f - factor) * 0.5f;
            x -= (size[0] - width) * align;
        }
    }
    const Matrix4 saved = RAL::CurrentMatrix(RAL::MatrixModelView);
    RAL::Translate(pen.wp[0], pen.wp[1]);
    if (pen.rotation != 0.0f) RAL::Rotate(pen.rotation, 0.0f, 0.0f, 1.0f, false);
    if (pen.scale != 1.0f) RAL::Scale(pen.scale);
    font->penStart[0] = x;
    font->penStart[1] = y;
    font->fixedAdvance = item->charWidth;
    const float straight[4] = {pen.colour[0], pen.colour[1], pen.colour[2], pen.colour[3] * pen.alpha};
    font->SetDrawColour(straight);
    // The glyphs decide the blending (premultiplied or not), whatever the renderer's mode.
    if (!pen.opaque) font->ApplyBlend(item->blendMode == D().additive);
    const float maxWidth = (item->itemFlags & ItemTextBoxIsSize) ? size[0] : 0.0f;
    if (item->outlineWidth > 0.0f) {
        float outline[4];
        for (int i = 0; i < 4; ++i)
            outline[i] = item->outlineColour[i] * (pen.colourFactor ? pen.colourFactor[i] : 1.0f);
        outline[3] *= pen.alpha;
        font->DrawOutline(text.CStr(), item->outlineWidth, outline, maxWidth);
    }
    font->DrawText(text.CStr(), maxWidth);
    font->lineAlign = oldLineAlign;
    font->scale = oldScale;
    font->fixedAdvance = oldAdvance;
    RAL::LoadMatrix(saved);
}

// The group blends each emitter itself; rotation and scale turn where new
// particles start and fly (the living ones keep their course).
void Layout_Scene::DrawParticles(ParticleEffect_Combi* effect, const ItemPen& pen) {
    RAL::FlushBatch();
    if (pen.rotation != 0.0f || pen.scale != 1.0f)
        effect->SetTransform(Matrix4::Rotation(pen.rotation, 0.0f, 0.0f, 1.0f, false) *
                             Matrix4::Scaling(pen.scale, pen.scale, pen.scale));
    else
        effect->SetTransform(Matrix4::Identity());
    effect->Draw(pen.wp[0], pen.wp[1], pen.alpha);
    RAL::FlushBatch();
    RAL::Enable(CapTexture2D);
}

// The key's quad is placed from the item's anchor point at scale 1.
void Layout_Scene::DrawSprite(Layout_SpriteAnimation* sprite, const ItemPen& pen) {
    float tint[4];
    VertexColour(pen.colour, pen.alpha, tint);
    sprite->key.Draw(pen.wp[0], pen.wp[1], pen.scale, pen.scale, tint);
}

// The item's own shape, untextured; its vertex colours blend across it (a
// particle effect drawn before may have left flat shading on).
void Layout_Scene::DrawShape(Layout_Item* item, const ItemPen& pen) {
    RAL::Disable(CapTexture2D);
    RAL::Enable(FlagSmoothShading);
    VertexListPTC& list = QuadList();
    list.Reset();
    list.SetPrimitive(PrimTriangles);
    const float* vc = pen.vertexColour;
    for (Layout_Vertex* vx : item->vertices) {
        float x, y, c[4];
        pen.Place(vx->x + pen.anchor[0], vx->y + pen.anchor[1], x, y);
        VertexColour(vx->colour, 1.0f, c);
        float mc[4];
        for (int i = 0; i < 4; ++i) mc[i] = c[i] * vc[i];
        if (!list.AddVertex(x, y, vx->u, vx->v, mc[0], mc[1], mc[2], mc[3])) break;
    }
    list.SetCount(list.Count() - list.Count() % 3);
    list.Bind();
    list.Draw();
    RAL::Enable(CapTexture2D);
}

}  // namespace Orvel
