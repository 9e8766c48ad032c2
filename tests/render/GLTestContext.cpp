/*
 * Provides the render tests with a hidden SDL window holding a GL 2.0 compatibility context,
 * shared by the whole process, which acts as the render layer's surface. Construction never
 * throws: any failing step stores a message in error and leaves ok false. RenderTest::SetUp
 * asserts Ok(), resets the recorded swaps, intervals, cursor and fullscreen requests, then starts
 * the render layer with a whole-window viewport and pixel projection. Pixel reads come from the
 * back buffer, so a test must read before it swaps.
 */
#include "GLTestContext.h"

#include <GL/glew.h>
#include <SDL.h>

#include "engine/render/DriverCheck.h"
#include "engine/render/TextureWrapper.h"

namespace rendertest {

GLTestContext& GLTestContext::Get() {
    // A function-local static, so it is built on the first call and reused by every later test; a
    // failed construction stays failed for all of them.
    static GLTestContext instance;
    return instance;
}

GLTestContext::GLTestContext() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL_Init: ") + SDL_GetError() + " (GL tests need a display, e.g. xvfb-run)";
        return;
    }
    // 8-bit alpha is requested so reads can see transparency, as when a frame clear is expected to
    // give Rgba(0, 0, 0, 0).
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* w = SDL_CreateWindow("render tests", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWindowWidth,
                                     kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return;
    }
    window = w;
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (!c || SDL_GL_MakeCurrent(w, c) != 0) {
        error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return;
    }
    context = c;
    // glewInit runs only after MakeCurrent, because it loads entry points for the current context.
    const bool loaderOk = glewInit() == GLEW_OK;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The tests run as the program does with --allow-software-gl.
    const Orvel::DriverVerdict verdict = Orvel::CheckDriver(true, loaderOk, renderer, true);
    // Refuse and Ask both leave the context unusable here, and so does a failed loader, whatever
    // the verdict.
    if (verdict == Orvel::DriverVerdict::Refuse || verdict == Orvel::DriverVerdict::Ask || !loaderOk) {
        error = "driver check refused the context";
        return;
    }
    accelerated = verdict == Orvel::DriverVerdict::Accelerated;
    ok = true;
}

void GLTestContext::SwapBuffers() {
    // The count rises before the swap, so tests can compare the number of frames with the number
    // of swaps.
    ++swaps;
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
}

bool GLTestContext::SetSwapInterval(int interval) {
    // Every requested interval is recorded, even one SDL rejects; the return value reports SDL's
    // result.
    swapIntervals.push_back(interval);
    return SDL_GL_SetSwapInterval(interval) == 0;
}

// Cursor and fullscreen requests are only recorded; the hidden window never changes.
void GLTestContext::SetCursorVisible(bool visible) { cursorVisibility.push_back(visible); }
void GLTestContext::RequestFullscreen(bool fullscreen) { fullscreenRequests.push_back(fullscreen); }

std::vector<uint8_t> GLTestContext::ReadPixels(int x, int y, int width, int height) const {
    // Four bytes per pixel; the size_t cast before multiplying keeps large sizes from overflowing
    // int.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    // Rows are packed with no padding, matching the width * height * 4 buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

uint32_t GLTestContext::PixelAtTop(int x, int yFromTop) const {
    // Flips to GL's bottom-up rows: with a height of 256, yFromTop 5 reads GL row 250.
    const std::vector<uint8_t> p = ReadPixels(x, kWindowHeight - 1 - yFromTop, 1, 1);
    return Rgba(p[0], p[1], p[2], p[3]);
}

void RenderTest::SetUp() {
    gl = &GLTestContext::Get();
    ASSERT_TRUE(gl->Ok()) << gl->Error();
    // The context is shared across tests, so its records are cleared here and each test sees only
    // its own calls.
    gl->swaps = 0;
    gl->swapIntervals.clear();
    gl->cursorVisibility.clear();
    gl->fullscreenRequests.clear();
    ASSERT_TRUE(Orvel::RAL::Start(gl, gl->Accelerated()));
    Orvel::ViewportInputs in;
    in.windowWidth = kWindowWidth;
    in.windowHeight = kWindowHeight;
    in.virtualWidth = kWindowWidth;
    in.virtualHeight = kWindowHeight;
    // The viewport covers the whole window, with a virtual size equal to the window size.
    Orvel::RAL::SetViewport(in, -1.0, false);
    Orvel::RAL::SetPixelProjection(kWindowWidth, kWindowHeight);
    // An opaque black clear gives every test a known starting framebuffer.
    Orvel::RAL::SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
}

void RenderTest::TearDown() {
    // Detaching the backend and batch means the next test's Start begins from none.
    Orvel::RAL::SetBackend(nullptr);
    Orvel::RAL::SetBatch(nullptr);
    Orvel::RAL::TextureWrapper::Unbind();
}

std::vector<uint8_t> SolidPicture(uint32_t width, uint32_t height, uint32_t rgba) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        // Unpacks 0xRRGGBBAA high byte first into R, G, B, A bytes, the inverse of Rgba.
        p[i] = static_cast<uint8_t>(rgba >> 24);
        p[i + 1] = static_cast<uint8_t>(rgba >> 16);
        p[i + 2] = static_cast<uint8_t>(rgba >> 8);
        p[i + 3] = static_cast<uint8_t>(rgba);
    }
    return p;
}

}  // namespace rendertest
