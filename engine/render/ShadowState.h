#pragma once
// The render layer's shadow of the GL state: what the code wants and what GL
// was last given. Setters change the wanted copy only; right before a draw
// call the differences are handed to a backend, which is GL itself or, in
// tests, anything that records the calls. No GL here.
#include <cstdint>

namespace Orvel {

// Capability indices of RAL::Enable / RAL::Disable, in the order of the enable bits.
enum RAL_Capability : int {
    CapBlend = 0,
    CapAlphaTest,
    CapTexture2D,
    CapCullFace,
    CapLighting,
    CapScissorTest,
    CapDepthTest,
    CapStencilTest,
    CapMultisample,
    CapNormalize,
    CapDither,
    CapColorMaterial,
    CapColorLogicOp,
    CapLight0,
    CapFog,
    CapCount,
    // Flags kept beside the capabilities and switched the same way.
    FlagSmoothShading = CapCount,
    FlagDepthWrites,
    FlagFrontFaceClockwise,
    FlagCount,
};

// Blend factor indices (SetBlend): the table the blend mode byte indexes.
enum RAL_BlendFactor : int {
    BlendSrcAlpha = 0,
    BlendOne = 1,
    BlendOneMinusSrcAlpha = 2,
    BlendDstColour = 3,
    BlendZero = 4,
    BlendFactorCount = 5,
};

// Comparison function indices: never, less, equal, less-or-equal, greater,
// not-equal, greater-or-equal, always.
constexpr int kCompareFunctionCount = 8;
// Stencil operation indices: keep, zero, replace, incr, incr-wrap, decr, decr-wrap, invert.
constexpr int kStencilOpCount = 8;

// Client arrays, in order.
enum RAL_ClientArrayIndex : int {
    ArrayVertex = 0,
    ArrayTexCoord,
    ArrayColour,
    ArrayNormal,
    ArrayCount,
};

// Component types of client arrays.
enum RAL_ArrayType : int {
    TypeFloat = 0,
    TypeUnsignedByte,
    TypeShort,
    TypeByte,
    TypeUnsignedShort,
    ArrayTypeCount,
};

// Primitive indices of draw calls.
enum RAL_Primitive : int {
    PrimTriangles = 0,
    PrimTriangleStrip = 1,
    PrimQuads = 2,
    PrimLines = 3,
    PrimitiveCount = 4,
};

// Texture environment modes (SetTexEnv).
enum RAL_TexEnv : int {
    TexEnvModulate = 0,
    TexEnvDecal,
    TexEnvBlend,
    TexEnvReplace,
    TexEnvAdd,
    TexEnvCombine,
    TexEnvCount,
};

struct RAL_ClientArray {
    bool enabled = false;
    const void* pointer = nullptr;
    uint8_t components = 0;
    uint8_t type = TypeFloat;
    int32_t stride = 0;
};

struct RAL_ShadowState {
    // Bit i = capability or flag i (RAL_Capability).
    uint32_t enableBits = 0;
    uint8_t colourMask = 0xF;  // bits R, G, B, A
    uint8_t blendMode = 0;     // high nibble source factor, low nibble destination factor
    uint8_t depthFunction = 1;
    uint8_t stencilFunction = 7;
    int32_t stencilReference = 0;
    uint32_t stencilMask = 0xFFFFFFFFu;
    uint8_t stencilFail = 0, stencilDepthFail = 0, stencilPass = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // False when GL's current colour is unknown (drawing with a colour array changes it).
    bool colourKnown = false;
    float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t clearStencil = 0;
    RAL_ClientArray arrays[ArrayCount];
    uint8_t texEnv = TexEnvModulate;
    float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 1.0f;
    float fogColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    bool IsEnabled(int index) const { return (enableBits >> index) & 1u; }
    void SetEnabled(int index, bool on) {
        if (on)
            enableBits |= 1u << index;
        else
            enableBits &= ~(1u << index);
    }
};

inline uint8_t MakeBlendMode(int source, int destination) {
    return static_cast<uint8_t>(((source & 0xF) << 4) | (destination & 0xF));
}

// Every GL call the render layer makes goes through one backend. The default
// one calls GL; a test may put a recording or counting one in front of it.
class RAL_Backend {
public:
    virtual ~RAL_Backend() = default;
    virtual void Colour(const float* rgba) = 0;
    virtual void ColourMask(uint8_t bits) = 0;
    virtual void Capability(int index, bool on) = 0;
    virtual void ShadeModel(bool smooth) = 0;
    virtual void DepthMask(bool on) = 0;
    virtual void FrontFace(bool clockwise) = 0;
    virtual void BlendFunc(int source, int destination) = 0;
    virtual void DepthFunc(int function) = 0;
    virtual void StencilFunc(int function, int32_t reference, uint32_t mask) = 0;
    virtual void StencilOp(int fail, int depthFail, int pass) = 0;
    virtual void ClientArrayEnable(int array, bool on) = 0;
    virtual void ClientArrayPointer(int array, const RAL_ClientArray& layout) = 0;
    // mode 0 model-view, 1 projection, 2 texture; m is column-major.
    virtual void LoadMatrix(int mode, const float* m, bool identity) = 0;
    virtual void DrawArrays(int primitive, int first, int count) = 0;
    virtual void DrawElements(int primitive, int count, const uint16_t* indices) = 0;
    virtual void TexEnv(int mode) = 0;
    virtual void Fog(float start, float end, float density, const float* colour) = 0;
    virtual void ClearColour(const float* rgba) = 0;
    virtual void ClearStencil(int32_t value) = 0;
    // bit 1 colour, 2 depth, 4 stencil
    virtual void Clear(uint32_t mask) = 0;
    virtual void Viewport(int x, int y, int width, int height) = 0;
    virtual void Scissor(int x, int y, int width, int height) = 0;
};

// Hands the differences between wanted and applied to the backend, in the
// render layer's fixed order, and makes applied equal to what GL now has.
// A blend, depth or stencil setting made while its test is off stays pending
// until the test is switched on, so it is never lost.
void ApplyShadowState(const RAL_ShadowState& wanted, RAL_ShadowState& applied, RAL_Backend& backend);

// Sends the whole wanted state, whatever applied holds (start-up).
void ApplyWholeShadowState(const RAL_ShadowState& wanted, RAL_ShadowState& applied, RAL_Backend& backend);

}  // namespace Orvel
