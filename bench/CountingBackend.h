/*
 * Every state, matrix and clear call is a no-op, so code that drives the render layer through this
 * backend runs its whole CPU path while nothing reaches a GPU; only the two draw entry points
 * leave a trace.
 */
#pragma once
// A render-layer backend for the benchmarks that takes every call and draws
// nothing, counting draw calls and vertices: only the CPU side is measured.
#include <cstdint>

#include "engine/render/RAL.h"

namespace bench {

class CountingBackend : public Orvel::RAL_Backend {
public:
    // Never reset, so a benchmark divides it by its own iteration count to get a per-frame figure.
    uint64_t drawCalls = 0;
    uint64_t vertices = 0;
    void Colour(const float*) override {}
    void ColourMask(uint8_t) override {}
    void Capability(int, bool) override {}
    void ShadeModel(bool) override {}
    void DepthMask(bool) override {}
    void FrontFace(bool) override {}
    void BlendFunc(int, int) override {}
    void DepthFunc(int) override {}
    void StencilFunc(int, int32_t, uint32_t) override {}
    void StencilOp(int, int, int) override {}
    void ClientArrayEnable(int, bool) override {}
    void ClientArrayPointer(int, const Orvel::RAL_ClientArray&) override {}
    void LoadMatrix(int, const float*, bool) override {}
    // Adds count, which is a vertex count here but an index count in DrawElements, so vertices
    // totals both kinds.
    void DrawArrays(int, int, int count) override {
        ++drawCalls;
        vertices += static_cast<uint64_t>(count);
    }
    void DrawElements(int, int count, const uint16_t*) override {
        ++drawCalls;
        vertices += static_cast<uint64_t>(count);
    }
    void TexEnv(int) override {}
    void Fog(float, float, float, const float*) override {}
    void ClearColour(const float*) override {}
    void ClearStencil(int32_t) override {}
    void Clear(uint32_t) override {}
    void Viewport(int, int, int, int) override {}
    void Scissor(int, int, int, int) override {}
};

}  // namespace bench
