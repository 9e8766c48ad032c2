#include "GameManager.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "AudioOutput.h"
#include "Clock.h"
#include "DisplayMetrics.h"
#include "FrameHook.h"
#include "FrameInput.h"
#include "FrameRenderer.h"
#include "GameHost.h"
#include "GameState.h"
#include "Layout.h"
#include "Tutorials.h"
#include "UpdaterInterface.h"
#include "VersionInfo.h"
#include "engine/core/DisplayFacts.h"
#include "engine/core/Locale.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"

namespace Orvel {

namespace {

GameManager* g_manager = nullptr;
bool g_quitting = false;

struct PlacementKeys {
    const char* names[5] = {"window_left", "window_top", "window_right", "window_bottom", "window_maximized"};
};
const PlacementKeys kPlacement;

const NameId kFullscreen = HashName("fullscreen");
const NameId kLanguage = HashName("language");
const NameId kTate = HashName("tate");
const NameId kSound = HashName("sound");
const NameId kMusic = HashName("music");

// The landscape formats that compete for a window, in tie-breaking order.
const int kLandscapeFormats[] = {Format4x3, Format3x2, Format16x9, Format16x10};

int SizeClass(int width, int height) {
    const int larger = width > height ? width : height;
    if (larger <= 480) return 0;
    if (larger <= 800) return 1;
    if (larger <= 1024) return 2;
    return 3;
}

}  // namespace

GameManager* GameManager::Instance() {
    if (!g_manager) g_manager = new GameManager(nullptr);
    return g_manager;
}

GameManager* GameManager::Create(Clock* clock) {
    Destroy();
    g_manager = new GameManager(clock);
    return g_manager;
}

void GameManager::Destroy() {
    GameManager* m = g_manager;
    g_manager = nullptr;
    delete m;
}

bool GameManager::IsQuitting() { return g_quitting; }

AudioOutput* ActiveAudio() { return g_manager ? g_manager->Audio() : nullptr; }
GameHost* ActiveHost() { return g_manager ? g_manager->Host() : nullptr; }

GameManager::GameManager(Clock* c)
    : GameStates(nullptr),
      clock(c ? c : &Clock::System()),
      updateTimer(clock),
      drawTimer(clock),
      limiter(clock),
      settings(&Settings::Instance()),
      leaderboards(*settings),
      tutorials(&Tutorials::Instance()) {
    g_quitting = false;
    tutorials->SetStates(this);
    RandomFloat::Instance().Seed(0);
    // A damaged or foreign version file counts as no version at all.
    VersionInfo version;
    LocaleManager::SetVersionNumber(version.Load() ? version.ver : 0);
    settings->SetObserver(this);
    LocaleManager::Instance().listener = this;
    ResetTimers();
    for (const char* name : kPlacement.names) settings->Register(name, nullptr, true);
    Resources::Instance().onLoad = Closure_1<Resource*>::Bind(this, &GameManager::OnResourceLoaded);
}

GameManager::~GameManager() {
    Resources::Instance().onLoad.Reset();
    if (LocaleManager::Instance().listener == this) LocaleManager::Instance().listener = nullptr;
    if (settings) settings->SetObserver(nullptr);
    if (tutorials->States() == this) {
        // The window may point into layouts of the states deleted below.
        tutorials->Reset();
        tutorials->SetStates(nullptr);
    }
    g_quitting = true;
    // The states go first: they may hold triggers of the mapper.
    DeleteStates();
    input.reset();
    Resources::Instance().ReleaseUnused();
    if (g_manager == this) g_manager = nullptr;
}

void GameManager::OnResourceLoaded(Resource*) {
    if (musicPump.IsSet()) musicPump.Invoke(0.0f);
}

void GameManager::ResetTimers() {
    updateTimer.Reset();
    drawTimer.Reset();
    fixedStepFrames = kFixedStepFrames;
}

void GameManager::AttachInput(std::unique_ptr<FrameInput> mapper) {
    if (mapper == input) return;
    input = std::move(mapper);
}

void GameManager::SetTypedCharacter(uint32_t c) {
    typedCharacter = c;
    char bytes[4];
    int n = 0;
    if (c == '\r' || c == '\b') {
        bytes[n++] = static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
        return;
    } else if (c < 0x80) {
        bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (static_cast<uint32_t>(typedText.Length()) + static_cast<uint32_t>(n) > kMaxTypedBytes) return;
    typedText.Append(bytes, n);
}

NavCode GameManager::FrameNavCode() const { return input ? input->NavigationCode() : navCode; }

void GameManager::DropFramePresses() {
    navCode = NavCode::None;
    typedText.Clear();
    typedCharacter = 0;
    if (input) input->DropFramePresses();
}

void GameManager::RegisterState(std::unique_ptr<GameState> state) {
    if (!state) return;
    GameState* registered = state.get();
    if (Register(std::move(state))) MakePendingIfIdle(registered);
}

void GameManager::RegisterState(GameState* state) { RegisterState(std::unique_ptr<GameState>(state)); }

void GameManager::Update() {
    if (!initialised) {
        // Once per run, even when nothing is drawn in the first frames.
        initialised = true;
        settings->ApplyAll();
        for (uint32_t i = 0; i < Count(); ++i) At(i)->Init();
        LocaleManager::Instance().Load();
        tutorials->Load();
        if (input) input->LoadBindings();
        leaderboards.Load();
        // Once per run: the manager's first frame.
        if (updater && updater->Run(*settings)) {
            SaveAndQuit(false);
            return;
        }
    }
    // The limiter runs on from the end of the previous update: the drawing of
    // the previous frame counts towards the minimum, so a slow renderer (a
    // software one) costs frames only once drawing and update together pass
    // it, while the cap of about 78 frames per second stays.
    updateTimer.Tick();
    float dt = static_cast<float>(updateTimer.LastSeconds());
    if (input) input->Update(dt);
    // Music streams and the sound lines; without audio the pump alone.
    if (audio)
        audio->Update(dt);
    else if (musicPump.IsSet())
        musicPump.Invoke(dt);
    if (localeChanged) {
        // Every screen shows the new language from this frame on.
        localeChanged = false;
        ReloadLayouts(true);
        Resources::Instance().ReleaseFontGlyphs();
        // Rebuilding every layout and font is a blocking load: its time must
        // not reach the game (the screen would jump on by it).
        ResetTimers();
    }
    totalSeconds += dt;
    if (fixedStepFrames > 0) {
        // The time of a blocking load must not reach the game.
        --fixedStepFrames;
        dt = kFixedStep;
    }
    if (!cannotStart && Resources::Instance().GetStartProblem().kind != StartProblem::None) EnterCannotStart();
    if (cannotStart) {
        UpdateCannotStart(dt < maxTimeStep ? dt : maxTimeStep);
    } else {
        UpdateStates(dt);
    }

    // The frame's input has been consumed.
    if (input) input->FrameConsumed();
    navCode = NavCode::None;
    inputActivity = false;
    keyPressed = false;
    typedText.Clear();

    limiter.Tick();
    double spent = limiter.LastMilliseconds();
    while (spent < kMinUpdateMilliseconds) {
        // Whole steps while they fit; the last one only what is left, so frames
        // come evenly instead of up to a step late.
        const double left = kMinUpdateMilliseconds - spent;
        if (left >= kLimiterSleepMilliseconds)
            clock->Sleep(kLimiterSleepMilliseconds);
        else
            clock->SleepMicroseconds(static_cast<uint32_t>(std::ceil(left * 1000.0)));
        limiter.Tick();
        spent += limiter.LastMilliseconds();
    }
}

void GameManager::UpdateStates(float dt) {
    {
        // The tutorial window sees the same input as the screens.
        LayoutInput frameInput;
        LayoutInput* tutorialInput = nullptr;
        if (!(input && input->OverlayActive())) {
            frameInput.nav = FrameNavCode();
            frameInput.anyHeld = inputActivity;
            if (input) input->FillLayoutInput(frameInput);
            tutorialInput = &frameInput;
        }
        tutorials->Update(dt, tutorialInput, nullptr);
    }
    if (dt > maxTimeStep) dt = maxTimeStep;

    // The frame in order: what the game takes in, the states (with a switch
    // and the new state's first update), what the game sends out.
    if (frameHook) frameHook->BeforeStates();
    GameStates::Update(dt);
    if (PerformSwitch(dt)) {
        ResetTimers();
        GameStates::Update(dt);
    }
    if (frameHook) frameHook->AfterStates();
}

void GameManager::EnterCannotStart() {
    cannotStart = true;
    cannotStartSeconds = 0.0f;
    const StartProblem& problem = Resources::Instance().GetStartProblem();
    StringDynA line;
    problem.Describe(line, true);
    std::fprintf(stderr, "detonaut: the game cannot start: %s; %s\n", line.CStr(), StartProblem::kRemedy);
    problem.DescribeForNotice(cannotStartNotice);
    if (host) {
        problem.Describe(line, false);
        host->ShowStartProblem(line.CStr());
    }
    if (audio) {
        audio->StopMusic();
        audio->StopAllSounds();
    }
}

void GameManager::UpdateCannotStart(float dt) {
    cannotStartSeconds += dt;
    const bool keyTaken = keyPressed && cannotStartSeconds >= kCannotStartKeyDelay;
    if (keyTaken || cannotStartSeconds >= kCannotStartSeconds) SaveAndQuit(false);
}

void GameManager::Draw() {
    if (renderer) renderer->ClearFrame();
    if (cannotStart) {
        // The screens would be without words: only the notice shows.
        if (renderer) renderer->DrawNotice(cannotStartNotice.CStr());
    } else if (GameStates::Draw()) {
        if (renderer) renderer->CountFrame();
        ++framesDrawn;
    } else if (!Current() && input && input->OverlayActive()) {
        // Before any screen exists the guided binding still shows itself.
        input->DrawOverlay();
    }
    drawTimer.Tick();
    if (renderer) renderer->PresentFrame();
}

void GameManager::SetRenderer(FrameRenderer* r) {
    renderer = r;
    if (renderer && sizeApplied) {
        renderer->ApplyDisplay(displayAspect);
        ApplyDisplayToCurrent();
    }
}

void GameManager::SaveAndQuit(bool saveOnly) {
    if (!running) return;
    if (!saveOnly) running = false;
    if (input) input->SaveBindings(!saveOnly);
    tutorials->Save();
    for (uint32_t i = 0; i < Count(); ++i) At(i)->Shutdown();
    leaderboards.Save();
    if (!saveOnly) {
        LeaveCurrent();
        g_quitting = true;
    }
    settings->Save();
}

void GameManager::SetDisplaySize(int w, int h, float /*aspect*/, float newPixelScale, float scale) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (!(scale > 0.0f)) scale = 1.0f;
    DisplayMetrics& m = DisplayMetrics::Instance();
    const int oldFormat = sizeApplied ? m.screenFormat : -1;
    const int oldClass = sizeApplied ? m.sizeClass : -1;

    m.scale = scale;
    m.width = w;
    m.height = h;
    m.virtualWidth = static_cast<float>(w);
    m.virtualHeight = static_cast<float>(h);
    m.ratio = (static_cast<float>(w) / scale) / static_cast<float>(h);
    DisplayFacts& facts = DisplayFacts::Instance();
    facts.surfaceWidth = w;
    facts.surfaceHeight = h;

    int format = kLandscapeFormats[0];
    float best = std::fabs(m.ratio - ScreenFormatAspect(format));
    for (int f : kLandscapeFormats) {
        const float d = std::fabs(m.ratio - ScreenFormatAspect(f));
        if (d < best) {
            best = d;
            format = f;
        }
    }
    const float r = ScreenFormatAspect(format);
    if (static_cast<float>(w) > static_cast<float>(h) * r)
        m.virtualWidth = static_cast<float>(h) * r;
    else
        m.virtualHeight = static_cast<float>(w) / r;
    if (scale < 1.0f) {
        m.virtualWidth /= scale;
        m.virtualHeight /= scale;
    }
    const int sizeClass = SizeClass(w, h);

    pixelScale = newPixelScale;
    displayAspect = DisplayAspect();
    width = w;
    height = h;
    sizeApplied = true;
    m.screenFormat = format;
    m.sizeClass = sizeClass;

    if (format != oldFormat || sizeClass != oldClass) {
        ReloadLayouts(true);
        // A blocking load, as on a language change.
        ResetTimers();
    }
    if (renderer) renderer->ApplyDisplay(displayAspect);
    // Only the first call reads "res.xml": texture entries may depend on the
    // surface size the renderer has just been given.
    Resources::Instance().LoadDefinitions();
    ApplyDisplayToCurrent();
}

void GameManager::ApplyDisplayToCurrent() {
    GameState* state = Current();
    if (!state) return;
    if (renderer && sizeApplied) {
        // A state that follows its main layout gets the centred screen-format
        // area when that layout asks for it.
        const Layout* main = state->GetLayout(LayoutMain);
        const bool screenFormat = state->HasFlag(StateLayoutViewport) && main && main->ScreenFormat();
        renderer->ApplyStateViewport(displayAspect, screenFormat);
    }
    state->Resize(width, height, displayAspect, pixelScale);
}

void GameManager::RefreshDisplaySize() { SetDisplaySize(width, height, DisplayAspect(), 1.0f, 1.0f); }

void GameManager::ReloadLayouts(bool keepState) {
    if (GameState* state = Current()) state->ReloadLayouts(keepState);
    tutorials->Reload(keepState);
    if (input) input->ReloadOverlay(keepState);
}

void GameManager::Navigate(NavCode code) {
    if (code != NavCode::None) {
        // Innermost first: a message box sees the code before its screen.
        GameState* chain[64];
        int n = 0;
        for (GameState* s = Current(); s && n < 64; s = s->SubStates().Current()) chain[n++] = s;
        while (n > 0)
            if (chain[--n]->Navigate(code)) break;
    }
    if (input) {
        input->SetNavigationCode(code);
        return;
    }
    // A held key gives one press.
    navCode = code == lastRawNavCode ? NavCode::None : code;
    lastRawNavCode = code;
}

void GameManager::StoreWindowPlacement(int left, int top, int right, int bottom, bool maximized) {
    settings->SetInt(kPlacement.names[0], left);
    settings->SetInt(kPlacement.names[1], top);
    settings->SetInt(kPlacement.names[2], right);
    settings->SetInt(kPlacement.names[3], bottom);
    settings->SetBool(kPlacement.names[4], maximized);
}

bool GameManager::LoadWindowPlacement(int& left, int& top, int& right, int& bottom, bool& maximized) const {
    int* out[4] = {&left, &top, &right, &bottom};
    for (int i = 0; i < 4; ++i) {
        const StringDynA& v = settings->Get(kPlacement.names[i]);
        if (v.IsEmpty()) return false;
        *out[i] = v.ToInt();
    }
    maximized = settings->Get(kPlacement.names[4]).ToBool();
    return true;
}

void GameManager::FullscreenChanged(bool fullscreen) {
    if (GameState* state = Current()) state->FullscreenChanged(fullscreen);
}

void GameManager::SetCursorForWindowMode() {
    if (host) host->SetCursorMode(host->IsFullscreen() ? CursorCaptured : CursorShown);
}

void GameManager::OnSettingApplied(NameId id, const StringDynA& value) {
    if (id == kFullscreen) {
        const bool on = value.ToBool();
        if (on == postedFullscreen) return;
        postedFullscreen = on;
        if (host) host->RequestFullscreen(on);
    } else if (id == kTate) {
        // The settings store has already cleared values outside 0..2.
        int rotation = value.ToInt();
        if (rotation < 0 || rotation > 2) rotation = 0;
        DisplayMetrics::Instance().rotation = rotation;
        if (sizeApplied) RefreshDisplaySize();
    } else if (id == kLanguage) {
        LocaleManager::Instance().Load();
    } else if (id == kSound || id == kMusic) {
        // The options screen changes them while music plays.
        if (audio) audio->ApplyVolumes();
    }
}

}  // namespace Orvel
