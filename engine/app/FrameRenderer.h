#pragma once
// What the manager's frame asks of the renderer. The render layer sits above
// the application layer (it reads the display size published here), so the
// manager reaches it through this interface: the render layer implements it
// (Orvel::RAL_FrameRenderer) and the host hands it to the manager once the
// GL context exists. Without one (tests, tools, the headless simulation) the
// manager runs its state tree and simply draws nothing.
namespace Orvel {

class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    // Clears colour, depth and stencil of the whole surface.
    virtual void ClearFrame() = 0;
    // A state was drawn this frame.
    virtual void CountFrame() = 0;
    // Shows the frame just drawn (buffer swap).
    virtual void PresentFrame() = 0;
    // The display size changed (DisplayMetrics holds it): clear colour, the
    // viewport for the display aspect (letterbox, or the whole window for a
    // negative aspect) and the projection.
    virtual void ApplyDisplay(float displayAspect) = 0;
    // The viewport in a state's mode: the centred screen-format area when the
    // state asks for it, otherwise the one of the display aspect.
    virtual void ApplyStateViewport(float displayAspect, bool screenFormatArea) = 0;
    // Writes a plain notice over the frame without any font file (the
    // letters built into the program): for when no font can be read.
    virtual void DrawNotice(const char* /*text*/) {}
};

}  // namespace Orvel
