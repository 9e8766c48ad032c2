/*
 * Records each backend call as one formatted text line in calls, then passes the same arguments to
 * an optional next backend. Tests can check which calls were made and in what order, and can still
 * drive a real backend when one is given. Every override logs its line first and forwards second.
 * Count tallies the recorded lines by their leading text.
 */
#pragma once
// A render-layer backend that writes every call it gets as a line of text,
// and optionally passes it on to another backend (GL itself).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/ShadowState.h"

namespace rendertest {

class RecordingBackend : public Orvel::RAL_Backend {
public:
    // With no next backend, which is the default, calls are only recorded. This object never
    // deletes the pointer, so the caller must keep that backend alive for as long as this one is
    // used.
    explicit RecordingBackend(Orvel::RAL_Backend* forwardTo = nullptr) : next(forwardTo) {}

    // Holds one line per received call, in arrival order; tests compare it directly or search it
    // with Count.
    std::vector<std::string> calls;
    // compare(0, n, prefix) looks at only the first n characters. "Colour " matches "Colour 0 0 0
    // 1" but not "ColourMask 7", and "ArrayEnable 1" matches both "ArrayEnable 1 1" and
    // "ArrayEnable 1 0". A line shorter than the prefix never matches, and an empty prefix counts
    // every line.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

    void Colour(const float* c) override {
        Log("Colour %g %g %g %g", c[0], c[1], c[2], c[3]);
        if (next) next->Colour(c);
    }
    void ColourMask(uint8_t bits) override {
        Log("ColourMask %d", bits);
        if (next) next->ColourMask(bits);
    }
    void Capability(int index, bool on) override {
        Log("Capability %d %d", index, on ? 1 : 0);
        if (next) next->Capability(index, on);
    }
    void ShadeModel(bool smooth) override {
        Log("ShadeModel %d", smooth ? 1 : 0);
        if (next) next->ShadeModel(smooth);
    }
    void DepthMask(bool on) override {
        Log("DepthMask %d", on ? 1 : 0);
        if (next) next->DepthMask(on);
    }
    void FrontFace(bool cw) override {
        Log("FrontFace %d", cw ? 1 : 0);
        if (next) next->FrontFace(cw);
    }
    void BlendFunc(int s, int d) override {
        Log("BlendFunc %d %d", s, d);
        if (next) next->BlendFunc(s, d);
    }
    void DepthFunc(int f) override {
        Log("DepthFunc %d", f);
        if (next) next->DepthFunc(f);
    }
    void StencilFunc(int f, int32_t ref, uint32_t mask) override {
        Log("StencilFunc %d %d %u", f, ref, mask);
        if (next) next->StencilFunc(f, ref, mask);
    }
    void StencilOp(int a, int b, int c) override {
        Log("StencilOp %d %d %d", a, b, c);
        if (next) next->StencilOp(a, b, c);
    }
    void ClientArrayEnable(int array, bool on) override {
        Log("ArrayEnable %d %d", array, on ? 1 : 0);
        if (next) next->ClientArrayEnable(array, on);
    }
    void ClientArrayPointer(int array, const Orvel::RAL_ClientArray& s) override {
        // %p logs the address itself, so pointing the array at other memory gives a different line
        // even when the layout is the same.
        Log("ArrayPointer %d %p %d %d %d", array, s.pointer, s.components, s.type, s.stride);
        if (next) next->ClientArrayPointer(array, s);
    }
    void LoadMatrix(int mode, const float* m, bool identity) override {
        // Only the mode and the identity flag are logged. Two loads that differ only in matrix
        // values give identical lines.
        Log("LoadMatrix %d %d", mode, identity ? 1 : 0);
        if (next) next->LoadMatrix(mode, m, identity);
    }
    void DrawArrays(int p, int first, int count) override {
        Log("DrawArrays %d %d %d", p, first, count);
        if (next) next->DrawArrays(p, first, count);
    }
    void DrawElements(int p, int count, const uint16_t* indices) override {
        // The index data is forwarded but not logged, and neither is the fog colour below.
        Log("DrawElements %d %d", p, count);
        if (next) next->DrawElements(p, count, indices);
    }
    void TexEnv(int mode) override {
        Log("TexEnv %d", mode);
        if (next) next->TexEnv(mode);
    }
    void Fog(float s, float e, float d, const float* c) override {
        Log("Fog %g %g %g", s, e, d);
        if (next) next->Fog(s, e, d, c);
    }
    void ClearColour(const float* c) override {
        Log("ClearColour %g %g %g %g", c[0], c[1], c[2], c[3]);
        if (next) next->ClearColour(c);
    }
    void ClearStencil(int32_t v) override {
        Log("ClearStencil %d", v);
        if (next) next->ClearStencil(v);
    }
    void Clear(uint32_t mask) override {
        Log("Clear %u", mask);
        if (next) next->Clear(mask);
    }
    void Viewport(int x, int y, int w, int h) override {
        Log("Viewport %d %d %d %d", x, y, w, h);
        if (next) next->Viewport(x, y, w, h);
    }
    void Scissor(int x, int y, int w, int h) override {
        Log("Scissor %d %d %d %d", x, y, w, h);
        if (next) next->Scissor(x, y, w, h);
    }

private:
    template <typename... A>
    void Log(const char* fmt, A... args) {
        // snprintf cuts a line at 159 characters and always ends it with a terminator.
        char line[160];
        std::snprintf(line, sizeof line, fmt, args...);
        calls.push_back(line);
    }
    // May be null; every override checks it before forwarding.
    Orvel::RAL_Backend* next;
};

}  // namespace rendertest
