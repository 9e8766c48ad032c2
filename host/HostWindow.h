#pragma once
// The program's window: starts the game manager, runs one frame after another
// on this thread, turns window events into the manager's calls, switches
// between window and full screen, and shuts everything down in order.
#include <cstdint>

#include "engine/app/GameHost.h"
#include "engine/core/NavCode.h"
#include "engine/core/TString.h"
#include "platform/PlatformWindow.h"

namespace Orvel {
class GameManager;
}

struct HostOptions {
    bool allowSoftwareGl = false;
    // With a file: run `frames` frames, save the last one, quit.
    Orvel::StringDynA screenshotFile;
    long frames = 0;
};

class HostWindow : public platform::WindowEvents, public Orvel::GameHost {
public:
    static constexpr const char* kProductName = "Detonaut";
    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;

    explicit HostWindow(const HostOptions& options);
    ~HostWindow() override;

    // Start-up, frames until the manager stops or the window closes, shut-down.
    // Returns the process exit code.
    int Run();

    // platform::WindowEvents
    void OnCloseRequested() override { closeRequested = true; }
    void OnResized(int width, int height) override;
    void OnMoved() override;
    void OnKeyPressed(platform::Key key) override;
    void OnFullscreenRequest(bool fullscreen) override;
    void OnWheel(int delta) override;
    void OnCharacter(uint32_t character) override;
    void OnFocusChanged(bool active) override { this->active = active; }
    void OnInputActivity() override;

    // Orvel::GameHost
    void ClearFrame() override;
    void PresentFrame() override;
    void RequestFullscreen(bool fullscreen) override;
    bool IsFullscreen() const override { return fullscreen; }
    void SetCursorMode(Orvel::CursorMode mode) override;

private:
    bool StartUp();
    void FrameProcedure();
    void InputPump();
    // The frame's navigation code from the keyboard alone, until the input
    // devices and their bindings take over.
    Orvel::NavCode KeyboardNavigation() const;
    void SwitchFullscreen(bool on);
    void RestoreWindowPlacement();
    // Runs the resize handler with the present size.
    void ResizeNow();
    void RememberNormalPlacement();
    void Close();

    HostOptions options;
    Orvel::GameManager* manager = nullptr;
    platform::Window* window = nullptr;
    // The window's rectangle the last time it was neither maximised nor full screen.
    platform::WindowRect normalRect;
    bool haveNormalRect = false;
    int wheelDelta = 0;
    bool wheelPending = false;
    bool escapeWentDown = false;
    bool pauseWentDown = false;
    bool fullscreen = false;
    bool active = false;
    bool resizeAttached = false;
    bool closeRequested = false;
    bool closed = false;
    long framesRun = 0;
    bool screenshotTaken = false;
    int exitCode = 0;
    Orvel::StringDynA caption;
};
