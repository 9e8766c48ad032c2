#pragma once
// The render layer's backend that calls OpenGL (through GLEW), plus the GL
// work done once at start: fixed state and capability detection.
#include <cstdint>

#include "ShadowState.h"

namespace Orvel {

class RAL_GLBackend : public RAL_Backend {
public:
    void Colour(const float* rgba) override;
    void ColourMask(uint8_t bits) override;
    void Capability(int index, bool on) override;
    void ShadeModel(bool smooth) override;
    void DepthMask(bool on) override;
    void FrontFace(bool clockwise) override;
    void BlendFunc(int source, int destination) override;
    void DepthFunc(int function) override;
    void StencilFunc(int function, int32_t reference, uint32_t mask) override;
    void StencilOp(int fail, int depthFail, int pass) override;
    void ClientArrayEnable(int array, bool on) override;
    void ClientArrayPointer(int array, const RAL_ClientArray& layout) override;
    void LoadMatrix(int mode, const float* m, bool identity) override;
    void DrawArrays(int primitive, int first, int count) override;
    void DrawElements(int primitive, int count, const uint16_t* indices) override;
    void TexEnv(int mode) override;
    void Fog(float start, float end, float density, const float* colour) override;
    void ClearColour(const float* rgba) override;
    void ClearStencil(int32_t value) override;
    void Clear(uint32_t mask) override;
    void Viewport(int x, int y, int width, int height) override;
    void Scissor(int x, int y, int width, int height) override;

    // GL's matrix mode is unknown after a new context.
    void Reset() { glMatrixModeIndex = -1; }

private:
    int glMatrixModeIndex = -1;
};

namespace GLSetup {

// Hints, alpha test, pixel alignment, lighting defaults: the fixed part of
// the GL state that the shadow state does not track.
void InitialiseFixedState();
int QueryMaxTextureSize();
// The extension string ("" when there is none).
const char* Extensions();
// Test uploads for the capability detection; each cleans up after itself and
// leaves texture 0 bound.
bool NpotRepeatUploads();
bool GenerateMipmapUploads();
// Renderer, vendor and version texts ("" when GL gives none).
const char* RendererName();
const char* VendorName();
const char* VersionName();

}  // namespace GLSetup

}  // namespace Orvel
