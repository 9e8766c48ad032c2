// Quad drawing for game code: geometry of the quads, batching into few draw
// calls without changing the picture, and the budget of a busy frame.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "RecordingBackend.h"
#include "engine/render/RAL.h"
#include "engine/render/TextureAtlas_WithCompiledRGBA.h"
#include "game/view/ImmediateGL.h"

namespace {

using namespace Orvel;
using GAME::ImmediateGL;
using rendertest::RecordingBackend;
using rendertest::Rgba;
using rendertest::SolidPicture;

// Each test draws through the one shared ImmediateGL, and Vertex reads back what a batch stored,
// so geometry can be checked number by number after End.
class ImmediateGLTest : public rendertest::RenderTest {
protected:
    // A reference to the process-wide instance: whatever a test leaves open or pending is seen by
    // the next test in the same process.
    ImmediateGL& immediate = ImmediateGL::Instance();
    // Vertex i of the list (kept after End until the next Begin): x, y, u, v, r, g, b, a.
    const float* Vertex(uint32_t i) const {
        // Vertex i begins i times kVertexSize elements into the list data and is read in place as
        // eight floats.
        return reinterpret_cast<const float*>(immediate.Vertices().Data() + size_t(i) * VertexListPTC::kVertexSize);
    }
};

// Worked case: x 10, y 20, w 30, h 40 give x + w = 40 and y + h = 60; u runs from 0.25 to 0.25 +
// 0.5 = 0.75 and v from 0.5 to 0.5 + 0.25 = 0.75, which are the corners in the table below.
TEST_F(ImmediateGLTest, QuadVerticesFollowTheTextureRectangle) {
    RAL::TextureRect rect;
    rect.u = 0.25f;
    rect.v = 0.5f;
    rect.du = 0.5f;
    rect.dv = 0.25f;
    RAL::SetTextureRect(rect);
    // The recorder wraps the backend in use, so the calls still reach GL while each is logged as a
    // string for Count.
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    immediate.Begin(PrimTriangles);
    immediate.Quad(10, 20, 30, 40);
    // One quad is two triangles of three vertices, held until End.
    EXPECT_EQ(immediate.PendingVertices(), 6u);
    immediate.End();
    // End sends all six vertices in a single draw that starts at the first.
    ASSERT_EQ(counter.Count("DrawArrays 0 0 6"), 1);
    // (x, y + h), (x + w, y + h), (x, y), (x, y), (x + w, y + h), (x + w, y); top edge at v.
    const float expected[6][4] = {{10, 60, 0.25f, 0.75f}, {40, 60, 0.75f, 0.75f}, {10, 20, 0.25f, 0.5f},
                                  {10, 20, 0.25f, 0.5f},  {40, 60, 0.75f, 0.75f}, {40, 20, 0.75f, 0.5f}};
    for (uint32_t i = 0; i < 6; ++i) {
        const float* v = Vertex(i);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], expected[i][k]) << i << "," << k;
        // Quad takes no colour, so every vertex gets an alpha of 1.
        EXPECT_FLOAT_EQ(v[7], 1.0f);
    }
    // The texture rectangle is global state; the default is restored so later tests are not drawn
    // with this one.
    RAL::SetTextureRect(RAL::TextureRect());
}

TEST_F(ImmediateGLTest, CellShadowAndCellQuadUseTheWholeTextureAroundTheCell) {
    RAL::TextureRect rect;
    rect.u = 0.5f;
    rect.du = 0.1f;
    RAL::SetTextureRect(rect);
    immediate.Begin(PrimTriangles);
    // The rectangle was narrowed above, yet a cell shadow maps the whole texture: its first
    // vertex, (x, y + h), gets u 0 and v 1.
    immediate.CellShadow(2.0f, 3.0f, 1.0f, 0.5f, 1.0f);
    ASSERT_EQ(immediate.PendingVertices(), 6u);
    // Centre (80, 114), half-extents (20, 10); premultiplied colour (0.35, 0.35, 0.35, 0.35).
    const float* v = Vertex(0);
    // 60 = 80 - 20 and 124 = 114 + 10: the first vertex is the left end of the lower edge.
    EXPECT_FLOAT_EQ(v[0], 60.0f);
    EXPECT_FLOAT_EQ(v[1], 124.0f);
    EXPECT_FLOAT_EQ(v[2], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    // The 0.35 expected in all four channels holds only in premultiplied mode, where red, green
    // and blue are scaled by alpha as well.
    ASSERT_TRUE(RAL::PremultipliedMode());
    for (int k = 4; k < 8; ++k) EXPECT_FLOAT_EQ(v[k], 0.35f);
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    immediate.CellQuad(1.0f, 1.0f, -4.0f, 2.0f, 2.0f, tint);
    // CellShadow filled vertices 0 to 5, so the cell quad holds 6 to 11.
    const float* q = Vertex(11);  // last vertex: (x + w, y)
    EXPECT_FLOAT_EQ(q[0], 80.0f);
    EXPECT_FLOAT_EQ(q[1], -8.0f);
    EXPECT_FLOAT_EQ(q[2], 1.0f);
    EXPECT_FLOAT_EQ(q[3], 0.0f);
    // The tint's green is 0.5 and its alpha 1, so premultiplying leaves it at 0.5.
    EXPECT_FLOAT_EQ(q[5], 0.5f);
    immediate.End();
    RAL::SetTextureRect(RAL::TextureRect());
}

TEST_F(ImmediateGLTest, StateChangesBetweenQuadsFlushWithTheOldState) {
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    const float red[4] = {1, 0, 0, 1};
    immediate.Begin(PrimTriangles);
    immediate.QuadColoured(0, 0, 20, 20, red);
    immediate.QuadColoured(20, 0, 20, 20, red);
    // Blending switched on between quads: the first two must draw unblended.
    RAL::Enable(CapBlend);
    RAL::SetBlend(BlendZero, BlendOne);  // draws nothing visible
    immediate.QuadColoured(40, 0, 20, 20, red);
    immediate.End();
    // The change of state flushes the two pending quads as one draw of 12 vertices before it takes
    // effect; the third quad goes out alone at End.
    EXPECT_EQ(counter.Count("DrawArrays 0 0 12"), 1);
    EXPECT_EQ(counter.Count("DrawArrays 0 0 6"), 1);
    EXPECT_EQ(RAL::Stats().drawCalls, 2u);
    EXPECT_EQ(gl->PixelAtTop(10, 10), Rgba(255, 0, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(30, 10), Rgba(255, 0, 0, 255));
    // With a source factor of zero and a destination factor of one, the third quad leaves the
    // cleared black as it was.
    EXPECT_EQ(gl->PixelAtTop(50, 10), Rgba(0, 0, 0, 255));
    // Blending is turned off again so the next test starts from the default.
    RAL::Disable(CapBlend);
}

TEST_F(ImmediateGLTest, TextureSwitchesSplitTheBatchAndEachQuadKeepsItsTexture) {
    TextureAtlas_WithCompiledRGBA first, second;
    // Nearest filtering keeps sampled colours exact, so the pixel checks can demand exact values.
    first.filter = second.filter = RAL::FilterNearest;
    const std::vector<uint8_t> red = SolidPicture(8, 8, 0xFF0000FFu), blue = SolidPicture(8, 8, 0x0000FFFFu);
    SmartPointer<Texture2D_FromAtlas> a = first.Add(red.data(), 8, 8);
    SmartPointer<Texture2D_FromAtlas> b = second.Add(blue.data(), 8, 8);
    ASSERT_TRUE(first.Build());
    ASSERT_TRUE(second.Build());
    RAL::Enable(CapTexture2D);
    immediate.Begin(PrimTriangles);
    for (int i = 0; i < 4; ++i) {
        // Binding the same picture again between quads does not split the batch: four red quads,
        // the blue one and the last red one make three runs, three draws of 6 * 6 = 36 vertices in
        // all.
        ASSERT_TRUE(a->Bind());
        immediate.Quad(float(i * 20), 0, 16, 16);
    }
    ASSERT_TRUE(b->Bind());
    immediate.Quad(0, 30, 16, 16);
    ASSERT_TRUE(a->Bind());
    immediate.Quad(20, 30, 16, 16);
    immediate.End();
    EXPECT_EQ(RAL::Stats().drawCalls, 3u);
    EXPECT_EQ(RAL::Stats().vertices, 36u);
    // Each check looks at a quad's middle, 8 pixels in from its corner.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gl->PixelAtTop(i * 20 + 8, 8), Rgba(255, 0, 0, 255)) << i;
    EXPECT_EQ(gl->PixelAtTop(8, 38), Rgba(0, 0, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(28, 38), Rgba(255, 0, 0, 255));
}

TEST_F(ImmediateGLTest, MoreQuadsThanTheBufferHoldsAreDrawnInParts) {
    const float white[4] = {1, 1, 1, 1};
    immediate.Begin(PrimTriangles);
    const int quads = 3000;  // 18000 vertices, more than twice the 8192 the buffer holds
    // Quad i sits at x = i % 256, y = i / 256, so the last one, i = 2999, lands at (183, 11); row
    // 11 ends there and row 12 stays empty.
    for (int i = 0; i < quads; ++i) immediate.QuadColoured(float(i % 256), float(i / 256), 1, 1, white);
    // A full buffer is flushed while quads are still being added, so the pending count never
    // passes the maximum.
    EXPECT_LE(immediate.PendingVertices(), ImmediateGL::kMaxVertices);
    immediate.End();
    EXPECT_EQ(RAL::Stats().vertices, uint32_t(quads * 6));
    // Whole quads fill at most 8190 of the 8192 places, so the 18000 vertices go out as 8190, 8190
    // and 1620: three draws.
    EXPECT_EQ(RAL::Stats().drawCalls, 3u);
    EXPECT_EQ(gl->PixelAtTop(255, 10), Rgba(255, 255, 255, 255));
    EXPECT_EQ(gl->PixelAtTop(183, 11), Rgba(255, 255, 255, 255));  // the last quad
    EXPECT_EQ(gl->PixelAtTop(184, 11), Rgba(0, 0, 0, 255));
    EXPECT_EQ(gl->PixelAtTop(0, 12), Rgba(0, 0, 0, 255));
}

TEST_F(ImmediateGLTest, QuadsOutsideBeginEndAndStripsDrawAtOnce) {
    const float green[4] = {0, 1, 0, 1};
    // With no Begin the quad is drawn at once and no batch stays open.
    immediate.QuadColoured(0, 0, 10, 10, green);
    EXPECT_EQ(RAL::Stats().drawCalls, 1u);
    EXPECT_FALSE(immediate.IsOpen());
    EXPECT_EQ(gl->PixelAtTop(5, 5), Rgba(0, 255, 0, 255));
    RecordingBackend counter(&RAL::Backend());
    RAL::SetBackend(&counter);
    immediate.Begin(PrimTriangles);
    immediate.QuadColoured(20, 0, 10, 10, green);
    immediate.QuadStrip(40, 0, 10, 10);  // pending quads first, then the strip
    immediate.QuadColoured(60, 0, 10, 10, green);
    immediate.End();
    // Triangles are recorded as primitive 0 and the strip as 1 with its 4 vertices; the quad after
    // the strip starts a new batch.
    const std::vector<std::string> expected = {"DrawArrays 0 0 6", "DrawArrays 1 0 4", "DrawArrays 0 0 6"};
    std::vector<std::string> draws;
    for (const std::string& c : counter.calls)
        if (c.rfind("DrawArrays", 0) == 0) draws.push_back(c);
    EXPECT_EQ(draws, expected);
    // The strip takes no colour and comes out white.
    EXPECT_EQ(gl->PixelAtTop(45, 5), Rgba(255, 255, 255, 255));
}

// A frame drawn the way a ten-player match is drawn: the 19 x 15 arena from
// the world's atlas, then for each of ten players a shadow, the base layer and
// the colour layer, bombs and flames from their animation atlases. Grouping
// the sprites by texture keeps it far below 150 draw calls.
TEST_F(ImmediateGLTest, TenPlayerFrameStaysWithinTheDrawCallBudget) {
    // Each atlas gets the given number of pictures, sized 20 to 24 by 18 to 24, each one colour +
    // i so no two are alike, and Build's result tells whether they all fit.
    auto makeAtlas = [](TextureAtlas_WithCompiledRGBA& atlas, int pictures, uint32_t colour,
                        std::vector<SmartPointer<Texture2D_FromAtlas>>& out) {
        for (int i = 0; i < pictures; ++i) {
            const std::vector<uint8_t> px = SolidPicture(20 + i % 5, 18 + i % 7, colour + uint32_t(i));
            out.push_back(atlas.Add(px.data(), 20 + i % 5, 18 + i % 7));
        }
        return atlas.Build();
    };
    TextureAtlas_WithCompiledRGBA world, shadow, walkBase, walkColour, bomb, flames;
    std::vector<SmartPointer<Texture2D_FromAtlas>> worldPics, shadowPics, basePics, colourPics, bombPics, flamePics;
    ASSERT_TRUE(makeAtlas(world, 12, 0x80808000u, worldPics));
    ASSERT_TRUE(makeAtlas(shadow, 1, 0x00000080u, shadowPics));
    ASSERT_TRUE(makeAtlas(walkBase, 20, 0xC0C0C000u, basePics));
    ASSERT_TRUE(makeAtlas(walkColour, 20, 0x40404000u, colourPics));
    ASSERT_TRUE(makeAtlas(bomb, 10, 0x20202000u, bombPics));
    ASSERT_TRUE(makeAtlas(flames, 9, 0xFF800000u, flamePics));

    RAL::Enable(CapTexture2D);
    RAL::Enable(CapBlend);
    // One and one minus source alpha is the blend for premultiplied colour.
    RAL::SetBlend(BlendOne, BlendOneMinusSrcAlpha);
    immediate.Begin(PrimTriangles);
    // These 285 arena quads alone exceed the budget of 150, so it can hold only if quads whose
    // pictures come from one atlas share a draw.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 19; ++x) {
            worldPics[size_t((x * 7 + y) % 12)]->Bind();
            immediate.CellQuad(x + 0.5f, y + 0.5f, 0.0f, 1.0f, 1.0f, nullptr);
        }
    for (int b = 0; b < 20; ++b) {
        bombPics[size_t(b % 10)]->Bind();
        immediate.CellQuad(1.5f + b % 15, 1.5f + b / 15, 0.0f, 1.0f, 1.0f, nullptr);
    }
    for (int f = 0; f < 40; ++f) {
        flamePics[size_t(f % 9)]->Bind();
        immediate.CellQuad(1.5f + f % 15, 3.5f + f / 15, 0.0f, 1.0f, 1.0f, nullptr);
    }
    for (int p = 0; p < 10; ++p) {
        shadowPics[0]->Bind();
        immediate.CellShadow(2.5f + p, 9.5f, 1.0f, 0.75f, 1.0f);
    }
    // Base and colour layers alternate for each player, so these 20 quads switch atlas at every
    // quad.
    for (int p = 0; p < 10; ++p) {
        basePics[size_t(p * 2)]->Bind();
        immediate.CellQuad(2.5f + p, 9.5f, -10.0f, 1.0f, 1.2f, nullptr);
        const float tint[4] = {p / 10.0f, 1.0f - p / 10.0f, 0.5f, 1.0f};
        colourPics[size_t(p * 2)]->Bind();
        immediate.CellQuad(2.5f + p, 9.5f, -10.0f, 1.0f, 1.2f, tint);
    }
    immediate.End();
    // Swap ends the frame, and its totals are then read from LastFrameStats.
    RAL::Swap();
    const RAL::FrameStats& s = RAL::LastFrameStats();
    EXPECT_LE(s.drawCalls, 150u);
    // 285 + 20 + 40 + 10 + 20 = 375 quads, times 6 = 2250 vertices.
    EXPECT_EQ(s.vertices, uint32_t((19 * 15 + 20 + 40 + 10 + 20) * 6));
    RAL::Disable(CapBlend);
}

}  // namespace
