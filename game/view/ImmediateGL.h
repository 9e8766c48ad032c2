#pragma once
// Quad drawing for game code: textured, coloured quads in the current
// projection's units (y downwards), collected in one preallocated vertex list.
// Quads between Begin and End go out as few draw calls as possible: the list
// is drawn whenever something that would change their look is about to change
// (texture, state, matrices) and at End, so many sprites of one atlas cost one
// draw call. A quad drawn outside Begin/End is drawn on its own.
#include <cstdint>
#include <memory>

#include "engine/render/RAL.h"
#include "engine/render/VertexList.h"

namespace GAME {

class ImmediateGL : public Orvel::RAL_Batch {
public:
    static constexpr uint32_t kBufferBytes = 262144;
    static constexpr uint32_t kMaxVertices = kBufferBytes / Orvel::VertexListPTC::kVertexSize;

    static ImmediateGL& Instance();

    ImmediateGL();
    ~ImmediateGL() override;
    ImmediateGL(const ImmediateGL&) = delete;
    ImmediateGL& operator=(const ImmediateGL&) = delete;

    void Begin(int primitive);
    void End();
    bool IsOpen() const { return open; }

    // One vertex; false when the list is full (a strip cannot be split).
    bool AddVertex(float x, float y, float u, float v, const float* colour);
    // [x, x + w] x [y, y + h] from the current texture rectangle, its top edge at y.
    void Quad(float x, float y, float w, float h);
    void QuadColoured(float x, float y, float w, float h, const float* colour);
    // corners: u, v of the top-left, top-right, bottom-left and bottom-right
    // corners, relative to the current texture rectangle.
    void QuadMapped(float x, float y, float w, float h, const float* corners);
    // Four vertices drawn as a strip at once, the rectangle's top edge moved
    // down by a tenth of its height.
    void QuadStrip(float x, float y, float w, float h);
    // Drop shadow under a sprite at field cell (x, y): whole texture, centred
    // at (x * 40, y * 36 + 6), half-extents (width * 20, height * 20).
    void CellShadow(float x, float y, float width, float height, float alpha);
    // Whole texture centred at (x * 40, y * 36 + z).
    void CellQuad(float x, float y, float z, float width, float height, const float* colour);

    // Draws what is pending (called by the render layer before a change).
    void FlushBatch() override;
    uint32_t PendingVertices() const { return list.Count(); }
    const Orvel::VertexListPTC& Vertices() const { return list; }

private:
    void AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, const float* colour);
    void DrawPending(bool all);
    bool Splittable() const;

    std::unique_ptr<uint8_t[]> buffer;  // the vertex list's storage
    Orvel::VertexListPTC list;
    bool open = false;
};

}  // namespace GAME
