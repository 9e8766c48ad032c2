#include "GlyphBatch.h"

#include "TextureWrapper.h"

namespace Orvel {

void GlyphBatch::Prepare() {
    vertices.Reserve(kReservedVertices);
    vertices.SetPrimitive(PrimTriangles);
}

void GlyphBatch::Reset() {
    vertices.Reset();
    texture = nullptr;
    glyphs = 0;
}

void GlyphBatch::Draw() {
    if (!glyphs || !texture || !RAL::IsStarted()) {
        vertices.Reset();
        glyphs = 0;
        return;
    }
    const bool registered = RAL::CurrentBatch() == owner;
    if (registered) RAL::SetBatch(nullptr);
    texture->Bind();
    RAL::ResetTextureScale();
    RAL::Enable(CapTexture2D);
    // The arrays stay bound through one text unless another batch (that
    // may set its own) is waiting.
    if (!inText || !arraysBound || RAL::CurrentBatch()) {
        vertices.Bind();
        arraysBound = inText;
    }
    vertices.Draw();
    vertices.Reset();
    glyphs = 0;
}

}  // namespace Orvel
