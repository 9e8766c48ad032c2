/*
 * Runs the game's single SDL window. Create starts SDL's video and event parts and opens the
 * window hidden. CreateGlContext then makes the OpenGL context, checks the driver and starts the
 * render layer. The destructor undoes both in reverse before SDL_Quit. Each frame the host calls
 * PollEvents, which turns SDL events into WindowEvents calls, and SwapBuffers, which lets the swap
 * listener read the finished frame first. Geometry, full screen, cursor and keyboard queries are
 * thin wrappers over SDL calls on the one SDL_Window kept in Impl.
 */
#include "PlatformWindow.h"

#include <GL/glew.h>
#include <SDL.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "engine/core/Utf8.h"
#include "engine/render/DriverCheck.h"

namespace platform {

namespace {

// Screenshots larger than this many pixels are refused (a 16k x 4k surface).
constexpr int64_t kMaxReadPixels = int64_t(16384) * 4096;

// Only the keys IsKeyHeld can ask about have a scancode; Backspace and Other give
// SDL_SCANCODE_UNKNOWN, which IsKeyHeld reports as not held.
SDL_Scancode ScancodeOf(Key key) {
    switch (key) {
        case Key::Escape: return SDL_SCANCODE_ESCAPE;
        case Key::Pause: return SDL_SCANCODE_PAUSE;
        case Key::Return: return SDL_SCANCODE_RETURN;
        case Key::Up: return SDL_SCANCODE_UP;
        case Key::Down: return SDL_SCANCODE_DOWN;
        case Key::Left: return SDL_SCANCODE_LEFT;
        case Key::Right: return SDL_SCANCODE_RIGHT;
        case Key::F11: return SDL_SCANCODE_F11;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

// Works on layout-dependent key codes, unlike ScancodeOf; the keypad's Enter counts as Return, and
// every unlisted key becomes Key::Other.
Key KeyOf(SDL_Keycode code) {
    switch (code) {
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_PAUSE: return Key::Pause;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_F11: return Key::F11;
        default: return Key::Other;
    }
}

// The first code point of a UTF-8 text; 0 when it is malformed.
uint32_t FirstCodePoint(const char* s) {
    // A text event may carry several characters at once; only the first reaches OnCharacter.
    uint32_t code = 0;
    return Orvel::Utf8Decode(s, std::strlen(s), code) ? code : 0;
}

// Called in Create and again in CreateGlContext after SDL_GL_ResetAttributes, which would
// otherwise drop these sizes for the last-resort context.
void SetPixelFormatAttributes() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // Everything is drawn in painter's order: no depth or stencil buffer to
    // clear each frame (a software renderer also fills faster without one).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

// fullscreenEvent holds the user-event type from SDL_RegisterEvents; (Uint32)-1 is SDL's answer
// when no type is left, and PostFullscreenRequest then refuses.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Uint32 fullscreenEvent = static_cast<Uint32>(-1);
};

// Each failure after SDL_Init calls SDL_Quit itself, since no Window exists yet whose destructor
// would.
std::unique_ptr<Window> Window::Create(const char* caption, int width, int height, Orvel::StringDynA& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error.Format("no display to open a window on (%s)", SDL_GetError());
        return nullptr;
    }
    // Without any display SDL falls back to drivers that show nothing; a
    // window nobody can see is only wanted when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    // Example: with SDL_VIDEODRIVER=dummy the dummy driver is accepted, but when SDL fell back to
    // dummy on its own Create fails. The match is a case-insensitive substring, so a list that
    // names the driver among others also counts.
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!SDL_strcasecmp(driver, "offscreen") || !SDL_strcasecmp(driver, "dummy")) &&
        !(wanted && SDL_strcasestr(wanted, driver))) {
        error.Set("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY names a usable display)");
        SDL_Quit();
        return nullptr;
    }
    // Returns every GL attribute to SDL's defaults so only the ones set below apply to this
    // window.
    SDL_GL_ResetAttributes();
    SetPixelFormatAttributes();
    // The default window sits at the first monitor's top-left corner, where
    // the host would put it when no placement is stored.
    SDL_Rect bounds;
    // If the first display's bounds cannot be read the window opens at 0,0.
    if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 0, 0};
    SDL_Window* w = SDL_CreateWindow(caption, bounds.x, bounds.y, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!w) {
        error.Format("cannot create the window (%s)", SDL_GetError());
        SDL_Quit();
        return nullptr;
    }
    // The constructor is private to Create, so make_unique cannot reach it.
    std::unique_ptr<Window> result(new Window);
    result->impl = std::make_unique<Impl>();
    result->impl->window = w;
    result->impl->fullscreenEvent = SDL_RegisterEvents(1);
    // Nobody is at the keyboard during a match, yet the screen must stay on.
    SDL_DisableScreenSaver();
    return result;
}

// The context and render layer go while the window still exists, and SDL_Quit comes last because
// the SDL_Init in Create belongs to this object.
Window::~Window() {
    DestroyGlContext();
    if (impl->window) SDL_DestroyWindow(impl->window);
    impl.reset();
    SDL_Quit();
}

void Window::Show() { SDL_ShowWindow(impl->window); }

void Window::SetCaption(const char* caption) { SDL_SetWindowTitle(impl->window, caption); }

GlResult Window::CreateGlContext(bool allowSoftware, Orvel::StringDynA& error) {
    struct Version {
        int major, minor;
    };
    // A 2.x compatibility context; any context when the driver has no such version.
    const Version tries[] = {{2, 2}, {2, 0}};
    // The first version that yields a context wins; its attributes stay set.
    for (const Version& v : tries) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v.minor);
        impl->context = SDL_GL_CreateContext(impl->window);
        if (impl->context) break;
    }
    // Neither version worked: attributes go back to defaults, so no profile or version is asked
    // for, with the pixel format restored for one last attempt.
    if (!impl->context) {
        SDL_GL_ResetAttributes();
        SetPixelFormatAttributes();
        impl->context = SDL_GL_CreateContext(impl->window);
    }
    // A context that exists but cannot be made current counts as no context for the driver check.
    const bool contextMade = impl->context && SDL_GL_MakeCurrent(impl->window, impl->context) == 0;
    const char* renderer = nullptr;
    bool loaderOk = false;
    // glInfo is rebuilt on each call and stays empty when no context was made; the dialog text and
    // GlInfo() both read it.
    glInfo.Clear();
    if (contextMade) {
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        glInfo.Format("\n\nOpenGL Info:\nRenderer: %s\nVendor: %s\nVersion: %s", renderer ? renderer : "",
                      vendor ? vendor : "", version ? version : "");
        // glewInit needs the current context, so it only runs here; its failure is passed to the
        // check instead of ending the call.
        loaderOk = glewInit() == GLEW_OK;
    }
    Orvel::DriverVerdict verdict = Orvel::CheckDriver(contextMade, loaderOk, renderer, allowSoftware);
    // Refuse and Ask both lead to a dialog. Without a context it is only an error box and the call
    // fails. With one the user is asked, and Yes lets the game run as Software.
    if (verdict == Orvel::DriverVerdict::Refuse || verdict == Orvel::DriverVerdict::Ask) {
        Orvel::StringDynA text;
        Orvel::DriverDialogText(contextMade, glInfo.CStr(), text);
        if (!contextMade) {
            error.Format("no OpenGL context (%s)", SDL_GetError());
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Orvel::kDriverDialogTitle, text.CStr(), impl->window);
            DestroyGlContext();
            return GlResult::Failed;
        }
        if (!AskYesNo(Orvel::kDriverDialogTitle, text.CStr(), true)) {
            error.Set("no hardware-accelerated OpenGL, and running without it was declined");
            DestroyGlContext();
            return GlResult::Declined;
        }
        verdict = Orvel::DriverVerdict::Software;
    }
    // The extension loader may have refused only because of the driver; try once more.
    if (!loaderOk && glewInit() != GLEW_OK) {
        error.Set("the OpenGL extension loader failed");
        DestroyGlContext();
        return GlResult::Failed;
    }
    // Accelerated() is true only when the check itself said Accelerated; a Software run the user
    // accepted leaves it false.
    accelerated = verdict == Orvel::DriverVerdict::Accelerated;
    Orvel::RAL::Start(this, accelerated);
    return GlResult::Ok;
}

void Window::DestroyGlContext() {
    // A second call does nothing because the context pointer is cleared at the end; the destructor
    // and every failure path rely on this. The render layer stops before the context it draws with
    // is deleted.
    if (!impl || !impl->context) return;
    Orvel::RAL::Stop();
    accelerated = false;
    SDL_GL_MakeCurrent(impl->window, nullptr);
    SDL_GL_DeleteContext(impl->context);
    impl->context = nullptr;
}

void Window::PollEvents(WindowEvents& events) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The full-screen event's type is only known at run time, so it cannot be a case label and
        // is tested before the switch; code is 1 for full screen, 0 for windowed.
        if (e.type == impl->fullscreenEvent) {
            events.OnFullscreenRequest(e.user.code != 0);
            continue;
        }
        switch (e.type) {
            case SDL_QUIT: events.OnCloseRequested(); break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        int w = 0, h = 0;
                        // The size is read back as drawable pixels, which on high-density screens
                        // can differ from the window size the event carries.
                        DrawableSize(w, h);
                        events.OnResized(w, h);
                        break;
                    }
                    case SDL_WINDOWEVENT_MOVED: events.OnMoved(); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: events.OnFocusChanged(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: events.OnFocusChanged(false); break;
                    case SDL_WINDOWEVENT_CLOSE: events.OnCloseRequested(); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
                events.OnInputActivity();
                // A held key's auto-repeat still counts as activity but is not reported as a new
                // press.
                if (!e.key.repeat) events.OnKeyPressed(KeyOf(e.key.keysym.sym));
                break;
            case SDL_KEYUP:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: events.OnInputActivity(); break;
            case SDL_MOUSEWHEEL: {
                events.OnInputActivity();
                int delta = e.wheel.y;
                // Flipped scrolling is undone so the sign means the same physical direction: y =
                // -1 with FLIPPED becomes +1.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
                if (delta != 0) events.OnWheel(delta);
                break;
            }
            case SDL_TEXTINPUT: {
                const uint32_t c = FirstCodePoint(e.text.text);
                // 0, from malformed or empty text, is dropped.
                if (c) events.OnCharacter(c);
                break;
            }
            default: break;
        }
    }
}

bool Window::PostFullscreenRequest(bool fullscreen) {
    if (impl->fullscreenEvent == static_cast<Uint32>(-1)) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = impl->fullscreenEvent;
    e.user.code = fullscreen ? 1 : 0;
    // SDL_PushEvent returns 1 when the event was queued; 0 (filtered) or a negative error both
    // give false.
    return SDL_PushEvent(&e) == 1;
}

void Window::DrawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(impl->window, &width, &height);
    // Falls back to the window size when the GL drawable size comes back zero or negative.
    if (width <= 0 || height <= 0) SDL_GetWindowSize(impl->window, &width, &height);
}

WindowRect Window::OuterRect() const {
    int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(impl->window, &x, &y);
    SDL_GetWindowSize(impl->window, &w, &h);
    // Borders count as zero when their sizes cannot be read. Example: window at 100,50 sized
    // 800x600 with borders top 30, left 2, bottom 2, right 2 gives left 98, top 20, right 902,
    // bottom 652.
    if (SDL_GetWindowBordersSize(impl->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    WindowRect r;
    r.left = x - left;
    r.top = y - top;
    r.right = x + w + right;
    r.bottom = y + h + bottom;
    return r;
}

void Window::SetOuterRect(const WindowRect& rect) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(impl->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    // Inverse of OuterRect: the borders are taken off to get the client size, never below 1x1, and
    // the client's top-left is placed inside the left and top borders.
    int w = rect.Width() - left - right;
    int h = rect.Height() - top - bottom;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    SDL_SetWindowSize(impl->window, w, h);
    SDL_SetWindowPosition(impl->window, rect.left + left, rect.top + top);
}

bool Window::IsMaximized() const { return (SDL_GetWindowFlags(impl->window) & SDL_WINDOW_MAXIMIZED) != 0; }
void Window::Maximize() { SDL_MaximizeWindow(impl->window); }
void Window::Restore() { SDL_RestoreWindow(impl->window); }

void Window::SetFullscreen(bool fullscreen) {
    // Full screen is a borderless window over the whole monitor. SDL's desktop
    // full-screen mode relies on a window manager: without one (a kiosk, Xvfb)
    // the X window keeps its old size while SDL reports the monitor's, and the
    // picture is drawn for the wrong size.
    if (fullscreen) {
        const WindowRect m = MonitorRect();
        SDL_SetWindowResizable(impl->window, SDL_FALSE);
        SDL_SetWindowBordered(impl->window, SDL_FALSE);
        SDL_SetWindowPosition(impl->window, m.left, m.top);
        SDL_SetWindowSize(impl->window, m.Width(), m.Height());
        SDL_RaiseWindow(impl->window);
    } else {
        // Leaving full screen restores only the border and resizing; the window keeps the
        // monitor's size and position until the caller sets a rectangle.
        SDL_SetWindowBordered(impl->window, SDL_TRUE);
        SDL_SetWindowResizable(impl->window, SDL_TRUE);
    }
}

WindowRect Window::MonitorRect() const {
    int index = SDL_GetWindowDisplayIndex(impl->window);
    if (index < 0) index = 0;
    SDL_Rect b;
    // A window SDL cannot place on a display is treated as on display 0; if that display's bounds
    // also fail, a 1024x768 rectangle at 0,0 is used.
    if (SDL_GetDisplayBounds(index, &b) != 0 && SDL_GetDisplayBounds(0, &b) != 0) b = SDL_Rect{0, 0, 1024, 768};
    WindowRect r;
    r.left = b.x;
    r.top = b.y;
    r.right = b.x + b.w;
    r.bottom = b.y + b.h;
    return r;
}

bool Window::HasFocus() const { return (SDL_GetWindowFlags(impl->window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

bool Window::IsKeyHeld(Key key) const {
    const SDL_Scancode code = ScancodeOf(key);
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    // The code < n test keeps the index inside the array SDL reports.
    return state && code < n && state[code] != 0;
}

bool Window::AnyInputHeld() const {
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    for (int i = 0; state && i < n; ++i)
        if (state[i]) return true;
    // A nonzero mask means at least one mouse button is down.
    return SDL_GetMouseState(nullptr, nullptr) != 0;
}

bool Window::AskYesNo(const char* title, const char* text, bool warning) {
    // Button ids: 0 is No, 1 is Yes; Return and Escape both press No.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {0, 1, "Yes"},
    };
    const SDL_MessageBoxData box = {warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION,
                                    impl ? impl->window : nullptr,
                                    title,
                                    text,
                                    2,
                                    buttons,
                                    nullptr};
    int pressed = 0;
    // A box that cannot be shown counts as No.
    return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == 1;
}

void Window::SetCursorMode(int mode) {
    // Relative mode hides and captures the pointer by itself; any mode other than 0 or 2 hides the
    // cursor.
    if (mode == 2) {
        SDL_SetRelativeMouseMode(SDL_TRUE);
        return;
    }
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(mode == 0 ? SDL_ENABLE : SDL_DISABLE);
}

void Window::SwapBuffers() {
    if (!impl->context) return;
    // The listener runs before the swap because afterwards the back buffer's contents are no
    // longer defined.
    if (swapListener) swapListener->BeforeSwap();
    SDL_GL_SwapWindow(impl->window);
}

bool Window::SetSwapInterval(int interval) {
    // Not every driver lets the interval be chosen; then the frames simply
    // are not tied to the retrace.
    return impl->context && SDL_GL_SetSwapInterval(interval) == 0;
}

bool Window::ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) {
    rgba.clear();
    if (!impl->context) return false;
    DrawableSize(width, height);
    // Example: 1920x1080 is 2,073,600 pixels, well under the 67,108,864 limit, and gets 8,294,400
    // bytes.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxReadPixels) return false;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, so they sit exactly width*4 bytes apart in rgba.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Errors left by earlier calls are drained first, so the check after glReadPixels sees only
    // its own.
    while (glGetError() != GL_NO_ERROR) {}
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (glGetError() != GL_NO_ERROR) {
        rgba.clear();
        return false;
    }
    return true;
}

void LowerProcessPriority() {
    // A failed nice() only means the loop keeps its priority.
    errno = 0;
    // nice() can legitimately return -1 as the new priority, so only errno tells a failure; it is
    // cleared either way so no stale value reaches callers.
    if (nice(5) == -1 && errno != 0) errno = 0;
}

}  // namespace platform
