#pragma once
// What the frame loop knows about the drawing surface and the renderer, published
// for code that must not depend on the renderer (the XML condition tokens).
#include <cstdint>

namespace Orvel {

struct DisplayFacts {
    static DisplayFacts& Instance();

    // The eight aspect ratios the aspect classes name, landscape entries at even indices.
    static constexpr int kAspectCount = 8;

    enum Orientation : int {
        OrientationLandscape = 0,  // only the even (landscape) aspect entries compete
        OrientationPortrait = 1,   // only the odd (portrait) entries compete
    };

    // Renderer capability bit that the "gl_caps_1000" token tests.
    static constexpr uint32_t kRendererCapability1000 = 0x1000;

    int surfaceWidth = 0;  // drawing surface in pixels; 0 before it has a size
    int surfaceHeight = 0;
    int density = 240;  // fixed on desktops
    int orientationMode = OrientationLandscape;
    uint32_t rendererCaps = 0;
    // The resource registry's flag of its last key lookup.
    bool resourceRegistryFlag = false;

    int LongerSide() const { return surfaceWidth > surfaceHeight ? surfaceWidth : surfaceHeight; }
    // Index 0..7 of the closest aspect ratio among the entries the orientation
    // allows (first on a tie); the first allowed index before the surface has a size.
    int AspectClass() const;

    // Back to the values at program start (tests).
    void Reset() { *this = DisplayFacts(); }
};

}  // namespace Orvel
