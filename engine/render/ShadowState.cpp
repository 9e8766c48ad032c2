/*
 * Brings GL in line with the wanted shadow copy by comparing it, group by group, with the applied
 * copy and sending only what differs through the backend. Afterwards the applied copy records what
 * was sent. ApplyWholeShadowState sends every field whatever applied holds and then copies wanted
 * into applied, so the incremental path can compare against it. Small helpers compare, send and
 * copy the grouped fields: colour, array layout, blend and stencil.
 */
#include "ShadowState.h"

#include <cstring>

namespace Orvel {

namespace {

// A bytewise comparison: +0 and -0 count as different, so the colour is sent again in that case.
bool SameColour(const float* a, const float* b) { return std::memcmp(a, b, 4 * sizeof(float)) == 0; }

bool SameArraySpec(const RAL_ClientArray& a, const RAL_ClientArray& b) {
    return a.pointer == b.pointer && a.components == b.components && a.type == b.type && a.stride == b.stride;
}

// The blend byte packs the source factor in the high nibble and the destination in the low one:
// MakeBlendMode(BlendSrcAlpha, BlendOneMinusSrcAlpha) is 0x02, which is sent as BlendFunc(0, 2).
void SendBlend(uint8_t mode, RAL_Backend& backend) { backend.BlendFunc(mode >> 4, mode & 0xF); }

void SendStencil(const RAL_ShadowState& s, RAL_Backend& backend) {
    backend.StencilFunc(s.stencilFunction, s.stencilReference, s.stencilMask);
    backend.StencilOp(s.stencilFail, s.stencilDepthFail, s.stencilPass);
}

bool StencilDiffers(const RAL_ShadowState& a, const RAL_ShadowState& b) {
    return a.stencilFunction != b.stencilFunction || a.stencilReference != b.stencilReference ||
           a.stencilMask != b.stencilMask || a.stencilFail != b.stencilFail ||
           a.stencilDepthFail != b.stencilDepthFail || a.stencilPass != b.stencilPass;
}

void CopyStencil(const RAL_ShadowState& from, RAL_ShadowState& to) {
    to.stencilFunction = from.stencilFunction;
    to.stencilReference = from.stencilReference;
    to.stencilMask = from.stencilMask;
    to.stencilFail = from.stencilFail;
    to.stencilDepthFail = from.stencilDepthFail;
    to.stencilPass = from.stencilPass;
}

}  // namespace

void ApplyShadowState(const RAL_ShadowState& wanted, RAL_ShadowState& applied, RAL_Backend& backend) {
    // A false colourKnown forces the send even when the values match, because GL's current colour
    // may differ from the recorded one.
    if (!applied.colourKnown || !SameColour(wanted.colour, applied.colour)) {
        backend.Colour(wanted.colour);
        std::memcpy(applied.colour, wanted.colour, sizeof applied.colour);
    }
    // Drawing with a colour array leaves GL's current colour undefined, so
    // the next plain colour must be sent again.
    applied.colourKnown = !wanted.arrays[ArrayColour].enabled;

    if (wanted.enableBits != applied.enableBits || wanted.colourMask != applied.colourMask) {
        if (wanted.colourMask != applied.colourMask) backend.ColourMask(wanted.colourMask);
        // One bit per capability or flag that differs: applied 0b101 and wanted 0b011 give 0b110,
        // so indices 1 and 2 are sent. Indices from CapCount upwards go to their own backend calls
        // instead of Capability.
        const uint32_t changed = wanted.enableBits ^ applied.enableBits;
        for (int i = 0; i < CapCount; ++i)
            if ((changed >> i) & 1u) backend.Capability(i, wanted.IsEnabled(i));
        if ((changed >> FlagSmoothShading) & 1u) backend.ShadeModel(wanted.IsEnabled(FlagSmoothShading));
        if ((changed >> FlagDepthWrites) & 1u) backend.DepthMask(wanted.IsEnabled(FlagDepthWrites));
        if ((changed >> FlagFrontFaceClockwise) & 1u) backend.FrontFace(wanted.IsEnabled(FlagFrontFaceClockwise));
        applied.enableBits = wanted.enableBits;
        applied.colourMask = wanted.colourMask;
    }

    // Applied keeps its old blend mode while blending is off, so the difference survives and is
    // sent on the first apply after CapBlend is switched on. The enable bits are sent above,
    // before this step. Depth and stencil below work the same way.
    if (wanted.blendMode != applied.blendMode && wanted.IsEnabled(CapBlend)) {
        SendBlend(wanted.blendMode, backend);
        applied.blendMode = wanted.blendMode;
    }
    if (wanted.depthFunction != applied.depthFunction && wanted.IsEnabled(CapDepthTest)) {
        backend.DepthFunc(wanted.depthFunction);
        applied.depthFunction = wanted.depthFunction;
    }
    if (StencilDiffers(wanted, applied) && wanted.IsEnabled(CapStencilTest)) {
        SendStencil(wanted, backend);
        CopyStencil(wanted, applied);
    }

    for (int i = 0; i < ArrayCount; ++i) {
        if (wanted.arrays[i].enabled != applied.arrays[i].enabled) {
            backend.ClientArrayEnable(i, wanted.arrays[i].enabled);
            applied.arrays[i].enabled = wanted.arrays[i].enabled;
        }
    }
    // SameArraySpec ignores the enabled flag, which the loop above has already brought in line, so
    // applied keeps that flag when it takes over the layout.
    for (int i = 0; i < ArrayCount; ++i) {
        if (!SameArraySpec(wanted.arrays[i], applied.arrays[i])) {
            backend.ClientArrayPointer(i, wanted.arrays[i]);
            const bool enabled = applied.arrays[i].enabled;
            applied.arrays[i] = wanted.arrays[i];
            applied.arrays[i].enabled = enabled;
        }
    }
}

// Sends every group, including texture environment, clear values and fog, which ApplyShadowState
// never sends.
void ApplyWholeShadowState(const RAL_ShadowState& wanted, RAL_ShadowState& applied, RAL_Backend& backend) {
    backend.Colour(wanted.colour);
    backend.ColourMask(wanted.colourMask);
    for (int i = 0; i < CapCount; ++i) backend.Capability(i, wanted.IsEnabled(i));
    backend.ShadeModel(wanted.IsEnabled(FlagSmoothShading));
    backend.DepthMask(wanted.IsEnabled(FlagDepthWrites));
    backend.FrontFace(wanted.IsEnabled(FlagFrontFaceClockwise));
    SendBlend(wanted.blendMode, backend);
    backend.DepthFunc(wanted.depthFunction);
    SendStencil(wanted, backend);
    for (int i = 0; i < ArrayCount; ++i) backend.ClientArrayEnable(i, wanted.arrays[i].enabled);
    // Arrays with a null pointer get no pointer call.
    for (int i = 0; i < ArrayCount; ++i)
        if (wanted.arrays[i].pointer) backend.ClientArrayPointer(i, wanted.arrays[i]);
    backend.TexEnv(wanted.texEnv);
    backend.ClearColour(wanted.clearColour);
    backend.ClearStencil(wanted.clearStencil);
    backend.Fog(wanted.fogStart, wanted.fogEnd, wanted.fogDensity, wanted.fogColour);
    applied = wanted;
    // The plain copy took colourKnown from wanted, so it is worked out again: with a colour array
    // enabled, the next plain colour must be sent.
    applied.colourKnown = !wanted.arrays[ArrayColour].enabled;
}

}  // namespace Orvel
