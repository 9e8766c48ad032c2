#pragma once
// What the manager's last size change decided about the drawing area,
// published for the renderer and the layouts, and the engine-wide display
// aspect that the "stretch" option switches.
#include <cstdint>

namespace Orvel {

enum ScreenFormatIndex : int {
    Format4x3 = 0,
    Format3x4 = 1,
    Format3x2 = 2,
    Format2x3 = 3,
    Format16x9 = 4,
    Format9x16 = 5,
    Format16x10 = 6,
    Format10x16 = 7,
    FormatCount = 8,
};

// Width divided by height of each format, by index.
float ScreenFormatAspect(int format);

// The aspect the renderer keeps normally, and the value that fills the window.
constexpr float kDisplayAspectNormal = 4.0f / 3.0f;
constexpr float kDisplayAspectStretch = -1.0f;

struct DisplayMetrics {
    static DisplayMetrics& Instance();

    float scale = 1.0f;
    int width = 0;
    int height = 0;
    float virtualWidth = 0.0f;
    float virtualHeight = 0.0f;
    float ratio = 1.0f;  // (width / scale) : height
    int screenFormat = Format4x3;
    int sizeClass = 0;  // 0..3 by the larger side: <=480, <=800, <=1024, above
    int rotation = 0;   // "tate": 0 none, 1 and 2 the two rotated modes
    float displayAspect = kDisplayAspectNormal;
};

inline float DisplayAspect() { return DisplayMetrics::Instance().displayAspect; }
inline void SetDisplayAspect(float aspect) { DisplayMetrics::Instance().displayAspect = aspect; }

}  // namespace Orvel
