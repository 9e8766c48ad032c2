#include "SpriteDraw.h"

#include <cmath>

#include "ImmediateGL.h"
#include "engine/render/RAL.h"
#include "engine/render/TextureAtlas.h"
#include "game/legacy/Anim.h"

namespace GAME {

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Two triangles over four corners given in the order top-left, top-right,
// bottom-left, bottom-right, in the corner order of every quad.
void AddCorners(const float* xs, const float* ys, const float* us, const float* vs, const float* colour) {
    ImmediateGL& gl = ImmediateGL::Instance();
    static const int kOrder[6] = {2, 3, 0, 0, 3, 1};
    for (int i : kOrder) gl.AddVertex(xs[i], ys[i], us[i], vs[i], colour);
}

// Binds the picture; a whole texture draws from all of itself (binding one
// leaves the rectangle of the last atlas picture in place).
bool BindPicture(Orvel::Texture2D* picture) {
    if (!picture || !picture->Bind()) return false;
    if (!dynamic_cast<Orvel::Texture2D_FromAtlas*>(picture)) Orvel::RAL::SetTextureRect(Orvel::RAL::TextureRect());
    return true;
}

}  // namespace

void UseBlending(bool on) {
    // Changing it draws the quads pending (the render layer flushes the batch).
    if (on)
        Orvel::RAL::Enable(Orvel::CapBlend);
    else
        Orvel::RAL::Disable(Orvel::CapBlend);
}

void BeginSprites() {
    Orvel::RAL::Enable(Orvel::CapTexture2D);
    Orvel::RAL::Enable(Orvel::CapBlend);
    Orvel::RAL::Disable(Orvel::CapDepthTest);
    Orvel::RAL::Disable(Orvel::CapAlphaTest);
    if (Orvel::RAL::PremultipliedMode())
        Orvel::RAL::SetBlend(Orvel::BlendOne, Orvel::BlendOneMinusSrcAlpha);
    else
        Orvel::RAL::SetBlend(Orvel::BlendSrcAlpha, Orvel::BlendOneMinusSrcAlpha);
    ImmediateGL::Instance().Begin(Orvel::PrimTriangles);
}

void EndSprites() {
    ImmediateGL::Instance().End();
    UseBlending(true);
}

void VertexColour(const float* c, float* out) {
    if (Orvel::RAL::PremultipliedMode()) {
        out[0] = c[0] * c[3];
        out[1] = c[1] * c[3];
        out[2] = c[2] * c[3];
    } else {
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
    out[3] = c[3];
}

bool DrawPicture(Orvel::Texture2D* picture, float x, float y, float w, float h, const float* colour) {
    if (!BindPicture(picture)) return false;
    // An opaque picture at full alpha (the world's background and blocks) looks
    // the same unblended, and a software renderer fills it several times as fast.
    UseBlending(!(picture->Opaque() && (!colour || colour[3] >= 1.0f)));
    ImmediateGL::Instance().QuadColoured(x, y, w, h, colour ? colour : kWhite);
    return true;
}

bool DrawPictureTurned(Orvel::Texture2D* picture, float cx, float cy, float w, float h, float degrees,
                       const float* colour, float u0, float v0, float u1, float v1) {
    if (!BindPicture(picture)) return false;
    UseBlending(true);
    const Orvel::RAL::TextureRect& r = Orvel::RAL::CurrentTextureRect();
    const float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
    const float hw = w * 0.5f, hh = h * 0.5f;
    const float lx[4] = {-hw, hw, -hw, hw}, ly[4] = {-hh, -hh, hh, hh};
    float xs[4], ys[4], us[4], vs[4];
    for (int i = 0; i < 4; ++i) {
        // y grows downwards, so a positive angle turns clockwise on screen.
        xs[i] = cx + lx[i] * c - ly[i] * s;
        ys[i] = cy + lx[i] * s + ly[i] * c;
        us[i] = r.u + (i & 1 ? u1 : u0) * r.du;
        vs[i] = r.v + (i & 2 ? v1 : v0) * r.dv;
    }
    AddCorners(xs, ys, us, vs, colour ? colour : kWhite);
    return true;
}

void DrawAnimQuads(const AnimDrawList& list, float degrees, float pivotX, float pivotY) {
    for (int i = 0; i < list.count; ++i) {
        const AnimQuad& q = list.quads[i];
        Orvel::Texture2D* texture = q.picture ? q.picture->texture.Get() : nullptr;
        if (!texture) continue;
        if (degrees == 0.0f) {
            DrawPicture(texture, q.x, q.y, q.width, q.height, q.colour);
            continue;
        }
        // Turned about the pivot: turn the quad's centre, then the quad about it.
        const float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
        const float mx = q.x + q.width * 0.5f - pivotX, my = q.y + q.height * 0.5f - pivotY;
        DrawPictureTurned(texture, pivotX + mx * c - my * s, pivotY + mx * s + my * c, q.width, q.height, degrees,
                          q.colour);
    }
}

}  // namespace GAME
