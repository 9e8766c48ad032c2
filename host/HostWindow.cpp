#include "HostWindow.h"

#include <cstdio>
#include <vector>

#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/core/DisplayFacts.h"
#include "engine/core/Settings.h"
#include "platform/PngWriter.h"

namespace {

// A stored placement outside these limits is damage, not a window anyone had.
constexpr int kMinPlacementSize = 64;
constexpr int kMaxPlacementSize = 16384;
constexpr int kMaxPlacementCoordinate = 65536;

bool PlausiblePlacement(int left, int top, int right, int bottom) {
    const long w = static_cast<long>(right) - left;
    const long h = static_cast<long>(bottom) - top;
    auto inRange = [](int v) { return v > -kMaxPlacementCoordinate && v < kMaxPlacementCoordinate; };
    return inRange(left) && inRange(top) && inRange(right) && inRange(bottom) && w >= kMinPlacementSize &&
           h >= kMinPlacementSize && w <= kMaxPlacementSize && h <= kMaxPlacementSize;
}

}  // namespace

HostWindow::HostWindow(const HostOptions& o) : options(o) {}

HostWindow::~HostWindow() {
    Close();
    delete window;
}

int HostWindow::Run() {
    if (!StartUp()) {
        Close();
        return exitCode;
    }
    while (!closeRequested) {
        window->PollEvents(*this);
        if (closeRequested) break;
        FrameProcedure();
        if (screenshotTaken) break;
        if (!manager->IsRunning()) break;
    }
    if (!options.screenshotFile.IsEmpty() && !screenshotTaken) {
        // The run ended before the frame that was to be saved.
        std::fprintf(stderr, "Detonaut: stopped after %ld of %ld frames; no screenshot written\n", framesRun,
                     options.frames);
        exitCode = 1;
    }
    Close();
    return exitCode;
}

bool HostWindow::StartUp() {
    manager = Orvel::GameManager::Instance();
    Orvel::StringDynA error;
    window = platform::Window::Create(kProductName, kDefaultWidth, kDefaultHeight, error);
    if (!window) {
        std::fprintf(stderr, "Detonaut: %s\n", error.CStr());
        exitCode = 1;
        return false;
    }
    manager->SetHost(this);
    // Read by the layout preprocessor's screen conditions.
    Orvel::DisplayFacts::Instance().density = 240;
    // The game's states are registered here once the screens exist.
    Orvel::Settings::Instance().Load();
    resizeAttached = true;
    ResizeNow();
    window->Show();

    const platform::GlResult gl = window->CreateGlContext(options.allowSoftwareGl, error);
    if (gl != platform::GlResult::Ok) {
        std::fprintf(stderr, "Detonaut: %s%s\n", error.CStr(), window->GlInfo().CStr());
        exitCode = 1;
        return false;
    }
    RememberNormalPlacement();
    RestoreWindowPlacement();
    ResizeNow();
    active = window->HasFocus();
    platform::LowerProcessPriority();
    return true;
}

void HostWindow::FrameProcedure() {
    ++framesRun;
    if (active) InputPump();
    escapeWentDown = pauseWentDown = false;
    if (window->AnyInputHeld()) manager->SetInputActivity();
    manager->Update();
    manager->Draw();
}

void HostWindow::InputPump() {
    Orvel::NavCode code = Orvel::NavCode::None;
    if (wheelPending) {
        code = wheelDelta >= 1 ? Orvel::NavCode::Up : Orvel::NavCode::Down;
        wheelPending = false;
        wheelDelta = 0;
    }
    const Orvel::NavCode keys = KeyboardNavigation();
    if (keys != Orvel::NavCode::None) code = keys;
    manager->Navigate(code);
}

Orvel::NavCode HostWindow::KeyboardNavigation() const {
    if (escapeWentDown) return Orvel::NavCode::Back;
    if (pauseWentDown) return Orvel::NavCode::Pause;
    if (window->IsKeyHeld(platform::Key::Up)) return Orvel::NavCode::Up;
    if (window->IsKeyHeld(platform::Key::Down)) return Orvel::NavCode::Down;
    if (window->IsKeyHeld(platform::Key::Left)) return Orvel::NavCode::Left;
    if (window->IsKeyHeld(platform::Key::Right)) return Orvel::NavCode::Right;
    if (window->IsKeyHeld(platform::Key::Return)) return Orvel::NavCode::Confirm;
    return Orvel::NavCode::None;
}

void HostWindow::OnResized(int width, int height) {
    if (!resizeAttached) return;
    caption.Format("%s (%d x %d)", kProductName, width, height);
    window->SetCaption(caption.CStr());
    manager->SetDisplaySize(width, height, Orvel::DisplayAspect(), 1.0f, 1.0f);
    RememberNormalPlacement();
}

void HostWindow::OnMoved() { RememberNormalPlacement(); }

void HostWindow::ResizeNow() {
    int w = 0, h = 0;
    window->DrawableSize(w, h);
    OnResized(w, h);
}

void HostWindow::RememberNormalPlacement() {
    if (!window || fullscreen || window->IsMaximized()) return;
    normalRect = window->OuterRect();
    haveNormalRect = true;
}

void HostWindow::OnKeyPressed(platform::Key key) {
    switch (key) {
        case platform::Key::F11:
            Orvel::Settings::Instance().SetBool("fullscreen", !fullscreen);
            break;
        case platform::Key::Escape:
            escapeWentDown = true;
            break;
        case platform::Key::Pause:
            pauseWentDown = true;
            break;
        default:
            break;
    }
}

void HostWindow::OnWheel(int delta) {
    wheelDelta = delta;
    wheelPending = true;
}

void HostWindow::OnCharacter(uint32_t character) {
    if (active) manager->SetTypedCharacter(character);
}

void HostWindow::OnInputActivity() { manager->SetInputActivity(); }

void HostWindow::OnFullscreenRequest(bool on) {
    if (on == fullscreen) return;
    SwitchFullscreen(on);
}

void HostWindow::SwitchFullscreen(bool on) {
    resizeAttached = false;
    if (on) {
        // The placement to come back to is the normal window's, even when it
        // was maximised.
        RememberNormalPlacement();
        const bool wasMaximized = window->IsMaximized();
        if (haveNormalRect)
            manager->StoreWindowPlacement(normalRect.left, normalRect.top, normalRect.right, normalRect.bottom,
                                          wasMaximized);
        fullscreen = true;
        window->SetFullscreen(true);
    } else {
        fullscreen = false;
        window->SetFullscreen(false);
        RestoreWindowPlacement();
    }
    resizeAttached = true;
    ResizeNow();
    manager->FullscreenChanged(on);
}

void HostWindow::RestoreWindowPlacement() {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool maximized = false;
    platform::WindowRect r;
    if (manager->LoadWindowPlacement(left, top, right, bottom, maximized) &&
        PlausiblePlacement(left, top, right, bottom)) {
        r.left = left;
        r.top = top;
        r.right = right;
        r.bottom = bottom;
    } else {
        const platform::WindowRect monitor = window->MonitorRect();
        r.left = monitor.left;
        r.top = monitor.top;
        r.right = monitor.left + kDefaultWidth;
        r.bottom = monitor.top + kDefaultHeight;
        maximized = false;
    }
    window->Restore();
    window->SetOuterRect(r);
    normalRect = r;
    haveNormalRect = true;
    if (maximized) window->Maximize();
}

void HostWindow::RequestFullscreen(bool on) {
    if (window) window->PostFullscreenRequest(on);
}

void HostWindow::SetCursorMode(Orvel::CursorMode mode) {
    if (window) window->SetCursorMode(static_cast<int>(mode));
}

void HostWindow::ClearFrame() { window->ClearBuffers(); }

void HostWindow::PresentFrame() {
    if (!options.screenshotFile.IsEmpty() && framesRun == options.frames && !screenshotTaken) {
        screenshotTaken = true;
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        if (!window->ReadBackBuffer(pixels, w, h) ||
            !platform::WritePngFromBottomUpRgba(options.screenshotFile.CStr(), w, h, pixels.data())) {
            std::fprintf(stderr, "Detonaut: cannot write the screenshot '%s'\n", options.screenshotFile.CStr());
            exitCode = 1;
        }
    }
    window->SwapBuffers();
}

void HostWindow::Close() {
    if (closed) return;
    closed = true;
    if (!manager) return;
    if (window) {
        // Closing in full screen keeps the window placement stored before it.
        if (!fullscreen) {
            RememberNormalPlacement();
            if (haveNormalRect)
                manager->StoreWindowPlacement(normalRect.left, normalRect.top, normalRect.right, normalRect.bottom,
                                              window->IsMaximized());
            // The manager saved before this placement was known.
            if (!manager->IsRunning()) Orvel::Settings::Instance().Save();
        }
        manager->SaveAndQuit(false);
        window->DestroyGlContext();
        window->SetCursorMode(0);
    }
    manager->SetHost(nullptr);
}
