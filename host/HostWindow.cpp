#include "HostWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AudioHost.h"
#include "OptionWords.h"
#include "engine/app/Clock.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/DisplayFacts.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/input/AutoConfigInput.h"
#include "engine/input/DirectInput.h"
#include "engine/input/Input.h"
#include "engine/input/InputPump.h"
#include "engine/layout/LayoutScene.h"
#include "engine/render/RAL_FrameRenderer.h"
#include "engine/render/RenderResources.h"
#include "engine/update/Updater.h"
#include "game/legacy/Image.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchTypes.h"
#include "game/match/Players.h"
#include "game/match/ShownFigures.h"
#include "game/net/NetworkGame.h"
#include "game/profiles/Profiles.h"
#include "game/screens/InGame.h"
#include "game/screens/PlayerNames.h"
#include "game/screens/Victory.h"
#include "platform/OpenUrl.h"
#include "platform/PngWriter.h"
#include "platform/SdlInputDevices.h"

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

// How many times faster than the real clock the frame clock runs; read once per process.
int64_t TimeScale() {
    static const int64_t factor = [] {
        // Hidden (not in --help): DETONAUT_TIME_SCALE=N (1..100) lets tests play whole matches in seconds.
        const char* text = std::getenv("DETONAUT_TIME_SCALE");
        int64_t n = 1;
        if (!text) return n;
        // Digits only: no sign, no spaces.
        const bool digits = *text >= '0' && *text <= '9';
        if (!digits || !OptionWords::ParseNumber(text, 1, Orvel::ScaledClock::kMaxFactor, n)) {
            std::fprintf(stderr,
                         "Detonaut: DETONAUT_TIME_SCALE '%.40s' is not a whole number from 1 to %d; "
                         "the clock runs at its normal pace\n",
                         text, static_cast<int>(Orvel::ScaledClock::kMaxFactor));
            n = 1;
        }
        return n;
    }();
    return factor;
}

}  // namespace

Orvel::GameManager* HostWindow::CreateManager() {
    const int64_t factor = TimeScale();
    if (factor == 1) return Orvel::GameManager::Create(nullptr);
    // The manager keeps a pointer to its clock until the process ends.
    static Orvel::ScaledClock clock(Orvel::Clock::System(), factor);
    return Orvel::GameManager::Create(&clock);
}

HostWindow::HostWindow(const HostOptions& o) : options(o) {}

HostWindow::~HostWindow() {
    Close();
    window.reset();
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
    frameStats.Report(stdout);
    // A game that could not start says so by its code, whatever ended the run.
    if (exitCode == 0) exitCode = manager->ExitCode();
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
    // Textures from the earlier game's PCX pictures (and JPEGs) decode with the game's readers.
    GAME::RegisterImageDecoders();
    Orvel::RegisterRenderResourceKinds();
    // Layouts (the guided binding's too) are the layout engine's from the start.
    Orvel::RegisterLayoutEngine();
    manager = Orvel::GameManager::Instance();
    Orvel::StringDynA error;
    window = platform::Window::Create(kProductName, kDefaultWidth, kDefaultHeight, error);
    if (!window) {
        std::fprintf(stderr, "Detonaut: %s\n", error.CStr());
        exitCode = 1;
        return false;
    }
    manager->SetHost(this);
    updater = std::make_unique<Orvel::Updater>();
    manager->SetUpdater(updater.get());
    // Read by the layout preprocessor's screen conditions.
    Orvel::DisplayFacts::Instance().density = 240;
    // The game's states are registered here once the screens exist.
    Orvel::Settings::Instance().Load();
    resizeAttached = true;
    ResizeNow();
    // After the first size, which read the resource definitions.
    AudioHost::Start(*manager, !options.noSound);
    window->Show();
    // Once shown, the window's input devices are bound.
    inputDevices = std::make_unique<platform::SdlInputDevices>();
    // Pads SDL does not know yet: the distribution's controller database, then the user's own.
    Orvel::StringDynA padFile(Orvel::PathBuilder::Instance().UserDataRoot());
    padFile.Append("gamecontrollerdb.txt");
    inputDevices->LoadControllerDatabase(padFile.CStr());
    devices = std::make_unique<Orvel::DirectInput>();
    devices->Attach(inputDevices.get());
    pump = std::make_unique<Orvel::InputPump>(*devices, *Orvel::Input::Main());
    if (!options.inputLogFile.IsEmpty()) {
        inputLog = std::fopen(options.inputLogFile.CStr(), "a");
        if (!inputLog) {
            std::fprintf(stderr, "Detonaut: cannot write the input log '%s'\n", options.inputLogFile.CStr());
            exitCode = 1;
            return false;
        }
        // The log shows what every profile would steer from the first frame on.
        GAME::Profiles::Instance().Load();
    }
    if (options.bindControls >= 0 && inputLog == nullptr) GAME::Profiles::Instance().Load();

    const platform::GlResult gl = window->CreateGlContext(options.allowSoftwareGl, error);
    if (gl != platform::GlResult::Ok) {
        std::fprintf(stderr, "Detonaut: %s%s\n", error.CStr(), window->GlInfo().CStr());
        exitCode = 1;
        return false;
    }
    if (!window->Accelerated())
        std::fprintf(stderr, "Detonaut: running without hardware acceleration%s\n", window->GlInfo().CStr());
    // From here on the manager's frame clears, draws and swaps through the render layer.
    window->SetSwapListener(this);
    manager->SetRenderer(&Orvel::RAL_FrameRenderer::Instance());
    RememberNormalPlacement();
    // At start only a stored placement is restored: a window the user already
    // moved while the context was being made stays where it is.
    RestoreWindowPlacement(false);
    ResizeNow();
    active = window->HasFocus();
    platform::LowerProcessPriority();
    return true;
}

void HostWindow::FrameProcedure() {
    ++framesRun;
    frameStats.FrameStarted();
    if (active) {
        InputPump();
    } else if (inputDevices) {
        inputDevices->DropPointerEvents();
    }
    if (window->AnyInputHeld()) manager->SetInputActivity();
    manager->Update();
    if (const Orvel::GameState* shown = manager->Current()) gameSeconds += shown->Dt();
    if (options.bindControls >= 0) StartGuidedBinding();
    if (hook) hook->AfterUpdate(*this, framesRun);
    if (closeRequested) return;
    if (!DrawDue()) return;
    frameStats.DrawStarted();
    manager->Draw();
    frameStats.DrawEnded();
}

// On a clock faster than the real one the frames come sooner than a screen
// shows them, and drawing them all would make every update late: a frame is
// drawn only once a display's frame of real time has passed since the last
// one drawn. The updates between keep their usual steps. A run that saves a
// frame draws them all (its frame count is what it saves).
bool HostWindow::DrawDue() {
    constexpr std::chrono::milliseconds kDisplayFrame{33};
    if (TimeScale() == 1 || !options.screenshotFile.IsEmpty() || ScreenshotPending()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn < kDisplayFrame) return false;
    lastDrawn = now;
    return true;
}

void HostWindow::StartGuidedBinding() {
    const long p = options.bindControls;
    options.bindControls = -1;
    if (static_cast<unsigned long>(p) >= GAME::Profiles::Instance().Count()) {
        std::fprintf(stderr, "Detonaut: there is no profile %ld to assign keys to\n", p);
        return;
    }
    // Forced: the profile's six bindings are cleared and asked for in turn.
    const GAME::Profile* profile = GAME::Profiles::Instance().Get(static_cast<int>(p));
    if (!Orvel::Input::Main()->StartAutoConfig(static_cast<uint32_t>(p), 1, true,
                                               profile ? profile->ShownName().CStr() : nullptr))
        std::fprintf(stderr, "Detonaut: cannot start assigning keys (is %s missing?)\n",
                     Orvel::AutoConfigInput::kLayoutFile);
}

void HostWindow::InputPump() {
    if (!pump) return;
    // Devices first: the wheel, Escape, Pause and the held direction give the code.
    const Orvel::NavCode code = pump->PollAndNavigate(wheelPending, wheelDelta);
    // The layouts see the wheel's steps too (a scrolling list), not only its code.
    if (wheelPending) Orvel::Input::Main()->AddWheel(wheelDelta);
    wheelPending = false;
    wheelDelta = 0;
    manager->Navigate(code);
    // A controller held counts as someone playing, as a key does.
    if (pump->FeedEvents() > 0) {
        manager->SetInputActivity();
        manager->SetKeyPressed();
    }
    Orvel::Input* input = Orvel::Input::Main();
    Orvel::PointerEvent e;
    while (inputDevices->NextPointerEvent(e)) input->AddPointerEvent(e);
    if (inputLog) WriteInputLog();
}

void HostWindow::WriteInputLog() {
    GAME::Profiles& profiles = GAME::Profiles::Instance();
    std::fprintf(inputLog, "frame=%ld nav=%u", framesRun, static_cast<unsigned>(manager->FrameNavCode()));
    for (uint32_t i = 0; i < profiles.Count(); ++i) {
        const GAME::ProfileInput in = profiles.Get(static_cast<int>(i))->ReadInput();
        std::fprintf(inputLog, " p%u=%d/%u", i, static_cast<int>(in.bits), static_cast<unsigned>(in.verticalLast));
    }
    // The action waiting for its key (-1: none, or not until every key is let
    // go) and whether the guided binding is on screen.
    const Orvel::Input* mapper = Orvel::Input::Main();
    const Orvel::InputTrigger* learning = mapper->LearnArmed() ? mapper->LearningTrigger() : nullptr;
    std::fprintf(inputLog, " learn=%d overlay=%d", learning ? learning->id : -1, mapper->OverlayActive() ? 1 : 0);
    // The screen shown and the innermost message on it, so a test can follow a journey through the game.
    Orvel::GameState* shown = manager->Current();
    Orvel::GameState* message = nullptr;
    for (Orvel::GameState* s = shown ? shown->SubStates().Current() : nullptr; s; s = s->SubStates().Current())
        message = s;
    std::fprintf(inputLog, " state=%d sub=%d", shown ? static_cast<int>(shown->Id()) : -1,
                 message ? static_cast<int>(message->Id()) : -1);
    // Whether keys reach the screen and its message as a person means them: no
    // switch on its way and no entry animation playing; the game's own time
    // (a test waits on it, whatever pace the clock has); and the bytes typed
    // in this frame.
    bool ready = shown && !manager->IsSwitchPending();
    for (Orvel::GameState* s = shown; s && ready; s = s->SubStates().Current())
        ready = s->LayoutFinished(Orvel::LayoutEnter) != 0 && !s->SubStates().IsSwitchPending();
    std::fprintf(inputLog, " ready=%d gt=%.3f typed=%d", ready ? 1 : 0, gameSeconds,
                 static_cast<int>(manager->TypedText().Length()));
    // In a network session: the peers known by name and the player slots taken (-1: no session).
    const GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    int peers = -1, slots = -1;
    if (net.IsActive()) {
        peers = slots = 0;
        for (size_t i = 0; i < net.ClientCount(); ++i) peers += net.Client(i).name.IsEmpty() ? 0 : 1;
        for (int i = 0; i < GAME::NetworkGame::kSlots; ++i) slots += net.Slot(i).IsFree() ? 0 : 1;
    }
    std::fprintf(inputLog, " peers=%d slots=%d", peers, slots);
    // In a match: where the first two players stand (16.16 field units).
    if (shown && shown->Id() == static_cast<uint32_t>(GAME::StateInGame)) {
        GAME::Match* match = static_cast<GAME::InGame*>(shown)->CurrentMatch();
        if (match && match->Arena()) {
            const GAME::Players& players = match->Roster();
            std::fprintf(inputLog, " pos=%d,%d;%d,%d", players[0].position.x.Raw(), players[0].position.y.Raw(),
                         players[1].position.x.Raw(), players[1].position.y.Raw());
            // A predicted round: where the first two figures are drawn, what
            // is left of a correction's glide added (16.16 field units).
            if (const GAME::ShownFigures* figures = static_cast<GAME::InGame*>(shown)->Shown()) {
                int drawn[4];
                for (int i = 0; i < 2; ++i) {
                    drawn[2 * i] = players[i].position.x.Raw() + static_cast<int>(figures->glideX[i] * 65536.0f);
                    drawn[2 * i + 1] = players[i].position.y.Raw() + static_cast<int>(figures->glideY[i] * 65536.0f);
                }
                std::fprintf(inputLog, " drawn=%d,%d;%d,%d", drawn[0], drawn[1], drawn[2], drawn[3]);
            }
            // A client: the host's frames it has received and taken so far
            // (the positions are those after the last one taken).
            // and how long its own inputs took to come back in them: how
            // many, the last and the longest, in the host's frames.
            if (net.IsClient()) {
                const GAME::NetworkGame::DelayFigures& own = net.OwnInputDelay();
                std::fprintf(inputLog, " net=%u/%u own=%u/%u/%u", static_cast<unsigned>(net.FramesReceived()),
                             static_cast<unsigned>(net.FramesTaken()), static_cast<unsigned>(own.count), own.last,
                             own.max);
            }
        }
    }
    // Seconds since the program started, by the wall clock.
    std::fprintf(inputLog, " t=%.3f",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count());
    WriteShownNames(shown);
    std::fputc('\n', inputLog);
    std::fflush(inputLog);
}

// Last on the line (names may hold blanks): the names the screen shows, each
// followed by '|' ("names=" the lobby's, host first, or the ten slots'), and
// the victory screen's headline.
void HostWindow::WriteShownNames(Orvel::GameState* shown) {
    if (!shown) return;
    const GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    const uint32_t id = shown->Id();
    Orvel::StringDynA name;
    if (id == static_cast<uint32_t>(GAME::StateNetLobby) && net.IsActive()) {
        std::fprintf(inputLog, " names=%s|", net.HostNick().CStr());
        for (size_t i = net.IsHost() ? 0 : 1; i < net.ClientCount(); ++i)
            std::fprintf(inputLog, "%s|", net.Client(i).name.CStr());
    } else if (id == static_cast<uint32_t>(GAME::StateColorSelect) && net.IsActive()) {
        const GAME::PlayerNameTexts texts = GAME::PlayerNameTexts::FromLocale();
        std::fputs(" names=", inputLog);
        for (int i = 0; i < GAME::NetworkGame::kSlots; ++i) {
            GAME::NetworkSlotName(net, i, texts, name);
            std::fprintf(inputLog, "%s|", name.CStr());
        }
    } else if (id == static_cast<uint32_t>(GAME::StateInGame) || id == static_cast<uint32_t>(GAME::StateVictory)) {
        std::fputs(" names=", inputLog);
        for (int i = 0; i < GAME::MatchRules::kPlayers; ++i) std::fprintf(inputLog, "%s|", GAME::InGame::PlayerName(i));
        if (id == static_cast<uint32_t>(GAME::StateVictory))
            std::fprintf(inputLog, " headline=%s", static_cast<GAME::Victory*>(shown)->Headline());
    }
}

void HostWindow::OnResized(int width, int height) {
    if (!resizeAttached) return;
    caption.Format("%s (%d x %d)", kProductName, width, height);
    window->SetCaption(problemCaption.IsEmpty() ? caption.CStr() : problemCaption.CStr());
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
        // A text being edited ends with Return and loses a character with Backspace.
        case platform::Key::Return:
            if (active) manager->SetTypedCharacter('\r');
            break;
        case platform::Key::Backspace:
            if (active) manager->SetTypedCharacter('\b');
            break;
        case platform::Key::F11: Orvel::Settings::Instance().SetBool("fullscreen", !fullscreen); break;
        default: break;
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
        RestoreWindowPlacement(true);
    }
    resizeAttached = true;
    ResizeNow();
    manager->FullscreenChanged(on);
}

void HostWindow::RestoreWindowPlacement(bool orDefault) {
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
        if (!orDefault) return;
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

bool HostWindow::OpenUrl(const char* url) {
    // The window leaves full screen so the browser can be seen.
    if (fullscreen) Orvel::Settings::Instance().SetBool("fullscreen", false);
    if (platform::OpenUrl(url)) return true;
    std::fprintf(stderr, "Detonaut: cannot open the address '%s'\n", platform::IsOpenableUrl(url) ? url : "(refused)");
    return false;
}

bool HostWindow::AskYesNo(const char* title, const char* text) {
    // A full-screen window would hide the box.
    if (fullscreen) Orvel::Settings::Instance().SetBool("fullscreen", false);
    return window && window->AskYesNo(title, text, false);
}

void HostWindow::ShowStartProblem(const char* why) {
    problemCaption.Format("%s cannot start: %s", kProductName, why ? why : "");
    if (window) window->SetCaption(problemCaption.CStr());
}

void HostWindow::SetCursorMode(Orvel::CursorMode mode) {
    if (window) window->SetCursorMode(static_cast<int>(mode));
}

bool HostWindow::SaveBackBuffer(const char* path) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (window->ReadBackBuffer(pixels, w, h) && platform::WritePngFromBottomUpRgba(path, w, h, pixels.data()))
        return true;
    std::fprintf(stderr, "Detonaut: cannot write the screenshot '%s'\n", path);
    exitCode = 1;
    return false;
}

void HostWindow::BeforeSwap() {
    if (!options.screenshotFile.IsEmpty() && framesRun == options.frames && !screenshotTaken) {
        screenshotTaken = true;
        SaveBackBuffer(options.screenshotFile.CStr());
    }
    if (!pendingScreenshot.IsEmpty()) {
        SaveBackBuffer(pendingScreenshot.CStr());
        pendingScreenshot.Set("");
    }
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
        // A game this machine hosts ends: its clients hear it, the list forgets it.
        GAME::NetworkGame::Instance().Finish();
        manager->SetRenderer(nullptr);
        window->SetSwapListener(nullptr);
        window->DestroyGlContext();
        window->SetCursorMode(0);
    }
    AudioHost::Stop(*manager);
    // The input devices go before the window that SDL runs them on.
    pump.reset();
    devices.reset();
    inputDevices.reset();
    if (inputLog) std::fclose(inputLog);
    inputLog = nullptr;
    manager->SetHost(nullptr);
    manager->SetUpdater(nullptr);
}
