#pragma once
// Glyph quads waiting to be drawn: up to kMaxGlyphs quads of one texture go
// out in one draw call. A quad of another texture, or one past the limit,
// draws what is waiting first. The font that owns the batch may leave it to
// the render layer to draw before the next change of state (RAL::SetBatch).
#include <cstdint>

#include "GlyphCache.h"
#include "RAL.h"
#include "VertexList.h"

namespace Orvel {

class GlyphBatch {
public:
    static constexpr int kMaxGlyphs = 1023;
    static constexpr uint32_t kReservedVertices = 6144;
    using Vertices = VertexList<float, 2, float, 2, uint8_t, 4, float, 0>;

    // `owner` is what the render layer knows the pending quads by.
    explicit GlyphBatch(const RAL_Batch* owner) : owner(owner) {}

    // Makes room for the vertices (when a font loads).
    void Prepare();
    // Forgets what is pending (when a font is released).
    void Reset();

    // Within one text the vertex arrays stay bound from one draw call to the next.
    void BeginText() {
        inText = true;
        arraysBound = false;
    }
    void EndText() { inText = false; }
    bool InText() const { return inText; }

    // Adds the glyph's quad at (x0, y0)-(x1, y1) in the colour.
    void Add(const Glyph_TextGL& g, float x0, float y0, float x1, float y1, const uint8_t colour[4]) {
        if (g.texture != texture || glyphs >= static_cast<uint32_t>(kMaxGlyphs)) {
            Draw();
            texture = g.texture;
        }
        if (vertices.AddQuad(x0, y0, x1, y1, g.texLeft, g.texTop, g.texRight, g.texBottom, colour)) ++glyphs;
    }
    bool Pending() const { return glyphs != 0; }
    // Draws the pending quads (without a started render layer they are dropped).
    void Draw();

private:
    const RAL_Batch* owner;
    Vertices vertices;
    RAL::TextureWrapper* texture = nullptr;
    uint32_t glyphs = 0;
    bool inText = false;
    bool arraysBound = false;  // the vertex list is bound for the text being drawn
};

}  // namespace Orvel
