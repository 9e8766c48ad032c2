#pragma once
// The one desktop window with its OpenGL context, behind an interface that
// names no SDL type, so the host's logic stays free of the window toolkit.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/TString.h"
#include "engine/render/RAL.h"

namespace platform {

enum class Key {
    Other,
    Escape,
    Pause,
    Return,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    F11,
};

// A window's outer rectangle in screen pixels (borders included).
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// What the event pump reports; the host implements it.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void OnCloseRequested() = 0;
    // New size of the drawing surface in pixels.
    virtual void OnResized(int width, int height) = 0;
    virtual void OnMoved() = 0;
    // A key went down (auto-repeat is not reported).
    virtual void OnKeyPressed(Key key) = 0;
    // The request posted with PostFullscreenRequest.
    virtual void OnFullscreenRequest(bool fullscreen) = 0;
    // Positive: turned away from the user.
    virtual void OnWheel(int delta) = 0;
    // The first character of typed text (a Unicode code point).
    virtual void OnCharacter(uint32_t character) = 0;
    virtual void OnFocusChanged(bool active) = 0;
    // Any key, button or pointer event.
    virtual void OnInputActivity() = 0;
};

// Told right before each buffer swap, while the back buffer still holds the
// frame (screenshots read it then).
class SwapListener {
public:
    virtual ~SwapListener() = default;
    virtual void BeforeSwap() = 0;
};

enum class GlResult {
    Ok,
    Failed,    // no context could be made
    Declined,  // only a software renderer, and the user chose not to run on it
};

// The window is also the render layer's surface: the layer swaps, sets the
// swap interval, shows the cursor and asks for full screen through it.
class Window : public Orvel::RAL_Surface {
public:
    // Opens the window hidden. Null with a reason when there is no display or
    // the window cannot be made.
    static std::unique_ptr<Window> Create(const char* caption, int width, int height, Orvel::StringDynA& error);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void Show();
    void SetCaption(const char* caption);
    // Creates the OpenGL context and the extension entry points, checks the
    // driver and starts the render layer on this window. A software renderer
    // is accepted when allowSoftware is set, else the user is asked.
    GlResult CreateGlContext(bool allowSoftware, Orvel::StringDynA& error);
    // Stops the render layer and deletes the context.
    void DestroyGlContext();
    const Orvel::StringDynA& GlInfo() const { return glInfo; }
    // The driver check passed (every capability counts as present); false on
    // a software renderer the user agreed to run on.
    bool Accelerated() const { return accelerated; }

    void PollEvents(WindowEvents& events);
    // Posts a full-screen request that the next PollEvents delivers.
    bool PostFullscreenRequest(bool fullscreen);

    void DrawableSize(int& width, int& height) const;
    WindowRect OuterRect() const;
    void SetOuterRect(const WindowRect& rect);
    bool IsMaximized() const;
    void Maximize();
    void Restore();
    void SetFullscreen(bool fullscreen);
    // The monitor the window is on (the first one when that is unknown).
    WindowRect MonitorRect() const;
    bool HasFocus() const;

    bool IsKeyHeld(Key key) const;
    // A key or pointer button is down right now.
    bool AnyInputHeld() const;
    // 0 shown, 1 hidden, 2 hidden and captured (relative motion).
    void SetCursorMode(int mode);
    // A modal question over the window with No (Return, Escape) and Yes; true for Yes.
    bool AskYesNo(const char* title, const char* text, bool warning);

    void SetSwapListener(SwapListener* listener) { swapListener = listener; }

    // Orvel::RAL_Surface
    void SwapBuffers() override;
    bool SetSwapInterval(int interval) override;
    void SetCursorVisible(bool visible) override { SetCursorMode(visible ? 0 : 1); }
    void RequestFullscreen(bool fullscreen) override { PostFullscreenRequest(fullscreen); }

    // Reads the back buffer as RGBA rows, bottom row first.
    bool ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height);

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
    Orvel::StringDynA glInfo;
    bool accelerated = false;
    SwapListener* swapListener = nullptr;
};

// Runs the busy frame loop at a lower scheduling priority, so it yields to
// other programs.
void LowerProcessPriority();

}  // namespace platform
