#pragma once
// The engine's frame driver: the top level of the state tree, the timing of
// each update, the display size and the window-placement options. One per
// process, created on first use.
#include <cstdint>
#include <memory>

#include "AnimationTimer.h"
#include "GameStates.h"
#include "Leaderboards.h"
#include "engine/core/Closure.h"
#include "engine/core/Locale.h"
#include "engine/core/NavCode.h"
#include "engine/core/Settings.h"

namespace Orvel {

class AudioOutput;
class Clock;
class FrameHook;
class FrameInput;
class FrameRenderer;
class GameHost;
class GameState;

class Resource;
class Tutorials;
class UpdaterInterface;

class GameManager : public GameStates, public SettingsObserver, public LocaleListener {
public:
    // The fixed step of the updates that follow a blocking load or a switch.
    static constexpr float kFixedStep = 1.0f / 120.0f;
    static constexpr int kFixedStepFrames = 3;
    // A frame (the previous frame's drawing and this update) never lasts less
    // than this (about 78 frames per second) ...
    static constexpr double kMinUpdateMilliseconds = 12.7;
    // ... and waits for it in steps of at most this.
    static constexpr uint32_t kLimiterSleepMilliseconds = 4;

    // The singleton, created with the real clock on the first call.
    static GameManager* Instance();
    // Replaces the singleton by a fresh manager on the given clock (tests).
    static GameManager* Create(Clock* clock);
    // Deletes the singleton and every state it holds.
    static void Destroy();
    // Raised when the program ends (SaveAndQuit or the manager's destruction).
    static bool IsQuitting();

    ~GameManager() override;

    void Update();
    void Draw();
    bool IsRunning() const { return running; }

    // A file the game cannot start without is missing or damaged (the
    // resources say which, Resources::GetStartProblem): from the next update
    // on no screen runs, the frame shows a notice naming the file in the
    // letters built into the program, the window's title and standard error
    // say it, and the program ends after a key (once the notice has been up
    // for kCannotStartKeyDelay) or kCannotStartSeconds of its time.
    static constexpr float kCannotStartSeconds = 10.0f;
    static constexpr float kCannotStartKeyDelay = 0.5f;
    static constexpr int kCannotStartExitCode = 3;
    bool CannotStart() const { return cannotStart; }
    // The exit code the program ends with: kCannotStartExitCode once the game
    // could not start (however its run ends), else 0.
    int ExitCode() const { return cannotStart ? kCannotStartExitCode : 0; }
    void SaveAndQuit(bool saveOnly);

    // Applies a new client size. The aspect argument is not used: the display
    // aspect is the engine-wide value (DisplayAspect()).
    void SetDisplaySize(int width, int height, float aspect, float pixelScale, float scale);
    void RefreshDisplaySize();
    // Gives the current top-level state the present size (after a switch).
    void ApplyDisplayToCurrent();
    void ReloadLayouts(bool keepState);
    void ResetTimers();

    GameState* SwitchState(int id) { return RequestSwitch(id); }
    // Takes ownership; the first state registered becomes the first one shown.
    void RegisterState(std::unique_ptr<GameState> state);
    // The same for a caller that still hands over a bare pointer.
    void RegisterState(GameState* state);

    // Offers the code to the states from the innermost sub-state outward, then
    // records it as the frame's navigation code.
    void Navigate(NavCode code);
    // The frame's navigation code; a code held over several frames counts in
    // the first of them only. The attached input mapper keeps it when there is one.
    NavCode FrameNavCode() const;
    // A screen came or went in this frame: each press belongs to the screen
    // that was there when it was made, so the states updated from now on in
    // this frame see no press, no typing and no navigation code (held keys
    // stay held). The state tree calls it with every switch it performs.
    void DropFramePresses();
    // The host reports that a key, button or pointer event arrived this frame
    // (or that one is held).
    void SetInputActivity() { inputActivity = true; }
    bool InputActivity() const { return inputActivity; }
    // The host reports a key or button newly pressed this frame (not a
    // pointer moved).
    void SetKeyPressed() { keyPressed = true; }
    // A character typed, for text fields: kept as the last one (see
    // TakeTypedCharacter) and added, as UTF-8, to the frame's typed text.
    // '\r' ends editing and '\b' deletes; other control characters and
    // code points that are not characters are dropped from the text.
    void SetTypedCharacter(uint32_t c);
    // What was typed since the last update, handed to the layouts; at most
    // kMaxTypedBytes (more in one frame is not typing).
    static constexpr uint32_t kMaxTypedBytes = 64;
    const StringDynA& TypedText() const { return typedText; }
    uint32_t TakeTypedCharacter() {
        const uint32_t c = typedCharacter;
        typedCharacter = 0;
        return c;
    }

    void StoreWindowPlacement(int left, int top, int right, int bottom, bool maximized);
    bool LoadWindowPlacement(int& left, int& top, int& right, int& bottom, bool& maximized) const;
    void FullscreenChanged(bool fullscreen);

    // The input mapper, owned from here on (a previous one is deleted). It is
    // updated with each frame's step, keeps the navigation code, learns that
    // the frame's input was consumed, and loads and saves the bindings.
    void AttachInput(std::unique_ptr<FrameInput> mapper);
    FrameInput* Input() const { return input.get(); }

    void SetHost(GameHost* h) { host = h; }
    GameHost* Host() const { return host; }
    // The renderer that clears, presents and fits the picture into the
    // window (not owned); null draws nothing. Setting one applies the present
    // display size to it.
    void SetRenderer(FrameRenderer* r);
    FrameRenderer* Renderer() const { return renderer; }
    // Sound and music (not owned); null is silence.
    void SetAudio(AudioOutput* a) { audio = a; }
    AudioOutput* Audio() const { return audio; }
    // Sets the cursor every state wants when it is entered: shown in a
    // window, hidden and captured in full screen.
    void SetCursorForWindowMode();

    // SettingsObserver
    void OnSettingApplied(NameId id, const StringDynA& value) override;
    void OnSettingsLoaded() override {}
    // LocaleListener: the next update reloads the layouts and lets the fonts
    // render the glyphs of the new texts.
    void OnLocaleLoaded() override { localeChanged = true; }
    bool LocaleChanged() const { return localeChanged; }

    // Advances streamed music by a time step; set by the audio layer. Called
    // with 0 whenever a resource has just loaded, so music keeps playing
    // through long loads.
    Closure_1<float> musicPump;

    Settings& GetSettings() const { return *settings; }
    Leaderboards& GetLeaderboards() { return leaderboards; }
    Tutorials& GetTutorials() const { return *tutorials; }
    // The update check of the first frame, set by the host program (not
    // owned; null: no check).
    void SetUpdater(UpdaterInterface* u) { updater = u; }
    // The game's work around the state tree in each frame (not owned; null:
    // none). Runs only while the screens run (not while the game cannot start).
    void SetFrameHook(FrameHook* h) { frameHook = h; }
    FrameHook* GetFrameHook() const { return frameHook; }
    const AnimationTimer& UpdateTimer() const { return updateTimer; }
    const AnimationTimer& DrawTimer() const { return drawTimer; }
    float MaxTimeStep() const { return maxTimeStep; }
    float PixelScale() const { return pixelScale; }
    float AppliedDisplayAspect() const { return displayAspect; }
    int Width() const { return width; }
    int Height() const { return height; }
    float TotalSeconds() const { return totalSeconds; }
    int FramesDrawn() const { return framesDrawn; }
    int FixedStepFrames() const { return fixedStepFrames; }

private:
    explicit GameManager(Clock* clock);
    void OnResourceLoaded(Resource* resource);
    // The game cannot start: says why once, then counts down to the end.
    void EnterCannotStart();
    void UpdateCannotStart(float dt);
    // The tutorials and the state tree, with a pending switch.
    void UpdateStates(float dt);

    Clock* clock;
    AnimationTimer updateTimer;
    AnimationTimer drawTimer;
    // Measures, for the frame limiter, the time since the previous update's
    // limiter ended: the drawing in between and this update's work.
    AnimationTimer limiter;
    Settings* settings;
    Leaderboards leaderboards;
    Tutorials* tutorials;
    UpdaterInterface* updater = nullptr;
    FrameHook* frameHook = nullptr;
    GameHost* host = nullptr;
    FrameRenderer* renderer = nullptr;
    AudioOutput* audio = nullptr;
    std::unique_ptr<FrameInput> input;
    bool running = true;
    bool initialised = false;
    float maxTimeStep = 0.05f;
    float pixelScale = 7.0f;
    float displayAspect = -1.0f;
    int width = 0;
    int height = 0;
    float totalSeconds = 0.0f;
    int framesDrawn = 0;
    int fixedStepFrames = 0;
    // The last full-screen flag posted to the host (the window starts windowed).
    bool postedFullscreen = false;
    bool sizeApplied = false;
    NavCode navCode = NavCode::None;
    NavCode lastRawNavCode = NavCode::None;
    bool inputActivity = false;
    bool keyPressed = false;
    bool cannotStart = false;
    float cannotStartSeconds = 0.0f;
    StringDynA cannotStartNotice;
    uint32_t typedCharacter = 0;
    StringDynA typedText;
    bool localeChanged = false;
};

}  // namespace Orvel
