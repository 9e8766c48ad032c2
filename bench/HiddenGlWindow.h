#pragma once
// A small window with a GL context (Mesa's software renderer under Xvfb is
// accepted), for the benchmarks that make textures; draw calls then go to
// the counting backend.
#include <memory>

#include "engine/core/TString.h"
#include "platform/PlatformWindow.h"

namespace bench {

// Null with the reason in `error` when there is no display or no context.
inline std::unique_ptr<platform::Window> OpenHiddenGlWindow(const char* title, Orvel::StringDynA& error) {
    std::unique_ptr<platform::Window> window = platform::Window::Create(title, 64, 64, error);
    if (!window) return nullptr;
    if (window->CreateGlContext(true, error) != platform::GlResult::Ok) return nullptr;
    return window;
}

}  // namespace bench
