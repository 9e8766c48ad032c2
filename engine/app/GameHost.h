#pragma once
// What the manager asks of the window that hosts it. The platform layer
// implements it; without a host (tests, tools) the manager still runs its
// state tree and simply has nothing to switch. Clearing and presenting the
// frame belong to the renderer (FrameRenderer.h).
namespace Orvel {

enum CursorMode : int {
    CursorShown = 0,
    CursorHidden = 1,
    // Hidden and held in the window; pointer movement arrives as relative motion.
    CursorCaptured = 2,
};

class GameHost {
public:
    virtual ~GameHost() = default;
    // Asks the window to switch to full screen or back; handled by the window's
    // own event loop, not at once.
    virtual void RequestFullscreen(bool fullscreen) = 0;
    virtual bool IsFullscreen() const = 0;
    virtual void SetCursorMode(CursorMode mode) = 0;
    // Shows a web address in the desktop's browser; false when the host has
    // none or refuses the address (only plain http and https addresses go).
    virtual bool OpenUrl(const char* url) {
        (void)url;
        return false;
    }
    // Asks the player a question with Yes and No in a message box of the
    // desktop; false (No) when the host shows none.
    virtual bool AskYesNo(const char* title, const char* text) {
        (void)title;
        (void)text;
        return false;
    }
    // The game cannot start (a file it needs is missing or damaged): the
    // window's title says so with `why`, which names the file.
    virtual void ShowStartProblem(const char* why) { (void)why; }
};

// The manager's host when there is a manager and it has one; null otherwise.
// Never creates the manager.
GameHost* ActiveHost();

}  // namespace Orvel
