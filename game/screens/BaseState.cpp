#include "BaseState.h"

#include <cstdio>

#include "engine/app/AudioOutput.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/app/VersionInfo.h"
#include "engine/core/Fixed.h"
#include "engine/core/Locale.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/layout/LayoutScene.h"
#include "engine/render/RAL.h"
#include "game/match/FrameStep.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"
#include "game/profiles/Profiles.h"
#include "game/screens/ScreenNetworkListener.h"
#include "game/view/MatchView.h"

namespace GAME {

namespace {

bool g_attractMode = false;
bool g_toiletMode = false;

struct Transitions {
    const char* enter;
    const char* exit;
};

Transitions TransitionsFor(int id, int previousTopLevel) {
    static const char* kEnter = "layout_enter.xml";
    static const char* kEnter2 = "layout_enter2.xml";
    static const char* kExit = "layout_exit.xml";
    static const char* kExit2 = "layout_exit2.xml";
    switch (id) {
        case StateIntro:
        case StateInGame:
        case StateDraw:
        case StateResult:
        case StateBye:
        case StateSetup:
        case StateError: return {kEnter, kExit};
        case StateMenu:
        case StateVictory: return {kEnter, kExit2};
        case StatePlayerSelect:
        case StateColorSelect: return {previousTopLevel == StateMenu ? kEnter : kEnter2, kExit2};
        default: return {kEnter2, kExit2};
    }
}

// Why a layout file cannot be used, once each time it is loaded (not every frame).
void ReportLayoutProblem(const Orvel::Layout& layout) {
    std::fprintf(stderr, "detonaut: the screen file %s cannot be used: %s\n", layout.FileName().CStr(),
                 layout.LoadError().IsEmpty() ? "it could not be read" : layout.LoadError().CStr());
}

float IdleTimeoutFor(int id) {
    switch (id) {
        case StateIntro:
        case StateInGame:
        case StateBye: return 5000.0f;
        case StateOptions:
        case StateExtrasInfo: return 120.0f;
        case StateSetup:
        case StateError: return 50000.0f;
        default: return g_attractMode ? 20.0f : 60.0f;
    }
}

}  // namespace

BaseState::BaseState(uint32_t i, const char* mainFile, int back)
    : Orvel::GameState(i), mainLayoutFile(mainFile), backStateId(back) {
    // The game's screens run the full layout engine (items, timelines, drawing).
    Orvel::RegisterLayoutEngine();
}

bool BaseState::AttractMode() { return g_attractMode; }
bool BaseState::ToiletMode() { return g_toiletMode; }
void BaseState::SetToiletMode(bool on) { g_toiletMode = on; }
void BaseState::SetAttractMode(bool on) { g_attractMode = on; }

void BaseState::EnterCommon() {
    timeInState = 0.0f;
    dismissed = false;
    dismissNoticeSent = false;
    MatchAspectToStretch();
    manager->SetCursorForWindowMode();
}

void BaseState::MatchAspectToStretch() {
    const bool stretch = settings->Get("stretch").ToBool();
    if ((Orvel::DisplayAspect() < 0.0f) != stretch) {
        Orvel::SetDisplayAspect(stretch ? Orvel::kDisplayAspectStretch : Orvel::kDisplayAspectNormal);
        manager->RefreshDisplaySize();
    }
}

bool BaseState::Enter() {
    EnterCommon();
    const Orvel::GameState* previous = manager->Previous();
    const Transitions t = TransitionsFor(static_cast<int>(id), previous ? static_cast<int>(previous->Id()) : -1);
    LoadLayouts(t.enter, mainLayoutFile, t.exit, nullptr, nullptr);
    idleTimeout = idleCountdown = IdleTimeoutFor(static_cast<int>(id));
    // Layouts show the host's controls only where this machine leads.
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain]) {
        const NetworkGame& net = NetworkGame::Instance();
        SetLayoutNumber(main, "master", net.IsClient() ? 0 : 1);
        SetLayoutNumber(main, "client", net.IsClient() ? 1 : 0);
        // The version as --version and the credits give it ("0.1.0"), from
        // the number the network game carries (major * 10000 + minor * 100 + patch).
        Orvel::VersionInfo shown;
        shown.ver = static_cast<uint32_t>(net.Version() > 0 ? net.Version() : 0);
        Orvel::StringDynA number, text;
        shown.FormatNumber(number);
        text.Format("Ver.: %s", number.CStr());
        SetLayoutText(main, "progver", text.CStr());
    }
    return true;
}

void BaseState::LoadLayouts(const char* enter, const char* main, const char* exit, const char* background,
                            const char* overlay) {
    const struct {
        int slot;
        const char* file;
    } order[] = {{Orvel::LayoutEnter, enter},
                 {Orvel::LayoutMain, main},
                 {Orvel::LayoutExit, exit},
                 {Orvel::LayoutBackground, background},
                 {Orvel::LayoutOverlay, overlay}};
    for (const auto& o : order) {
        if (!o.file) continue;
        std::unique_ptr<Orvel::Layout> layout = Orvel::Layout::Create();
        if (!layout->Load(o.file)) ReportLayoutProblem(*layout);
        SetLayout(o.slot, std::move(layout));
        // Reading a file blocks; its time must not reach the game.
        manager->ResetTimers();
    }
}

void BaseState::Leave() {
    problemFont.Reset();
    messageFont.Reset();
    Orvel::GameState::Leave();
}

void BaseState::Draw() {
    Orvel::GameState::Draw();
    DrawLayoutProblem();
    DrawPlayerMessages();
}

bool BaseState::LayoutUnusable() const {
    const Orvel::Layout* main = layouts[Orvel::LayoutMain];
    return main && !main->IsLoaded();
}

namespace {

// Drawing in the screens' 640 x 480, centred in the viewport as the layouts show it.
void LoadScreenView() {
    const Orvel::RAL_Viewport& area = Orvel::RAL::CurrentViewport();
    float view[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    if (area.width > 0.0 && area.height > 0.0) {
        const float aspect = static_cast<float>(area.width / area.height);
        if (aspect > 640.0f / 480.0f) {
            const float extra = (480.0f * aspect - 640.0f) * 0.5f;
            view[0] -= extra;
            view[2] += extra;
        } else {
            const float extra = (640.0f / aspect - 480.0f) * 0.5f;
            view[1] -= extra;
            view[3] += extra;
        }
    }
    Orvel::RAL::SetMatrixMode(Orvel::RAL::MatrixProjection);
    Orvel::RAL::LoadIdentity();
    Orvel::RAL::Ortho(view[0], view[2], view[3], view[1], -256.0f, 1.0f);
    Orvel::RAL::SetMatrixMode(Orvel::RAL::MatrixModelView);
    Orvel::RAL::LoadIdentity();
    Orvel::RAL::Disable(Orvel::CapDepthTest);
    Orvel::RAL::Disable(Orvel::CapScissorTest);
    Orvel::RAL::Enable(Orvel::CapTexture2D);
}

}  // namespace

void BaseState::DrawPlayerMessages() {
    // Over everything the top level shows, message boxes included.
    if (parent || !Orvel::RAL::IsStarted()) return;
    const std::vector<ScreenNetworkListener::Message>& messages = ScreenNetworkListener::Instance().Messages();
    if (messages.empty()) return;
    if (!messageFont) messageFont = Orvel::Resources::Instance().GetByName<Orvel::Font>("font2");
    Orvel::Font* font = messageFont.Get();
    if (!font) return;
    LoadScreenView();
    // The newest lowest, above the hints along the bottom; each fades out
    // over its last half second. A dark copy beneath keeps it readable on
    // any arena or backdrop.
    float y = kMessagesY;
    for (size_t i = messages.size(); i-- > 0; y -= kMessageLineHeight) {
        const ScreenNetworkListener::Message& m = messages[i];
        const float alpha = m.secondsLeft >= 0.5f ? 1.0f : m.secondsLeft / 0.5f;
        const float x = 320.0f - font->MeasureWidth(m.text.CStr()) * 0.5f;
        const float shadow[4] = {0.0f, 0.0f, 0.0f, 0.8f * alpha};
        const float colour[4] = {1.0f, 0.9f, 0.3f, alpha};
        MatchView::DrawTextAt(font, m.text.CStr(), x + 1.5f, y + 1.5f, shadow);
        MatchView::DrawTextAt(font, m.text.CStr(), x, y, colour);
    }
    Orvel::RAL::FlushBatch();
}

void BaseState::DrawLayoutProblem() {
    const Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (!LayoutUnusable() || !Orvel::RAL::IsStarted()) return;
    if (!problemFont) problemFont = Orvel::Resources::Instance().GetByName<Orvel::Font>("font4");
    Orvel::Font* font = problemFont.Get();
    if (!font) return;
    LoadScreenView();
    char line[320];
    std::snprintf(
        line, sizeof line,
        Orvel::LocaleManager::Instance().FormatText("msg_layout_unusable", "s", "The screen file %s cannot be used."),
        main->FileName().CStr());
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    MatchView::DrawTextAt(font, line, 320.0f - font->MeasureWidth(line) * 0.5f, 200.0f, white);
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    const char* mend = locale.GetByKey("msg_layout_mend").CStr();
    if (!*mend) mend = "Install the game again to mend it.";
    MatchView::DrawTextAt(font, mend, 320.0f - font->MeasureWidth(mend) * 0.5f, 230.0f, white);
    // How to leave: back, or, with nowhere to go back to, out of the game.
    const char* leave = nullptr;
    if (backStateId != -1) {
        leave = locale.GetByKey("msg_layout_back").CStr();
        if (!*leave) leave = "Esc: back";
    } else if (!parent) {
        leave = locale.GetByKey("msg_layout_quit").CStr();
        if (!*leave) leave = "Esc: end the game";
    }
    if (leave) MatchView::DrawTextAt(font, leave, 320.0f - font->MeasureWidth(leave) * 0.5f, 265.0f, white);
    Orvel::RAL::FlushBatch();
}

void BaseState::SetLayoutNumber(Orvel::Layout* layout, const char* name, int value) {
    if (layout) layout->SetVariableNumber(name, value);
}

void BaseState::SetLayoutText(Orvel::Layout* layout, const char* name, const char* value) {
    if (layout) layout->SetVariableText(name, value);
}

bool BaseState::MainLayoutFlag(const char* name) const {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    return main && main->GetVariable(name).ToBool();
}

bool BaseState::SkipRequested() const {
    if (manager->FrameNavCode() == Orvel::NavCode::Confirm || MainLayoutFlag("skip")) return true;
    // The mouse and the first player's fire button skip as well; without the
    // action layer there are neither.
    Orvel::Input* input = dynamic_cast<Orvel::Input*>(manager->Input());
    if (!input) return false;
    const Orvel::PointerTracker* pointer = input->Pointer(0);
    if (pointer && pointer->pressedInFrame) return true;
    const Profile* first = Profiles::Instance().Get(0);
    const Orvel::InputTrigger* primary = first ? first->Trigger(ActionPrimary) : nullptr;
    return primary && primary->IsPressed();
}

void BaseState::LoadSound(const char* name) const {
    if (Orvel::AudioOutput* a = manager->Audio()) a->LoadSound(Orvel::HashName(name));
}

void BaseState::PlaySound(const char* name) const {
    if (Orvel::AudioOutput* a = manager->Audio()) a->PlaySound(Orvel::HashName(name));
}

void BaseState::PlayMusic(const char* name) const {
    if (Orvel::AudioOutput* a = manager->Audio()) a->PlayMusic(Orvel::HashName(name));
}

void BaseState::StopMusic() const {
    if (Orvel::AudioOutput* a = manager->Audio()) a->StopMusic();
}

void BaseState::GoBack() {
    if (backStateId < 0) return;
    const NetworkGame& net = NetworkGame::Instance();
    int target = backStateId;
    // A client goes back to joining; in a session the player selection is
    // the network slot selection.
    if (net.IsClient())
        target = StateJoinNetGame;
    else if (net.IsActive() && target == StatePlayerSelect)
        target = StateColorSelect;
    manager->SwitchState(target);
}

void BaseState::Update() {
    // The sub-states have already had this frame with the full step.
    if (dt > kMaxFrameStep) dt = 0.0f;
    SetFrameStep(Orvel::Fixed::FromFloat(dt));
    if (!manager->IsSwitchPending() && manager->FrameNavCode() == Orvel::NavCode::Back) {
        if (backStateId != -1)
            GoBack();
        else if (!parent && LayoutUnusable())
            // A screen with nowhere to go back to, shown without its layout
            // (the main menu): Escape ends the game rather than leave it stuck.
            manager->SaveAndQuit(false);
    }
    Orvel::GameState::Update();
    // A hosted game that ended tells the list so, whatever screen follows;
    // the messages about the other players age once a frame.
    if (!parent && NetworkGame::Instance().EndingListed()) NetworkGame::Instance().PollListing();
    if (!parent) ScreenNetworkListener::Instance().Tick(dt);
    // Toilet mode exists only during a network session; its key toggles it
    // once a frame (the top level's update is the frame's last).
    if (!NetworkGame::Instance().IsActive())
        g_toiletMode = false;
    else if (!parent && Profiles::Instance().ToiletPressed())
        g_toiletMode = !g_toiletMode;
    timeInState += dt;
    UpdateIdle();
}

bool BaseState::IdleCountdownRuns() const { return !parent && !subStates.Current() && !subStates.IsSwitchPending(); }

void BaseState::UpdateIdle() {
    if (manager->InputActivity()) {
        idleCountdown = idleTimeout;
        if (g_attractMode) {
            g_attractMode = false;
            manager->SwitchState(StateMenu);
            return;
        }
    }
    if (!IdleCountdownRuns()) {
        // Whoever left it open gets the whole timeout once it closes.
        idleCountdown = idleTimeout;
        return;
    }
    // Nobody waits for a machine in a network game to fall idle.
    if (!NetworkGame::Instance().IsConnected()) idleCountdown -= dt;
    if (idleCountdown >= 0.0f) return;
    idleCountdown = idleTimeout;
    int target;
    switch (static_cast<int>(id)) {
        case StateIntro:
        case StateHostNetGame:
        case StateJoinNetGame: target = StateMenu; break;
        case StateMenu:
            target = StateExtrasInfo;
            flags |= Orvel::StateKeepMedia;
            break;
        case StatePlayerSelect: target = StateLevelSelect; break;
        case StateExtrasInfo:
            target = StatePlayerSelect;
            flags &= ~static_cast<uint32_t>(Orvel::StateKeepMedia);
            break;
        default:
            // The music stops here once the music manager exists.
            target = StateIntro;
            break;
    }
    if (!g_attractMode) {
        g_attractMode = true;
        target = StateIntro;
    }
    manager->SwitchState(target);
}

}  // namespace GAME
