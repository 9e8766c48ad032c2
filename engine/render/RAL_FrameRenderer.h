#pragma once
// The manager's frame through the render layer: clear, count, swap through
// the surface the layer was started with, and the viewport and projection
// for the display size the manager published.
#include "engine/app/FrameRenderer.h"

namespace Orvel {

class RAL_FrameRenderer : public FrameRenderer {
public:
    // The process-wide instance the host gives the manager.
    static RAL_FrameRenderer& Instance();

    void ClearFrame() override;
    void CountFrame() override;
    void PresentFrame() override;
    void ApplyDisplay(float displayAspect) override;
    void ApplyStateViewport(float displayAspect, bool screenFormatArea) override;
    void DrawNotice(const char* text) override;
};

}  // namespace Orvel
