/*
 * Implements the batching quad drawer as one shared instance that registers itself with the render
 * layer while a splittable primitive is open. Begin draws any other batch first, empties the
 * vertex list and registers. Vertices and quads then gather in the fixed buffer. The render
 * layer's FlushBatch draws every whole primitive and keeps a trailing partial one. End unregisters
 * and draws everything. Triangle strips are never registered or split, so they go out only at End.
 * A quad added outside Begin/End opens and closes a triangle batch of its own.
 */
#include "ImmediateGL.h"

#include <cstring>
#include <memory>

namespace GAME {

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Pixels of one field cell.
constexpr float kCellWidth = 40.0f;
constexpr float kCellHeight = 36.0f;
constexpr float kHalfExtent = 20.0f;
constexpr float kShadowDrop = 6.0f;
constexpr float kShadowAlpha = 0.35f;

}  // namespace

// Function-local static: made on first use and destroyed at exit.
ImmediateGL& ImmediateGL::Instance() {
    static ImmediateGL instance;
    return instance;
}

// The buffer member is declared before the list, so it already exists when the list receives its
// pointer.
ImmediateGL::ImmediateGL() : buffer(std::make_unique<uint8_t[]>(kBufferBytes)), list(buffer.get(), kMaxVertices) {
    // Touch the render layer first so that it outlives this object at exit.
    (void)Orvel::RAL::CurrentBatch();
}

// Unregisters only when still registered, so the render layer is never left holding a destroyed
// batch.
ImmediateGL::~ImmediateGL() {
    if (Orvel::RAL::CurrentBatch() == this) Orvel::RAL::SetBatch(nullptr);
}

// Only triangle strips count as unsplittable.
bool ImmediateGL::Splittable() const { return list.Primitive() != Orvel::PrimTriangleStrip; }

// Opening while open ends the earlier batch, so its vertices are drawn under their own primitive
// first.
void ImmediateGL::Begin(int primitive) {
    if (open) End();
    // Another batch draws first, so the order on screen stays as issued.
    Orvel::RAL::FlushBatch();
    list.Reset();
    list.SetPrimitive(primitive);
    open = true;
    // Strips stay unregistered, so no outside flush can cut one in the middle; they go out whole
    // at End.
    if (Splittable()) Orvel::RAL::SetBatch(this);
}

void ImmediateGL::End() {
    if (!open) return;
    // Unregistered before drawing, so the draw calls below cannot ask this closed batch to flush
    // again.
    if (Orvel::RAL::CurrentBatch() == this) Orvel::RAL::SetBatch(nullptr);
    open = false;
    DrawPending(true);
    list.Reset();
}

void ImmediateGL::FlushBatch() {
    if (open) DrawPending(false);
}

// With all true everything pending is drawn; otherwise only whole primitives of a splittable list
// are drawn.
void ImmediateGL::DrawPending(bool all) {
    uint32_t n = list.Count();
    if (n == 0) return;
    uint32_t whole = n;
    if (!all && Splittable()) {
        const int primitive = list.Primitive();
        // Three vertices per triangle, four per quad, two for any other splittable primitive; for
        // triangles, n = 8 gives whole = 6 and two vertices carried over.
        const uint32_t per = primitive == Orvel::PrimTriangles ? 3 : (primitive == Orvel::PrimQuads ? 4 : 2);
        whole = n - n % per;
    }
    if (whole) {
        // Binding and drawing would otherwise ask this very batch to flush first.
        const bool registered = Orvel::RAL::CurrentBatch() == this;
        if (registered) Orvel::RAL::SetBatch(nullptr);
        list.Bind();
        Orvel::RAL::DrawArrays(list.Primitive(), 0, static_cast<int>(whole));
        if (registered) Orvel::RAL::SetBatch(this);
    }
    // A primitive begun but not finished stays for the next draw.
    const uint32_t rest = all ? 0 : n - whole;
    if (rest)
        std::memmove(buffer.get(), buffer.get() + static_cast<size_t>(whole) * Orvel::VertexListPTC::kVertexSize,
                     static_cast<size_t>(rest) * Orvel::VertexListPTC::kVertexSize);
    // The count becomes the carried-over remainder, or zero after a full draw.
    list.SetCount(rest);
}

// A full list is drained only for an open splittable batch; a strip, or a vertex added outside
// Begin, cannot make room and the call answers false. A null colour means white.
bool ImmediateGL::AddVertex(float x, float y, float u, float v, const float* colour) {
    if (!colour) colour = kWhite;
    if (list.Count() >= list.Capacity()) {
        if (!open || !Splittable()) return false;
        DrawPending(false);
    }
    return list.AddVertex(x, y, u, v, colour[0], colour[1], colour[2], colour[3]);
}

// A quad always takes six vertices. Outside Begin/End it gets a triangle batch of its own and is
// drawn at once.
void ImmediateGL::AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                          const float* colour) {
    if (!colour) colour = kWhite;
    const bool single = !open;
    if (single) Begin(Orvel::PrimTriangles);
    // Pending vertices are drawn first when six more would not fit; the quad is added only when
    // they do fit.
    if (list.Count() + 6 > list.Capacity()) DrawPending(false);
    if (list.Count() + 6 <= list.Capacity()) list.AddQuad(x0, y0, x1, y1, u0, v0, u1, v1, colour);
    if (single) End();
}

void ImmediateGL::Quad(float x, float y, float w, float h) { QuadColoured(x, y, w, h, kWhite); }

// The whole current texture rectangle is stretched over the quad: u from r.u to r.u + r.du, v
// likewise.
void ImmediateGL::QuadColoured(float x, float y, float w, float h, const float* colour) {
    const Orvel::RAL::TextureRect& r = Orvel::RAL::CurrentTextureRect();
    AddQuad(x, y, x + w, y + h, r.u, r.v, r.u + r.du, r.v + r.dv, colour);
}

// Each corner's u, v is a fraction of the current rectangle: corner u 0.5 on a rectangle with u
// 0.25 and du 0.5 samples 0.5. The vertices are always white.
void ImmediateGL::QuadMapped(float x, float y, float w, float h, const float* corners) {
    if (!corners) return;
    const Orvel::RAL::TextureRect& r = Orvel::RAL::CurrentTextureRect();
    float u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        u[i] = r.u + corners[2 * i] * r.du;
        v[i] = r.v + corners[2 * i + 1] * r.dv;
    }
    // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, in the
    // triangle order of every quad.
    const bool single = !open;
    if (single) Begin(Orvel::PrimTriangles);
    if (list.Count() + 6 > list.Capacity()) DrawPending(false);
    // Bottom-left, bottom-right, top-left, then top-left, bottom-right, top-right; corner picks
    // each vertex's texture coordinates.
    const float xs[6] = {x, x + w, x, x, x + w, x + w};
    const float ys[6] = {y + h, y + h, y, y, y + h, y};
    const int corner[6] = {2, 3, 0, 0, 3, 1};
    if (list.Count() + 6 <= list.Capacity())
        for (int i = 0; i < 6; ++i) list.AddVertex(xs[i], ys[i], u[corner[i]], v[corner[i]], 1.0f, 1.0f, 1.0f, 1.0f);
    if (single) End();
}

// Ends an open batch, draws the four vertices as a strip of their own, then reopens an empty batch
// with the earlier primitive so the caller can keep adding. The texture's top tenth is left out:
// with v 0.2 and dv 0.5 the top edge samples 0.25.
void ImmediateGL::QuadStrip(float x, float y, float w, float h) {
    const Orvel::RAL::TextureRect& r = Orvel::RAL::CurrentTextureRect();
    const float top = r.v + 0.1f * r.dv, bottom = r.v + r.dv;
    const bool wasOpen = open;
    const int primitive = list.Primitive();
    if (wasOpen) End();
    Begin(Orvel::PrimTriangleStrip);
    list.AddVertex(x, y + h, r.u, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    list.AddVertex(x + w, y + h, r.u + r.du, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    list.AddVertex(x, y, r.u, top, 1.0f, 1.0f, 1.0f, 1.0f);
    list.AddVertex(x + w, y, r.u + r.du, top, 1.0f, 1.0f, 1.0f, 1.0f);
    End();
    if (wasOpen) Begin(primitive);
}

// Cell units become pixels: cell (2, 3) with width and height 1 is centred at (80, 114) and spans
// 40 x 40. Premultiplied blending scales colour with alpha; straight blending stays white and
// carries only alpha.
void ImmediateGL::CellShadow(float x, float y, float width, float height, float alpha) {
    const float a = alpha * kShadowAlpha;
    const float premultiplied[4] = {a, a, a, a};
    const float straight[4] = {1.0f, 1.0f, 1.0f, a};
    const float cx = x * kCellWidth, cy = y * kCellHeight + kShadowDrop;
    const float hw = width * kHalfExtent, hh = height * kHalfExtent;
    AddQuad(cx - hw, cy - hh, cx + hw, cy + hh, 0.0f, 0.0f, 1.0f, 1.0f,
            Orvel::RAL::PremultipliedMode() ? premultiplied : straight);
}

// Placed like CellShadow, but z replaces the fixed drop, so a sprite can be raised or lowered by
// pixels.
void ImmediateGL::CellQuad(float x, float y, float z, float width, float height, const float* colour) {
    const float cx = x * kCellWidth, cy = y * kCellHeight + z;
    const float hw = width * kHalfExtent, hh = height * kHalfExtent;
    AddQuad(cx - hw, cy - hh, cx + hw, cy + hh, 0.0f, 0.0f, 1.0f, 1.0f, colour);
}

}  // namespace GAME
