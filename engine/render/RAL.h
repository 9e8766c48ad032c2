#pragma once
// The render layer: all drawing goes through these functions. State setters
// change a shadow copy; the differences reach GL right before each draw call.
// Matrices are kept here and uploaded only when changed. Everything runs on
// the window thread.
#include <cstdint>

#include "Matrix4.h"
#include "ShadowState.h"
#include "Viewport.h"
#include "engine/core/TString.h"

namespace Orvel {

// What the render layer needs from the window that holds the GL context.
class RAL_Surface {
public:
    virtual ~RAL_Surface() = default;
    virtual void SwapBuffers() = 0;
    // 1 waits for the vertical retrace, 0 does not; false when not supported.
    virtual bool SetSwapInterval(int interval) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // Asks the window to switch to full screen or back (handled by its event loop).
    virtual void RequestFullscreen(bool fullscreen) = 0;
};

// Geometry collected for one draw call and not yet drawn. The render layer
// flushes it before any change that would alter how it draws (state, matrices,
// texture, another draw call), so batching never changes the picture.
class RAL_Batch {
public:
    virtual ~RAL_Batch() = default;
    virtual void FlushBatch() = 0;
};

namespace RAL {

enum TextureFilter : int {
    FilterNearest = 0,
    FilterBilinear = 1,
    FilterBilinearMipmap = 2,  // bilinear, nearest mipmap
    FilterTrilinear = 3,
};

enum TextureWrap : int {
    WrapClampToEdge = 0,
    WrapRepeat = 1,
    WrapClamp = 2,
};

// Capability bits.
enum : uint32_t {
    NpotTextures = 0x01,
    NpotRepeat = 0x02,
    MipmapDefault = 0x04,
    GenerateMipmap = 0x08,
    Capability10 = 0x10,
    Capability20 = 0x20,
    PremultipliedAlpha = 0x40,
};

enum : uint32_t {
    ClearColourBit = 1,
    ClearDepthBit = 2,
    ClearStencilBit = 4,
};

enum MatrixModeIndex : int {
    MatrixModelView = 0,
    MatrixProjection = 1,
    MatrixTexture = 2,
    MatrixModeCount = 3,
};

struct FrameStats {
    uint32_t drawCalls = 0;
    uint32_t vertices = 0;
    uint32_t primitives = 0;
};

// The part of a texture that quads are drawn from (texture coordinates).
struct TextureRect {
    float u = 0.0f, v = 0.0f, du = 1.0f, dv = 1.0f;
};

// ---- context ----
// Called once the window's GL context is current and GLEW is initialised.
// accelerated: the driver check passed; then every capability counts as
// present, otherwise only what detection finds. Sets up the fixed GL state,
// applies the whole shadow state once and switches vertical sync on.
bool Start(RAL_Surface* surface, bool accelerated);
// Forgets the context: nothing may be drawn until the next Start.
void Stop();
bool IsStarted();
uint32_t Capabilities();
// Replaces the capability bits (to force the conservative texture paths, as
// on a card without them); Start sets them anew.
void SetCapabilities(uint32_t bits);
bool HasCapability(uint32_t bits);
bool PremultipliedMode();
int MaxTextureSize();
// "\n\nOpenGL Info:\nRenderer: ...\nVendor: ...\nVersion: ..."
const StringDynA& InfoText();

// Bits found by detection: the extension string and the outcome of the two
// test uploads (only tried when an NPOT extension is present).
uint32_t DetectedCapabilities(const char* extensions, bool npotRepeatUploads, bool generateMipmapUploads);

// The backend every GL call goes through; returns the previous one. Null
// restores GL itself.
RAL_Backend* SetBackend(RAL_Backend* backend);
RAL_Backend& Backend();

// ---- window, frame ----
// From the display size the manager published (DisplayMetrics).
void SetViewport(double aspect, bool exact);
void SetViewport(const ViewportInputs& inputs, double aspect, bool exact);
const RAL_Viewport& CurrentViewport();
void ViewSize(int& width, int& height);
void VirtualSize(int& width, int& height);
void WindowToView(float& x, float& y, bool relative);
// The projection for drawing in units of width x height, y downwards.
void SetPixelProjection(float width, float height);
void SetScissor(float x, float y, float w, float h);
// bit 1 colour, 2 depth, 4 stencil; the whole window, whatever the scissor.
void Clear(uint32_t mask);
void SetClearMask(uint32_t mask);
void Swap();
// The frame loop counts each drawn frame here.
void CountFrame();
uint32_t FramesCounted();
void SetVSync(bool on);
// 0 shown, other values hidden; 4 hides without becoming the remembered mode.
void SetCursorMode(int mode);
int RememberedCursorMode();
void RequestFullscreen(bool fullscreen);

// ---- state ----
void Enable(int capability);
void Disable(int capability);
bool IsEnabled(int capability);
void SetBlend(int source, int destination);
void SetDepthFunc(int function);
void SetStencil(int function, int32_t reference, uint32_t mask, int fail, int depthFail, int pass);
void SetColour(float r, float g, float b, float a);
void SetClearColour(float r, float g, float b, float a);
void SetClearStencil(int32_t value);
void SetColourMask(uint8_t bits);
// These two reach GL at once.
void SetTexEnv(int mode);
void SetFog(float start, float end, float density, const float* colour);
void SetClientArray(int array, bool enabled, const void* pointer, int components, int type, int stride);
const RAL_ShadowState& WantedState();
const RAL_ShadowState& AppliedState();

// ---- matrices ----
void SetMatrixMode(int mode);
int CurrentMatrixMode();
void LoadIdentity();
void LoadMatrix(const Matrix4& m);
void Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
void Translate(float x, float y);
void Scale(float s);
void Scale(float sx, float sy);
void Rotate(float degrees, float x, float y, float z, bool normalise);
const Matrix4& CurrentMatrix(int mode);
// The texture matrix a bound texture asks for: a scale, or none.
void SetTextureScale(float sx, float sy, float sz);
void ResetTextureScale();

// ---- drawing ----
void DrawArrays(int primitive, int first, int count);
void DrawElements(int primitive, int count, const uint16_t* indices);
// Primitives counted for n vertices: triangles n / 3, strips n - 2, quads n / 2, lines n / 2.
uint32_t CountPrimitives(int primitive, uint32_t vertices);
const FrameStats& Stats();
// The statistics of the frame before the last swap.
const FrameStats& LastFrameStats();

// ---- batching ----
void SetBatch(RAL_Batch* batch);
RAL_Batch* CurrentBatch();
void FlushBatch();

// ---- the current texture rectangle (set by binding an atlas picture) ----
void SetTextureRect(const TextureRect& rect);
const TextureRect& CurrentTextureRect();

}  // namespace RAL

// Keeps a variable's value for a scope: the destructor writes the copy taken
// at construction back.
template <typename T>
class KeepValue {
public:
    explicit KeepValue(T* variable) : target(variable), saved(*variable) {}
    ~KeepValue() { *target = saved; }
    KeepValue(const KeepValue&) = delete;
    KeepValue& operator=(const KeepValue&) = delete;

private:
    T* target;
    T saved;
};

}  // namespace Orvel
