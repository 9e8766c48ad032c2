// The shadow state's diffing, without GL: which calls a backend receives for
// a wanted state against what it was last given.
#include <gtest/gtest.h>

#include "RecordingBackend.h"
#include "engine/render/ShadowState.h"

namespace {

using namespace Orvel;
using rendertest::RecordingBackend;

// Both copies in step, as after start-up.
struct Pair {
    // Dither is switched on before the whole-state apply, so both copies start with it on and a
    // test that turns it off has a difference to send. The recorder is a throwaway because the
    // start-up calls are not under test.
    Pair() {
        wanted.SetEnabled(CapDither, true);
        RecordingBackend ignore;
        ApplyWholeShadowState(wanted, applied, ignore);
    }
    RAL_ShadowState wanted, applied;
};

TEST(ShadowState, NothingChangedSendsNothing) {
    Pair p;
    RecordingBackend b;
    ApplyShadowState(p.wanted, p.applied, b);
    ApplyShadowState(p.wanted, p.applied, b);
    // The streamed front() runs only when the expectation fails, which means calls is non-empty,
    // so it names the first unexpected call.
    EXPECT_TRUE(b.calls.empty()) << b.calls.front();
}

TEST(ShadowState, OnlyTheDifferingCapabilitiesAreSwitched) {
    Pair p;
    p.wanted.SetEnabled(CapBlend, true);
    p.wanted.SetEnabled(CapTexture2D, true);
    p.wanted.SetEnabled(CapDither, false);
    RecordingBackend b;
    ApplyShadowState(p.wanted, p.applied, b);
    // Only the three changed capabilities appear; the last number on each line is the new on or
    // off state.
    const std::vector<std::string> expected = {"Capability 0 1", "Capability 2 1", "Capability 10 0"};
    EXPECT_EQ(b.calls, expected);
    // Applying also copies the new bits into applied, which is what keeps a second apply silent.
    EXPECT_EQ(p.applied.enableBits, p.wanted.enableBits);
}

TEST(ShadowState, CallsComeInTheFixedOrder) {
    Pair p;
    p.wanted.colour[0] = 0.5f;
    p.wanted.colourMask = 0x7;
    p.wanted.SetEnabled(CapBlend, true);
    p.wanted.SetEnabled(CapDepthTest, true);
    // Flipping whatever applied holds guarantees a difference whatever the start-up default, so
    // ShadeModel and DepthMask are each sent once.
    p.wanted.SetEnabled(FlagSmoothShading, !p.applied.IsEnabled(FlagSmoothShading));
    p.wanted.SetEnabled(FlagDepthWrites, !p.applied.IsEnabled(FlagDepthWrites));
    p.wanted.SetEnabled(FlagFrontFaceClockwise, true);
    p.wanted.blendMode = MakeBlendMode(BlendOne, BlendOneMinusSrcAlpha);
    p.wanted.depthFunction = 3;
    static const float vertices[8] = {};
    p.wanted.arrays[ArrayVertex].enabled = true;
    p.wanted.arrays[ArrayVertex].pointer = vertices;
    p.wanted.arrays[ArrayVertex].components = 2;
    p.wanted.arrays[ArrayVertex].stride = 8;
    RecordingBackend b;
    ApplyShadowState(p.wanted, p.applied, b);
    // The eleven calls are colour, colour mask, two capabilities (blend and depth test), shade
    // model, depth mask, front face, blend function, depth function, array enable and array
    // pointer.
    ASSERT_EQ(b.calls.size(), 11u);
    const char* order[] = {"Colour",    "ColourMask", "Capability", "Capability",  "ShadeModel",  "DepthMask",
                           "FrontFace", "BlendFunc",  "DepthFunc",  "ArrayEnable", "ArrayPointer"};
    // rfind(name, 0) == 0 holds only when the line begins with name.
    for (size_t i = 0; i < b.calls.size(); ++i) EXPECT_EQ(b.calls[i].rfind(order[i], 0), 0u) << b.calls[i];
    // The packed blend mode is split back into the two integers that BlendFunc receives.
    EXPECT_EQ(b.calls[7], "BlendFunc 1 2");
}

TEST(ShadowState, ColourIsResentAfterDrawingWithAColourArray) {
    Pair p;
    RecordingBackend b;
    p.wanted.colour[1] = 0.25f;
    ApplyShadowState(p.wanted, p.applied, b);
    ApplyShadowState(p.wanted, p.applied, b);
    // The second apply changed nothing, so it sent no colour.
    EXPECT_EQ(b.Count("Colour "), 1);
    // A colour array overwrites GL's current colour, so the plain colour
    // must go out again before the next draw that relies on it.
    p.wanted.arrays[ArrayColour].enabled = true;
    ApplyShadowState(p.wanted, p.applied, b);
    p.wanted.arrays[ArrayColour].enabled = false;
    ApplyShadowState(p.wanted, p.applied, b);
    // Switching the colour array on and off again brings exactly one resend, and the apply after
    // it adds none.
    EXPECT_EQ(b.Count("Colour "), 2);
    ApplyShadowState(p.wanted, p.applied, b);
    EXPECT_EQ(b.Count("Colour "), 2);
}

TEST(ShadowState, SettingsMadeWhileTheirTestIsOffReachGlWhenItIsSwitchedOn) {
    struct Case {
        const char* name;
        int capability;
        const char* call;
        void (*change)(RAL_ShadowState&);
    };
    // Each case pairs a test capability with a setting that only matters while that test is on,
    // and with the exact line expected once it is switched on.
    const Case cases[] = {
        {"blend", CapBlend, "BlendFunc 3 4",
         [](RAL_ShadowState& s) { s.blendMode = MakeBlendMode(BlendDstColour, BlendZero); }},
        {"depth", CapDepthTest, "DepthFunc 6", [](RAL_ShadowState& s) { s.depthFunction = 6; }},
        {"stencil", CapStencilTest, "StencilFunc 2 5 255",
         [](RAL_ShadowState& s) {
             s.stencilFunction = 2;
             s.stencilReference = 5;
             s.stencilMask = 255;
         }},
    };
    for (const Case& c : cases) {
        // A fresh pair and recorder for each case keep one case's state out of the next.
        Pair p;
        RecordingBackend b;
        c.change(p.wanted);
        ApplyShadowState(p.wanted, p.applied, b);  // test off: nothing to send yet
        EXPECT_EQ(b.Count(c.call), 0) << c.name;
        p.wanted.SetEnabled(c.capability, true);
        // Switching the test on sends the setting that was held back, exactly once; the following
        // apply repeats nothing.
        ApplyShadowState(p.wanted, p.applied, b);
        EXPECT_EQ(b.Count(c.call), 1) << c.name;
        ApplyShadowState(p.wanted, p.applied, b);
        EXPECT_EQ(b.Count(c.call), 1) << c.name;
    }
}

TEST(ShadowState, ArraysAreRespecifiedOnlyWhenTheirPointerOrLayoutChanges) {
    Pair p;
    static const float a[16] = {}, other[16] = {};
    RecordingBackend b;
    p.wanted.arrays[ArrayTexCoord] = {true, a, 2, TypeFloat, 32};
    ApplyShadowState(p.wanted, p.applied, b);
    ApplyShadowState(p.wanted, p.applied, b);
    // The second apply finds the array unchanged, so only one enable and one pointer line exist.
    EXPECT_EQ(b.Count("ArrayEnable 1 1"), 1);
    EXPECT_EQ(b.Count("ArrayPointer 1"), 1);
    p.wanted.arrays[ArrayTexCoord].pointer = other;
    ApplyShadowState(p.wanted, p.applied, b);
    // A new pointer with the same layout is enough to respecify the array.
    EXPECT_EQ(b.Count("ArrayPointer 1"), 2);
    p.wanted.arrays[ArrayTexCoord].stride = 16;
    ApplyShadowState(p.wanted, p.applied, b);
    // A stride change alone respecifies it too.
    EXPECT_EQ(b.Count("ArrayPointer 1"), 3);
    // Switching the array off and on again needs no new pointer.
    p.wanted.arrays[ArrayTexCoord].enabled = false;
    ApplyShadowState(p.wanted, p.applied, b);
    p.wanted.arrays[ArrayTexCoord].enabled = true;
    ApplyShadowState(p.wanted, p.applied, b);
    EXPECT_EQ(b.Count("ArrayPointer 1"), 3);
    // Three enable lines go out: on, off, then on again. The prefix "ArrayEnable 1" counts both on
    // and off lines.
    EXPECT_EQ(b.Count("ArrayEnable 1"), 3);
}

}  // namespace
