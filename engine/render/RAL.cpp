/*
 * Single render layer over a replaceable backend, GL by default. Setters record state in a wanted
 * shadow state. Before each draw, BeforeDraw uploads changed matrices and reconciles wanted
 * against applied through ApplyShadowState, so the backend only receives differences. Any change
 * that would alter how pending geometry draws first flushes the current batch through
 * BeforeChange. Start must run before drawing, because draws are ignored until then. Swap rotates
 * the per-frame statistics.
 */
#include "RAL.h"

#include <cstring>
#include <initializer_list>

#include "GLBackend.h"
#include "TextureWrapper.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/core/DisplayFacts.h"

namespace Orvel {
namespace RAL {

namespace {

// All layer state lives in one object reached through Layer().
struct RenderLayer {
    RAL_GLBackend glBackend;
    // SetBackend can point this elsewhere; passing null points it back at glBackend.
    RAL_Backend* backend = &glBackend;
    RAL_Surface* surface = nullptr;
    bool started = false;
    uint32_t capabilities = 0;
    int maxTextureSize = 2048;
    StringDynA info;

    // What callers have asked for; applied is what the backend was last given, and draws bring the
    // two together.
    RAL_ShadowState wanted;
    RAL_ShadowState applied;

    int matrixMode = MatrixModelView;
    Matrix4 matrices[MatrixModeCount] = {Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity()};
    // notIdentity lets identity matrices skip multiplication and reach the backend with an
    // identity hint. needsUpload marks the modes that are reloaded at the next draw.
    bool notIdentity[MatrixModeCount] = {false, false, false};
    bool needsUpload[MatrixModeCount] = {true, true, true};

    RAL_Viewport viewport;
    // Every Clear is ANDed with this mask.
    uint32_t clearMask = 0xFFFFFFFFu;
    FrameStats stats;
    FrameStats lastStats;
    uint32_t frames = 0;
    int vsync = -1;  // unknown until first set
    int cursorMode = 0;
    int fullscreenRequest = -1;  // none posted yet

    // Not owned: Stop and SetBatch only replace the pointer.
    RAL_Batch* batch = nullptr;
    TextureRect textureRect;
};

// Function-local static, built on first use and shared by every function here.
RenderLayer& Layer() {
    static RenderLayer layer;
    return layer;
}

// Defaults that Start pushes to the backend in full.
RAL_ShadowState InitialState() {
    RAL_ShadowState s;
    s.SetEnabled(CapDither, true);
    s.SetEnabled(FlagSmoothShading, true);
    s.SetEnabled(FlagDepthWrites, true);
    s.blendMode = MakeBlendMode(BlendSrcAlpha, BlendOneMinusSrcAlpha);
    s.texEnv = TexEnvModulate;
    return s;
}

// Runs before anything that changes how pending geometry would draw.
inline void BeforeChange() {
    if (Layer().batch) FlushBatch();
}

// Only modes marked dirty are sent, and each is marked clean afterwards.
void UploadMatrices() {
    RenderLayer& l = Layer();
    for (int i = 0; i < MatrixModeCount; ++i) {
        if (!l.needsUpload[i]) continue;
        l.backend->LoadMatrix(i, l.matrices[i].m, !l.notIdentity[i]);
        l.needsUpload[i] = false;
    }
}

void MultiplyCurrent(const Matrix4& m) {
    BeforeChange();
    RenderLayer& l = Layer();
    const int mode = l.matrixMode;
    // While the current matrix is identity, the product would just be m, so m is stored directly.
    // For example, LoadIdentity followed by Translate(5,0) leaves exactly the translation.
    l.matrices[mode] = l.notIdentity[mode] ? l.matrices[mode] * m : m;
    l.notIdentity[mode] = true;
    l.needsUpload[mode] = true;
}

void SetTextureMatrix(const Matrix4& m, bool identity) {
    RenderLayer& l = Layer();
    // When the matrix and the identity flag are unchanged, this returns early, so the batch is not
    // flushed.
    if (identity == !l.notIdentity[MatrixTexture] && std::memcmp(l.matrices[MatrixTexture].m, m.m, sizeof m.m) == 0)
        return;
    BeforeChange();
    l.matrices[MatrixTexture] = m;
    l.notIdentity[MatrixTexture] = !identity;
    l.needsUpload[MatrixTexture] = true;
}

// Bitwise comparison: 0.0 and -0.0 count as different, and a NaN counts as equal to itself.
bool SameFloats(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

}  // namespace

// Capability10 and PremultipliedAlpha are always set. NPOT support adds three flags, and the
// repeat and mipmap flags need NPOT too. Null extensions yield only the two base flags.
uint32_t DetectedCapabilities(const char* extensions, bool npotRepeatUploads, bool generateMipmapUploads) {
    uint32_t caps = Capability10 | PremultipliedAlpha;
    const bool npot = extensions && (std::strstr(extensions, "GL_APPLE_texture_2D_limited_npot") ||
                                     std::strstr(extensions, "GL_ARB_texture_non_power_of_two"));
    if (npot) {
        caps |= NpotTextures | MipmapDefault | Capability20;
        if (npotRepeatUploads) caps |= NpotRepeat;
        if (generateMipmapUploads) caps |= GenerateMipmap;
    }
    return caps;
}

bool Start(RAL_Surface* surface, bool accelerated) {
    RenderLayer& l = Layer();
    l.surface = surface;
    // The backend and the texture-binding cache are reset, because a new context keeps none of the
    // old state.
    l.glBackend.Reset();
    TextureWrapper::ForgetBinding();
    l.info.Format("\n\nOpenGL Info:\nRenderer: %s\nVendor: %s\nVersion: %s", GLSetup::RendererName(),
                  GLSetup::VendorName(), GLSetup::VersionName());
    l.maxTextureSize = GLSetup::QueryMaxTextureSize();
    GLSetup::InitialiseFixedState();

    const char* extensions = GLSetup::Extensions();
    const bool npot = std::strstr(extensions, "GL_APPLE_texture_2D_limited_npot") ||
                      std::strstr(extensions, "GL_ARB_texture_non_power_of_two");
    const bool repeatOk = npot && GLSetup::NpotRepeatUploads();
    const bool mipmapOk = npot && GLSetup::GenerateMipmapUploads();
    // On an accelerated driver every capability counts as present; detection
    // decides only on the path the user chose to run without acceleration.
    l.capabilities = (accelerated ? 0xFFFFFFFFu : 0u) | DetectedCapabilities(extensions, repeatOk, mipmapOk);
    // Mirrored in DisplayFacts so that code outside the renderer sees the same bits.
    DisplayFacts::Instance().rendererCaps = l.capabilities;

    for (int i = 0; i < MatrixModeCount; ++i) {
        l.matrices[i] = Matrix4::Identity();
        l.notIdentity[i] = false;
        l.needsUpload[i] = true;
    }
    l.matrixMode = MatrixModelView;
    l.wanted = InitialState();
    // The whole state is sent once, so applied matches the driver before any differences are
    // computed.
    ApplyWholeShadowState(l.wanted, l.applied, *l.backend);
    l.stats = FrameStats();
    l.lastStats = FrameStats();
    l.textureRect = TextureRect();
    l.started = true;
    // Forgetting the stored value keeps SetVSync's equality check from skipping, so the new
    // surface always receives the interval.
    l.vsync = -1;
    SetVSync(true);
    return true;
}

// Any pending batch is dropped without a flush.
void Stop() {
    RenderLayer& l = Layer();
    l.batch = nullptr;
    l.started = false;
    l.surface = nullptr;
    TextureWrapper::ForgetBinding();
}

bool IsStarted() { return Layer().started; }
uint32_t Capabilities() { return Layer().capabilities; }
void SetCapabilities(uint32_t bits) {
    Layer().capabilities = bits;
    DisplayFacts::Instance().rendererCaps = bits;
}
// Every requested bit must be present; NpotTextures | NpotRepeat needs both.
bool HasCapability(uint32_t bits) { return (Layer().capabilities & bits) == bits; }
bool PremultipliedMode() { return HasCapability(PremultipliedAlpha); }
int MaxTextureSize() { return Layer().maxTextureSize; }
const StringDynA& InfoText() { return Layer().info; }

// Flushes first, so pending geometry goes to the old backend. The previous backend is returned so
// the caller can restore it.
RAL_Backend* SetBackend(RAL_Backend* backend) {
    BeforeChange();
    RenderLayer& l = Layer();
    RAL_Backend* previous = l.backend;
    l.backend = backend ? backend : &l.glBackend;
    return previous;
}

RAL_Backend& Backend() { return *Layer().backend; }

// ---- window, frame ----

void SetViewport(double aspect, bool exact) {
    const DisplayMetrics& m = DisplayMetrics::Instance();
    ViewportInputs in;
    in.windowWidth = m.width;
    in.windowHeight = m.height;
    in.virtualWidth = m.virtualWidth;
    in.virtualHeight = m.virtualHeight;
    in.horizontalFactor = m.scale;
    SetViewport(in, aspect, exact);
}

void SetViewport(const ViewportInputs& inputs, double aspect, bool exact) {
    BeforeChange();
    RenderLayer& l = Layer();
    // Stored for ViewSize, VirtualSize, WindowToView and SetScissor.
    l.viewport = ComputeViewport(inputs, aspect, exact);
    l.backend->Viewport(l.viewport.glX, l.viewport.glY, l.viewport.glWidth, l.viewport.glHeight);
}

const RAL_Viewport& CurrentViewport() { return Layer().viewport; }

void ViewSize(int& width, int& height) {
    width = static_cast<int>(Layer().viewport.width);
    height = static_cast<int>(Layer().viewport.height);
}

void VirtualSize(int& width, int& height) {
    width = Layer().viewport.virtualWidth;
    height = Layer().viewport.virtualHeight;
}

void WindowToView(float& x, float& y, bool relative) { Orvel::WindowToView(Layer().viewport, x, y, relative); }

// Top-left origin with y growing downwards; model-view is reset, and the caller's matrix mode is
// restored at the end.
void SetPixelProjection(float width, float height) {
    const int mode = CurrentMatrixMode();
    SetMatrixMode(MatrixProjection);
    LoadIdentity();
    Ortho(0.0f, width, height, 0.0f, -1.0f, 1.0f);
    SetMatrixMode(MatrixModelView);
    LoadIdentity();
    SetMatrixMode(mode);
}

void SetScissor(float x, float y, float w, float h) {
    BeforeChange();
    const ScissorBox box = ComputeScissor(Layer().viewport, x, y, w, h);
    Layer().backend->Scissor(box.x, box.y, box.width, box.height);
}

void Clear(uint32_t mask) {
    BeforeChange();
    RenderLayer& l = Layer();
    // Only the colour, depth and stencil bits pass, and only where clearMask allows them; if
    // clearMask lacks the depth bit, depth is never cleared.
    mask &= l.clearMask & (ClearColourBit | ClearDepthBit | ClearStencilBit);
    // The clear values are sent only when that buffer is being cleared and the value has changed.
    if ((mask & ClearColourBit) && !SameFloats(l.wanted.clearColour, l.applied.clearColour, 4)) {
        l.backend->ClearColour(l.wanted.clearColour);
        std::memcpy(l.applied.clearColour, l.wanted.clearColour, sizeof l.applied.clearColour);
    }
    if ((mask & ClearStencilBit) && l.wanted.clearStencil != l.applied.clearStencil) {
        l.backend->ClearStencil(l.wanted.clearStencil);
        l.applied.clearStencil = l.wanted.clearStencil;
    }
    // The whole window is cleared, whatever scissor rectangle a drawing left.
    if (l.wanted.IsEnabled(CapScissorTest) || l.applied.IsEnabled(CapScissorTest)) {
        l.wanted.SetEnabled(CapScissorTest, false);
        if (l.applied.IsEnabled(CapScissorTest)) l.backend->Capability(CapScissorTest, false);
        l.applied.SetEnabled(CapScissorTest, false);
    }
    // Writes to the depth buffer are switched on just for the clear and then switched off again,
    // so a disabled depth mask cannot suppress the depth clear.
    const bool depthWritesOff = (mask & ClearDepthBit) && !l.applied.IsEnabled(FlagDepthWrites);
    if (depthWritesOff) l.backend->DepthMask(true);
    if (mask) l.backend->Clear(mask);
    if (depthWritesOff) l.backend->DepthMask(false);
}

void SetClearMask(uint32_t mask) { Layer().clearMask = mask; }

// Flushes before presenting; this frame's stats become LastFrameStats and the counters start again
// from zero.
void Swap() {
    BeforeChange();
    RenderLayer& l = Layer();
    l.lastStats = l.stats;
    l.stats = FrameStats();
    if (l.surface) l.surface->SwapBuffers();
}

void CountFrame() { ++Layer().frames; }
uint32_t FramesCounted() { return Layer().frames; }

void SetVSync(bool on) {
    RenderLayer& l = Layer();
    const int value = on ? 1 : 0;
    // Repeated values are not resent. The value is kept even without a surface.
    if (l.vsync == value) return;
    l.vsync = value;
    if (l.surface) l.surface->SetSwapInterval(value);
}

void SetCursorMode(int mode) {
    RenderLayer& l = Layer();
    // Mode 4 is applied to cursor visibility but not remembered; the cursor is visible only for
    // mode 0.
    if (mode != 4) l.cursorMode = mode;
    if (l.surface) l.surface->SetCursorVisible(mode == 0);
}

int RememberedCursorMode() { return Layer().cursorMode; }

void RequestFullscreen(bool fullscreen) {
    RenderLayer& l = Layer();
    const int value = fullscreen ? 1 : 0;
    // A repeated request is ignored; with no surface the request is only recorded.
    if (l.fullscreenRequest == value) return;
    l.fullscreenRequest = value;
    if (l.surface) l.surface->RequestFullscreen(fullscreen);
}

// ---- state ----

void Enable(int capability) {
    // Out-of-range capabilities are ignored, and an unchanged capability does not flush the batch.
    if (capability < 0 || capability >= FlagCount || IsEnabled(capability)) return;
    BeforeChange();
    Layer().wanted.SetEnabled(capability, true);
}

void Disable(int capability) {
    if (capability < 0 || capability >= FlagCount || !IsEnabled(capability)) return;
    BeforeChange();
    Layer().wanted.SetEnabled(capability, false);
}

bool IsEnabled(int capability) {
    return capability >= 0 && capability < FlagCount && Layer().wanted.IsEnabled(capability);
}

void SetBlend(int source, int destination) {
    if (source < 0 || source >= BlendFactorCount || destination < 0 || destination >= BlendFactorCount) return;
    // Both factors are packed into one value, so a single comparison detects a change.
    const uint8_t mode = MakeBlendMode(source, destination);
    if (Layer().wanted.blendMode == mode) return;
    BeforeChange();
    Layer().wanted.blendMode = mode;
}

void SetDepthFunc(int function) {
    if (function < 0 || function >= kCompareFunctionCount || Layer().wanted.depthFunction == function) return;
    BeforeChange();
    Layer().wanted.depthFunction = static_cast<uint8_t>(function);
}

void SetStencil(int function, int32_t reference, uint32_t mask, int fail, int depthFail, int pass) {
    auto inRange = [](int v, int n) { return v >= 0 && v < n; };
    if (!inRange(function, kCompareFunctionCount) || !inRange(fail, kStencilOpCount) ||
        !inRange(depthFail, kStencilOpCount) || !inRange(pass, kStencilOpCount))
        return;
    RAL_ShadowState& w = Layer().wanted;
    // The batch is flushed only if at least one of the six stencil fields differs.
    if (w.stencilFunction == function && w.stencilReference == reference && w.stencilMask == mask &&
        w.stencilFail == fail && w.stencilDepthFail == depthFail && w.stencilPass == pass)
        return;
    BeforeChange();
    w.stencilFunction = static_cast<uint8_t>(function);
    w.stencilReference = reference;
    w.stencilMask = mask;
    w.stencilFail = static_cast<uint8_t>(fail);
    w.stencilDepthFail = static_cast<uint8_t>(depthFail);
    w.stencilPass = static_cast<uint8_t>(pass);
}

void SetColour(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    RAL_ShadowState& w = Layer().wanted;
    if (SameFloats(w.colour, c, 4)) return;
    BeforeChange();
    std::memcpy(w.colour, c, sizeof c);
}

// No flush is needed: the clear colour matters only inside Clear, which compares it with applied.
void SetClearColour(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    std::memcpy(Layer().wanted.clearColour, c, sizeof c);
}

void SetClearStencil(int32_t value) { Layer().wanted.clearStencil = value; }

void SetColourMask(uint8_t bits) {
    // Only the low four bits, one per channel, are kept.
    bits &= 0xF;
    if (Layer().wanted.colourMask == bits) return;
    BeforeChange();
    Layer().wanted.colourMask = bits;
}

void SetTexEnv(int mode) {
    if (mode < 0 || mode >= TexEnvCount) return;
    BeforeChange();
    RenderLayer& l = Layer();
    // Sent at once and recorded in both states, so ApplyShadowState finds no difference to send
    // later.
    l.wanted.texEnv = l.applied.texEnv = static_cast<uint8_t>(mode);
    l.backend->TexEnv(mode);
}

void SetFog(float start, float end, float density, const float* colour) {
    BeforeChange();
    RenderLayer& l = Layer();
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Without a colour, fog is black with zero alpha. As in SetTexEnv, both states are written and
    // the backend is called directly.
    if (!colour) colour = black;
    for (RAL_ShadowState* s : {&l.wanted, &l.applied}) {
        s->fogStart = start;
        s->fogEnd = end;
        s->fogDensity = density;
        std::memcpy(s->fogColour, colour, sizeof s->fogColour);
    }
    l.backend->Fog(start, end, density, colour);
}

void SetClientArray(int array, bool enabled, const void* pointer, int components, int type, int stride) {
    if (array < 0 || array >= ArrayCount || type < 0 || type >= ArrayTypeCount) return;
    RAL_ClientArray requested;
    requested.enabled = enabled;
    requested.pointer = pointer;
    requested.components = static_cast<uint8_t>(components);
    requested.type = static_cast<uint8_t>(type);
    requested.stride = stride;
    RAL_ClientArray& current = Layer().wanted.arrays[array];
    // Any change in the five fields, including a new pointer, flushes the batch before the array
    // is replaced.
    if (current.enabled == requested.enabled && current.pointer == requested.pointer &&
        current.components == requested.components && current.type == requested.type &&
        current.stride == requested.stride)
        return;
    BeforeChange();
    current = requested;
}

const RAL_ShadowState& WantedState() { return Layer().wanted; }
const RAL_ShadowState& AppliedState() { return Layer().applied; }

// ---- matrices ----

void SetMatrixMode(int mode) {
    // Invalid modes leave the current mode as it was.
    if (mode >= 0 && mode < MatrixModeCount) Layer().matrixMode = mode;
}

int CurrentMatrixMode() { return Layer().matrixMode; }

void LoadIdentity() {
    RenderLayer& l = Layer();
    // Already identity: nothing to flush or upload.
    if (!l.notIdentity[l.matrixMode]) return;
    BeforeChange();
    l.matrices[l.matrixMode] = Matrix4::Identity();
    l.notIdentity[l.matrixMode] = false;
    l.needsUpload[l.matrixMode] = true;
}

void LoadMatrix(const Matrix4& m) {
    BeforeChange();
    RenderLayer& l = Layer();
    l.matrices[l.matrixMode] = m;
    // The identity flag follows the matrix's contents, so loading an identity keeps the fast path.
    l.notIdentity[l.matrixMode] = !m.IsIdentity();
    l.needsUpload[l.matrixMode] = true;
}

void Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    MultiplyCurrent(Matrix4::Ortho(left, right, bottom, top, zNear, zFar));
}

void Translate(float x, float y) { MultiplyCurrent(Matrix4::Translation(x, y, 0.0f)); }
void Scale(float s) { MultiplyCurrent(Matrix4::Scaling(s, s, s)); }
void Scale(float sx, float sy) { MultiplyCurrent(Matrix4::Scaling(sx, sy, 1.0f)); }
void Rotate(float degrees, float x, float y, float z, bool normalise) {
    MultiplyCurrent(Matrix4::Rotation(degrees, x, y, z, normalise));
}

const Matrix4& CurrentMatrix(int mode) {
    // Invalid modes read the model-view matrix.
    if (mode < 0 || mode >= MatrixModeCount) mode = MatrixModelView;
    return Layer().matrices[mode];
}

void SetTextureScale(float sx, float sy, float sz) { SetTextureMatrix(Matrix4::Scaling(sx, sy, sz), false); }
void ResetTextureScale() { SetTextureMatrix(Matrix4::Identity(), true); }

// ---- drawing ----

uint32_t CountPrimitives(int primitive, uint32_t vertices) {
    switch (primitive) {
        case PrimTriangles: return vertices / 3;
        case PrimTriangleStrip: return vertices >= 2 ? vertices - 2 : 0;
        case PrimQuads: return vertices / 2;
        case PrimLines: return vertices / 2;
        default: return 0;
    }
}

namespace {

// Order matters: the pending batch draws first under the old state, then matrices and state are
// brought up to date for this draw.
void BeforeDraw(int primitive, uint32_t count) {
    BeforeChange();
    RenderLayer& l = Layer();
    UploadMatrices();
    ApplyShadowState(l.wanted, l.applied, *l.backend);
    ++l.stats.drawCalls;
    l.stats.vertices += count;
    l.stats.primitives += CountPrimitives(primitive, count);
}

}  // namespace

void DrawArrays(int primitive, int first, int count) {
    // Invalid arguments, and any call before Start, draw nothing and count nothing.
    if (primitive < 0 || primitive >= PrimitiveCount || first < 0 || count <= 0 || !Layer().started) return;
    BeforeDraw(primitive, static_cast<uint32_t>(count));
    Layer().backend->DrawArrays(primitive, first, count);
}

void DrawElements(int primitive, int count, const uint16_t* indices) {
    if (primitive < 0 || primitive >= PrimitiveCount || count <= 0 || !indices || !Layer().started) return;
    BeforeDraw(primitive, static_cast<uint32_t>(count));
    Layer().backend->DrawElements(primitive, count, indices);
}

const FrameStats& Stats() { return Layer().stats; }
const FrameStats& LastFrameStats() { return Layer().lastStats; }

// ---- batching ----

void SetBatch(RAL_Batch* batch) { Layer().batch = batch; }
RAL_Batch* CurrentBatch() { return Layer().batch; }

void FlushBatch() {
    RenderLayer& l = Layer();
    RAL_Batch* batch = l.batch;
    if (!batch) return;
    // The flush itself draws and sets state; it must not re-enter.
    l.batch = nullptr;
    batch->FlushBatch();
    // If the flush installed a new batch, that one is kept; otherwise the flushed batch stays
    // current.
    if (!l.batch) l.batch = batch;
}

void SetTextureRect(const TextureRect& rect) { Layer().textureRect = rect; }
const TextureRect& CurrentTextureRect() { return Layer().textureRect; }

}  // namespace RAL
}  // namespace Orvel
