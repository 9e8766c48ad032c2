#pragma once
// A hidden window with a GL 2.x compatibility context for the render tests
// (run under Xvfb with Mesa's software renderer), acting as the render
// layer's surface and recording what the layer asked of it.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/RAL.h"

namespace rendertest {

constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 256;

class GLTestContext : public Orvel::RAL_Surface {
public:
    // The process-wide context, made on first use; check Ok().
    static GLTestContext& Get();

    bool Ok() const { return ok; }
    const std::string& Error() const { return error; }
    bool Accelerated() const { return accelerated; }

    void SwapBuffers() override;
    bool SetSwapInterval(int interval) override;
    void SetCursorVisible(bool visible) override;
    void RequestFullscreen(bool fullscreen) override;

    // RGBA of the back buffer, rows bottom first (GL's order); x, y from the bottom left.
    std::vector<uint8_t> ReadPixels(int x, int y, int width, int height) const;
    // One pixel, y from the top of the window.
    uint32_t PixelAtTop(int x, int yFromTop) const;

    int swaps = 0;
    std::vector<int> swapIntervals;
    std::vector<bool> cursorVisibility;
    std::vector<bool> fullscreenRequests;

private:
    GLTestContext();
    bool ok = false;
    bool accelerated = false;
    std::string error;
    void* window = nullptr;
    void* context = nullptr;
};

// Packs a pixel as 0xRRGGBBAA for readable comparisons.
inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | a;
}

// Starts the render layer on the context and sets a pixel projection over
// the whole window; the surface's records are cleared.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GLTestContext* gl = nullptr;
};

// A picture of one colour.
std::vector<uint8_t> SolidPicture(uint32_t width, uint32_t height, uint32_t rgba);

}  // namespace rendertest
