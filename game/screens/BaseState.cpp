#include "BaseState.h"

#include <cstdio>

#include "engine/app/AudioOutput.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/app/GameManager.h"
#include "engine/app/VersionInfo.h"
#include "engine/app/Layout.h"
#include "engine/core/Fixed.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/layout/LayoutScene.h"
#include "game/match/FrameStep.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"
#include "game/profiles/Profiles.h"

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
        case StateIntro: case StateInGame: case StateDraw: case StateResult:
        case StateBye: case StateSetup: case StateError:
            return {kEnter, kExit};
        case StateMenu: case StateVictory:
            return {kEnter, kExit2};
        case StatePlayerSelect: case StateColorSelect:
            return {previousTopLevel == StateMenu ? kEnter : kEnter2, kExit2};
        default:
            return {kEnter2, kExit2};
    }
}

float IdleTimeoutFor(int id) {
    switch (id) {
        case StateIntro: case StateInGame: case StateBye: return 5000.0f;
        case StateOptions: case StateExtrasInfo: return 120.0f;
        case StateSetup: case StateError: return 50000.0f;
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
        Orvel::Layout* layout = Orvel::Layout::Create();
        layout->Load(o.file);
        SetLayout(o.slot, layout);
        // Reading a file blocks; its time must not reach the game.
        manager->ResetTimers();
    }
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
    if (!manager->IsSwitchPending() && manager->FrameNavCode() == Orvel::NavCode::Back && backStateId != -1)
        GoBack();
    Orvel::GameState::Update();
    // Toilet mode exists only during a network session; its key toggles it
    // once a frame (the top level's update is the frame's last).
    if (!NetworkGame::Instance().IsActive())
        g_toiletMode = false;
    else if (!parent && Profiles::Instance().ToiletPressed())
        g_toiletMode = !g_toiletMode;
    timeInState += dt;
    UpdateIdle();
}

void BaseState::UpdateIdle() {
    if (manager->InputActivity()) {
        idleCountdown = idleTimeout;
        if (g_attractMode) {
            g_attractMode = false;
            manager->SwitchState(StateMenu);
            return;
        }
    }
    // Nobody waits for a machine in a network game to fall idle.
    if (!NetworkGame::Instance().IsConnected()) idleCountdown -= dt;
    if (idleCountdown >= 0.0f) return;
    idleCountdown = idleTimeout;
    int target;
    switch (static_cast<int>(id)) {
        case StateIntro: case StateHostNetGame: case StateJoinNetGame:
            target = StateMenu;
            break;
        case StateMenu:
            target = StateExtrasInfo;
            flags |= Orvel::StateKeepMedia;
            break;
        case StatePlayerSelect:
            target = StateLevelSelect;
            break;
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
