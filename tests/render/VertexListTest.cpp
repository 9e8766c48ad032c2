// Vertex lists and matrices without GL: layout, quads, bounds, transforms and
// what binding tells the shadow state.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Matrix4.h"
#include "engine/render/RAL.h"
#include "engine/render/VertexList.h"

namespace {

using namespace Orvel;

TEST(VertexList, QuadOrderAndLayoutOfTheCommonVertex) {
    VertexListPTC list;
    // Reserving exactly six vertices, one quad's worth, leaves the list full after AddQuad, which
    // the refusals further down depend on.
    ASSERT_TRUE(list.Reserve(6));
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_TRUE(list.AddQuad(1, 2, 3, 4, 0.5f, 0.25f, 0.75f, 1.0f, colour));
    EXPECT_EQ(list.Count(), 6u);
    // Each vertex is eight floats: x and y, then u and v, then four colour floats. Vertex i
    // therefore starts at v[i * 8], and the same colour is expected in all six vertices at offsets
    // 4 to 7.
    const float* v = reinterpret_cast<const float*>(list.Data());
    // (x0, y1), (x1, y1), (x0, y0), (x0, y0), (x1, y1), (x1, y0) with their texture corners.
    const float expected[6][4] = {{1, 4, 0.5f, 1.0f},  {3, 4, 0.75f, 1.0f}, {1, 2, 0.5f, 0.25f},
                                  {1, 2, 0.5f, 0.25f}, {3, 4, 0.75f, 1.0f}, {3, 2, 0.75f, 0.25f}};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[i * 8 + k], expected[i][k]) << i << "," << k;
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[i * 8 + 4 + k], colour[k]);
    }
    // Full: further vertices are refused, never written past the buffer.
    EXPECT_FALSE(list.AddVertex(0, 0, 0, 0, 1, 1, 1, 1));
    EXPECT_FALSE(list.AddQuad(0, 0, 1, 1, 0, 0, 1, 1, colour));
    // The count staying at six shows that a refused quad adds none of its six vertices.
    EXPECT_EQ(list.Count(), 6u);
    // Reset clears only the count. The six reserved vertices stay usable, so the AddVertex below
    // succeeds without a new Reserve.
    list.Reset();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.AddVertex(9, 8, 7, 6, 5, 4, 3, 2));
}

TEST(VertexList, CallersBufferIsUsedAndNeverFreed) {
    // Room for three vertices of eight floats each. The list built on it may fill it but owns none
    // of it.
    float storage[8 * 3] = {};
    {
        VertexListPTC list(storage, 3);
        EXPECT_TRUE(list.AddVertex(1, 2, 3, 4, 5, 6, 7, 8));
        EXPECT_TRUE(list.AddVertex(1, 2, 3, 4, 5, 6, 7, 8));
        EXPECT_TRUE(list.AddVertex(1, 2, 3, 4, 5, 6, 7, 9));
        EXPECT_FALSE(list.AddVertex(1, 2, 3, 4, 5, 6, 7, 8));
        // Any count above the three-vertex capacity comes back as three, so Data() never reports
        // more vertices than the buffer holds.
        list.SetCount(100);  // clamped to the buffer
        EXPECT_EQ(list.Count(), 3u);
    }
    // The third vertex's last colour value, 9, sits at float 2 * 8 + 7 = 23. It is still there
    // after the list went out of scope, so the list wrote straight into the caller's array.
    EXPECT_FLOAT_EQ(storage[23], 9.0f);
    // Without any buffer nothing is written.
    VertexListPTC none;
    EXPECT_FALSE(none.AddVertex(0, 0, 0, 0, 0, 0, 0, 0));
    // A reservation above kMaxVertices fails.
    EXPECT_FALSE(none.Reserve(VertexListBase::kMaxVertices + 1));
}

TEST(VertexList, OtherComponentTypesPackTightly) {
    using ByteColour = VertexList<float, 2, float, 2, uint8_t, 4, float, 0>;
    // Position 2 * 4 bytes, texture 2 * 4 bytes, colour 4 * 1 byte, and the zero-count normal adds
    // nothing: 8 + 8 + 4 = 20 bytes per vertex.
    static_assert(ByteColour::kVertexSize == 20, "2 + 2 floats and 4 bytes");
    ByteColour list;
    ASSERT_TRUE(list.Reserve(2));
    ASSERT_TRUE(list.AddVertex(1, 2, 3, 4, 10, 20, 30, 40));
    // Data() counts in bytes, so the four colour bytes of the first vertex are bytes 16 to 19.
    EXPECT_EQ(list.Data()[16], 10);
    EXPECT_EQ(list.Data()[19], 40);
    // Bind records the arrays in the RAL's wanted shadow state, which is read back below without
    // any GL call.
    list.Bind();
    const RAL_ShadowState& s = RAL::WantedState();
    EXPECT_TRUE(s.arrays[ArrayColour].enabled);
    EXPECT_EQ(s.arrays[ArrayColour].type, TypeUnsignedByte);
    EXPECT_EQ(s.arrays[ArrayColour].stride, 20);
    EXPECT_EQ(s.arrays[ArrayColour].pointer, list.Data() + 16);
    // A component with a count of zero leaves its array disabled.
    EXPECT_FALSE(s.arrays[ArrayNormal].enabled);
}

TEST(VertexList, BindingPointsTheThreeArraysIntoTheBuffer) {
    VertexListPTC list;
    ASSERT_TRUE(list.Reserve(4));
    list.Bind();
    const RAL_ShadowState& s = RAL::WantedState();
    EXPECT_TRUE(s.arrays[ArrayVertex].enabled);
    EXPECT_EQ(s.arrays[ArrayVertex].pointer, list.Data());
    EXPECT_EQ(s.arrays[ArrayVertex].components, 2);
    // Eight floats of four bytes give a stride of 32. The texture coordinates start at byte 8 and
    // the colour at byte 16.
    EXPECT_EQ(s.arrays[ArrayVertex].stride, 32);
    EXPECT_EQ(s.arrays[ArrayTexCoord].pointer, list.Data() + 8);
    EXPECT_EQ(s.arrays[ArrayColour].pointer, list.Data() + 16);
    EXPECT_EQ(s.arrays[ArrayColour].components, 4);
    EXPECT_FALSE(s.arrays[ArrayNormal].enabled);
}

TEST(VertexList, TransformAllMovesPositionsOnly) {
    VertexListPTC list;
    ASSERT_TRUE(list.Reserve(2));
    list.AddVertex(1, 0, 0.5f, 0.5f, 1, 1, 1, 1);
    list.AddVertex(0, 2, 0.5f, 0.5f, 1, 1, 1, 1);
    // Rotating 90 degrees about z turns (1, 0) into (0, 1), and translating gives (10, 21).
    // Likewise (0, 2) turns into (-2, 0) and then (8, 20).
    const Matrix4 m = Matrix4::Translation(10, 20, 0) * Matrix4::Rotation(90, 0, 0, 2, true);
    list.TransformAll(m);
    const float* v = reinterpret_cast<const float*>(list.Data());
    EXPECT_NEAR(v[0], 10.0f, 1e-5);
    EXPECT_NEAR(v[1], 21.0f, 1e-5);
    // The texture coordinate at float 2 is left untouched; only x and y change.
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_NEAR(v[8], 8.0f, 1e-5);
    EXPECT_NEAR(v[9], 20.0f, 1e-5);
}

TEST(Matrix4, OrthoMapsTheCornersToClipSpace) {
    // With left 0, right 640, bottom 480 and top 0, the point y = 0 lands on +1 and y = 480 on -1.
    // The centre (320, 240) lands on (0, 0).
    const Matrix4 m = Matrix4::Ortho(0, 640, 480, 0, -1, 1);  // y downwards
    struct Case {
        float x, y, cx, cy;
    };
    const Case cases[] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}, {640, 0, 1, 1}};
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        m.TransformPoint(x, y);
        EXPECT_NEAR(x, c.cx, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.cy, 1e-6) << c.x << "," << c.y;
    }
    EXPECT_TRUE(Matrix4::Identity().IsIdentity());
    EXPECT_FALSE(m.IsIdentity());
    // A rotation about the zero axis leaves the identity matrix.
    EXPECT_TRUE(Matrix4::Rotation(45, 0, 0, 0, true).IsIdentity());
    // Scaling then translating: the product applies the right-hand matrix first.
    float x = 1, y = 1;
    (Matrix4::Translation(5, 0, 0) * Matrix4::Scaling(2, 3, 1)).TransformPoint(x, y);
    EXPECT_FLOAT_EQ(x, 7.0f);
    EXPECT_FLOAT_EQ(y, 3.0f);
}

TEST(KeepValue, RestoresTheValueAtTheEndOfTheScope) {
    int filter = RAL::FilterNearest;
    bool flag = true;
    {
        // Each KeepValue puts back, as its scope ends, the value its pointee held when it was
        // built, whatever was assigned in between.
        KeepValue<int> keepFilter(&filter);
        KeepValue<bool> keepFlag(&flag);
        filter = RAL::FilterTrilinear;
        flag = false;
    }
    EXPECT_EQ(filter, RAL::FilterNearest);
    EXPECT_TRUE(flag);
}

}  // namespace
