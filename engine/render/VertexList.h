#pragma once
// Interleaved vertex arrays handed to GL: position, texture coordinate,
// colour and normal, each with its own component type and count (0: absent).
// The buffer is the caller's or the list's own; a write past its capacity is
// refused rather than made.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Matrix4.h"
#include "RAL.h"
#include "ShadowState.h"

namespace Orvel {

template <typename T>
struct VertexComponentType;
template <>
struct VertexComponentType<float> {
    static constexpr int value = TypeFloat;
};
template <>
struct VertexComponentType<uint8_t> {
    static constexpr int value = TypeUnsignedByte;
};
template <>
struct VertexComponentType<int16_t> {
    static constexpr int value = TypeShort;
};
template <>
struct VertexComponentType<int8_t> {
    static constexpr int value = TypeByte;
};
template <>
struct VertexComponentType<uint16_t> {
    static constexpr int value = TypeUnsignedShort;
};

class VertexListBase {
public:
    // Largest own buffer: far above any batch the game draws.
    static constexpr uint32_t kMaxVertices = 1u << 22;

    explicit VertexListBase(uint32_t bytesPerVertex) : vertexSize(bytesPerVertex) {}
    // Over the caller's buffer of capacityVertices vertices; never freed here.
    VertexListBase(uint32_t bytesPerVertex, void* callerBuffer, uint32_t capacityVertices)
        : buffer(static_cast<uint8_t*>(callerBuffer)),
          capacity(callerBuffer ? capacityVertices : 0),
          vertexSize(bytesPerVertex) {}
    virtual ~VertexListBase() = default;
    VertexListBase(const VertexListBase&) = delete;
    VertexListBase& operator=(const VertexListBase&) = delete;

    void Reset() {
        count = 0;
        writeOffset = 0;
    }
    void SetPrimitive(int index) { primitive = index; }
    int Primitive() const { return primitive; }
    // Frees an own buffer (never the caller's) and allocates an own one for n vertices.
    bool Reserve(uint32_t n);
    // After the caller wrote n vertices directly; clamped to the capacity.
    void SetCount(uint32_t n) {
        count = n < capacity ? n : capacity;
        writeOffset = count * vertexSize;
    }
    uint32_t Count() const { return count; }
    uint32_t Capacity() const { return capacity; }
    uint32_t VertexSize() const { return vertexSize; }
    uint8_t* Data() { return buffer; }
    const uint8_t* Data() const { return buffer; }
    // DrawArrays over all vertices (Bind first).
    void Draw() const {
        if (count) RAL::DrawArrays(primitive, 0, static_cast<int>(count));
    }

protected:
    void FreeOwn() {
        own.reset();
        buffer = nullptr;
        capacity = 0;
    }
    uint8_t* Next(uint32_t vertices) {
        if (!buffer || count + vertices > capacity) return nullptr;
        return buffer + writeOffset;
    }

    std::unique_ptr<uint8_t[]> own;  // the buffer when it is not the caller's
    uint8_t* buffer = nullptr;
    uint32_t count = 0;
    uint32_t writeOffset = 0;
    int primitive = PrimTriangles;
    uint32_t capacity = 0;
    uint32_t vertexSize;
};

inline bool VertexListBase::Reserve(uint32_t n) {
    FreeOwn();
    count = 0;
    writeOffset = 0;
    if (n == 0 || n > kMaxVertices) return n == 0;
    own = std::make_unique<uint8_t[]>(static_cast<size_t>(n) * vertexSize);
    buffer = own.get();
    capacity = n;
    return true;
}

template <typename PT, int PN, typename TT, int TN, typename CT, int CN, typename NT, int NN>
class VertexList : public VertexListBase {
public:
    static_assert(PN >= 2, "vertices have at least x and y");
    static constexpr uint32_t kPositionOffset = 0;
    static constexpr uint32_t kTexCoordOffset = sizeof(PT) * PN;
    static constexpr uint32_t kColourOffset = kTexCoordOffset + sizeof(TT) * TN;
    static constexpr uint32_t kNormalOffset = kColourOffset + sizeof(CT) * CN;
    static constexpr uint32_t kVertexSize = kNormalOffset + sizeof(NT) * NN;

    VertexList() : VertexListBase(kVertexSize) {}
    VertexList(void* callerBuffer, uint32_t capacityVertices)
        : VertexListBase(kVertexSize, callerBuffer, capacityVertices) {}

    // One vertex at the write position; false when the buffer is full.
    bool AddVertex(PT x, PT y, TT u, TT v, CT r, CT g, CT b, CT a) {
        uint8_t* p = Next(1);
        if (!p) return false;
        Write(p, x, y, u, v, r, g, b, a);
        ++count;
        writeOffset += kVertexSize;
        return true;
    }

    // Two triangles, (x0, y1), (x1, y1), (x0, y0), (x0, y0), (x1, y1), (x1, y0),
    // each with the texture point of its corner and the one colour.
    bool AddQuad(PT x0, PT y0, PT x1, PT y1, TT u0, TT v0, TT u1, TT v1, const CT* colour) {
        uint8_t* p = Next(6);
        if (!p) return false;
        const PT xs[6] = {x0, x1, x0, x0, x1, x1};
        const PT ys[6] = {y1, y1, y0, y0, y1, y0};
        const TT us[6] = {u0, u1, u0, u0, u1, u1};
        const TT vs[6] = {v1, v1, v0, v0, v1, v0};
        for (int i = 0; i < 6; ++i, p += kVertexSize)
            Write(p, xs[i], ys[i], us[i], vs[i], colour[0], colour[1], colour[2], colour[3]);
        count += 6;
        writeOffset += 6 * kVertexSize;
        return true;
    }

    // Transforms the position of every vertex by m.
    void TransformAll(const Matrix4& m) {
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* p = buffer + static_cast<size_t>(i) * kVertexSize + kPositionOffset;
            PT xy[2];
            std::memcpy(xy, p, sizeof xy);
            float x = static_cast<float>(xy[0]), y = static_cast<float>(xy[1]);
            m.TransformPoint(x, y);
            xy[0] = static_cast<PT>(x);
            xy[1] = static_cast<PT>(y);
            std::memcpy(p, xy, sizeof xy);
        }
    }

    // Points the client arrays at the buffer and enables those present.
    void Bind() const {
        const uint8_t* base = buffer;
        RAL::SetClientArray(ArrayVertex, true, base + kPositionOffset, PN, VertexComponentType<PT>::value, kVertexSize);
        RAL::SetClientArray(ArrayTexCoord, TN > 0, TN > 0 ? base + kTexCoordOffset : nullptr, TN,
                            VertexComponentType<TT>::value, kVertexSize);
        RAL::SetClientArray(ArrayColour, CN > 0, CN > 0 ? base + kColourOffset : nullptr, CN,
                            VertexComponentType<CT>::value, kVertexSize);
        RAL::SetClientArray(ArrayNormal, NN > 0, NN > 0 ? base + kNormalOffset : nullptr, NN,
                            VertexComponentType<NT>::value, kVertexSize);
    }

private:
    static void Write(uint8_t* p, PT x, PT y, TT u, TT v, CT r, CT g, CT b, CT a) {
        (void)u, (void)v, (void)r, (void)g, (void)b, (void)a;
        PT pos[PN] = {};
        pos[0] = x;
        pos[1] = y;
        std::memcpy(p + kPositionOffset, pos, sizeof pos);
        if constexpr (TN > 0) {
            TT tex[TN] = {};
            tex[0] = u;
            if constexpr (TN > 1) tex[1] = v;
            std::memcpy(p + kTexCoordOffset, tex, sizeof tex);
        }
        if constexpr (CN > 0) {
            const CT all[4] = {r, g, b, a};
            CT col[CN] = {};
            for (int i = 0; i < CN && i < 4; ++i) col[i] = all[i];
            std::memcpy(p + kColourOffset, col, sizeof col);
        }
        if constexpr (NN > 0) {
            NT normal[NN] = {};
            if constexpr (NN > 2) normal[2] = static_cast<NT>(1);
            std::memcpy(p + kNormalOffset, normal, sizeof normal);
        }
    }
};

// The game's common vertex: position x, y; texture u, v; colour r, g, b, a (32 bytes).
using VertexListPTC = VertexList<float, 2, float, 2, float, 4, float, 0>;

}  // namespace Orvel
