#pragma once
// The program's window: starts the game manager, runs one frame after another
// on this thread, turns window events into the manager's calls, switches
// between window and full screen, and shuts everything down in order.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "FrameStats.h"
#include "engine/app/GameHost.h"
#include "engine/core/NavCode.h"
#include "engine/core/TString.h"
#include "platform/PlatformWindow.h"

namespace Orvel {
class DirectInput;
class GameManager;
class GameState;
class InputPump;
class Updater;
}  // namespace Orvel
namespace platform {
class SdlInputDevices;
}

struct HostOptions {
    bool allowSoftwareGl = false;
    // With a file: run `frames` frames, save the last one, quit.
    Orvel::StringDynA screenshotFile;
    long frames = 0;
    // With a file: one line per frame with the navigation code, each profile's input and
    // the guided binding's state.
    Orvel::StringDynA inputLogFile;
    // 0 or more: once the first frame has loaded the bindings, the guided
    // binding asks for this profile's keys (as the controls screen does).
    long bindControls = -1;
    // --no-sound: no audio device is opened.
    bool noSound = false;
};

class HostWindow;

// Drives the program from outside its input devices (the gallery): called
// after every update, before the frame is drawn.
class HostFrameHook {
public:
    virtual ~HostFrameHook() = default;
    virtual void AfterUpdate(HostWindow& host, long frame) = 0;
};

class HostWindow : public platform::WindowEvents, public platform::SwapListener, public Orvel::GameHost {
public:
    static constexpr const char* kProductName = "Detonaut";
    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;

    explicit HostWindow(const HostOptions& options);
    ~HostWindow() override;

    // Makes the game manager of a windowed run on its frame clock: the real
    // one, or a faster one when the environment asks for it (see
    // HostWindow.cpp). Called before anything asks for the manager (a state's
    // constructor does); a manager made before is replaced.
    static Orvel::GameManager* CreateManager();

    // Start-up, frames until the manager stops or the window closes, shut-down.
    // Returns the process exit code.
    int Run();

    void SetFrameHook(HostFrameHook* h) { hook = h; }
    // Saves the next frame drawn as a PNG; false when the last one could not be written.
    void RequestScreenshot(const char* path) { pendingScreenshot.Set(path); }
    // The game's own time so far: the shown screen's steps (a frame longer
    // than a screen takes counts nothing there).
    double GameSeconds() const { return gameSeconds; }
    bool ScreenshotPending() const { return !pendingScreenshot.IsEmpty(); }
    // Ends the run after this frame with the given exit code.
    void Stop(int code) {
        exitCode = code;
        closeRequested = true;
    }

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

    // platform::SwapListener: the frame to save is still in the back buffer.
    void BeforeSwap() override;

    // Orvel::GameHost
    void RequestFullscreen(bool fullscreen) override;
    bool IsFullscreen() const override { return fullscreen; }
    void SetCursorMode(Orvel::CursorMode mode) override;
    bool OpenUrl(const char* url) override;
    bool AskYesNo(const char* title, const char* text) override;
    void ShowStartProblem(const char* why) override;

private:
    bool StartUp();
    void FrameProcedure();
    // Whether this frame is drawn (see HostWindow.cpp).
    bool DrawDue();
    void InputPump();
    void WriteInputLog();
    void WriteShownNames(Orvel::GameState* shown);
    void StartGuidedBinding();
    void SwitchFullscreen(bool on);
    // The stored placement; without one (or a damaged one) the default window
    // when orDefault is set, otherwise the window stays as it is.
    void RestoreWindowPlacement(bool orDefault);
    // Runs the resize handler with the present size.
    void ResizeNow();
    void RememberNormalPlacement();
    bool SaveBackBuffer(const char* path);
    void Close();

    HostOptions options;
    Orvel::GameManager* manager = nullptr;
    // The update check the manager runs in its first frame.
    std::unique_ptr<Orvel::Updater> updater;
    std::unique_ptr<platform::Window> window;
    // The window's rectangle the last time it was neither maximised nor full screen.
    platform::WindowRect normalRect;
    bool haveNormalRect = false;
    int wheelDelta = 0;
    bool wheelPending = false;
    // The keyboard, mouse and controllers, bound once the window is shown.
    std::unique_ptr<platform::SdlInputDevices> inputDevices;
    std::unique_ptr<Orvel::DirectInput> devices;
    std::unique_ptr<Orvel::InputPump> pump;
    FILE* inputLog = nullptr;
    bool fullscreen = false;
    bool active = false;
    bool resizeAttached = false;
    bool closeRequested = false;
    bool closed = false;
    long framesRun = 0;
    // The game's own time: the steps its screens were given so far.
    double gameSeconds = 0.0;
    bool screenshotTaken = false;
    FrameStats frameStats = FrameStats::FromEnvironment();
    HostFrameHook* hook = nullptr;
    const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    // When the last frame was drawn, by the wall clock (none yet: the epoch).
    std::chrono::steady_clock::time_point lastDrawn;
    Orvel::StringDynA pendingScreenshot;
    int exitCode = 0;
    Orvel::StringDynA caption;
    // Set when the game cannot start: the title says why from then on.
    Orvel::StringDynA problemCaption;
};
