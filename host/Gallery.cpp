#include "Gallery.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/PathBuilder.h"

#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/Settings.h"
#include "engine/input/AutoConfigInput.h"
#include "engine/input/Input.h"
#include "engine/input/InputTrigger.h"
#include "engine/net/Socket.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"
#include "game/profiles/Profile.h"
#include "game/profiles/Profiles.h"
#include "game/screens/InGame.h"
#include "game/screens/ScreenNetworkListener.h"

namespace {

enum Prepare {
    None = 0,
    Players = 1,
    DrawMessage = 2,
    ResultMessage = 3,
    BindingDialog = 4,  // the key-binding dialog over the controls, for the first profile
    PausedMatch = 5,
    HostSession = 6,     // a network game hosted on this machine (no listing), for the lobby
    SlotSelection = 7,   // the hosted game's slot selection, once its client is in
    JoinedSession = 8,   // a game of a headless host peer joined from here, for a client's lobby
    PlayerMessages = 9,  // the match with messages about the other players of a network game
};

// Every screen a person meets, in the order of a visit; the farewell ends it.
const Gallery::Shot kShots[] = {
    {GAME::StateIntro, "intro", None},
    {GAME::StateMenu, "menu", None},
    {GAME::StateOptions, "options", None},
    {GAME::StateControls, "controls", None},
    {GAME::StateControls, "controls_binding", BindingDialog},
    {GAME::StatePlayerSelect, "player_select", Players},
    {GAME::StateLevelSelect, "level_select", None},
    {GAME::StateInGame, "ingame", Players},
    {GAME::StateInGame, "ingame_paused", PausedMatch},
    {GAME::StateInGame, "ingame_player_messages", PlayerMessages},
    {GAME::StateDraw, "ingame_draw", DrawMessage},
    {GAME::StateResult, "ingame_result", ResultMessage},
    {GAME::StateVictory, "victory", None},
    // The credits scroll in from below: some of them are up after a few seconds.
    {GAME::StateCredits, "credits", None, 6.0f},
    {GAME::StateExtrasInfo, "extrasinfo", None},
    {GAME::StateHostNetGame, "network_start", None},
    {GAME::StateNetLobby, "network_lobby", HostSession},
    {GAME::StateColorSelect, "network_slots", SlotSelection},
    {GAME::StateNetLobby, "network_lobby_joined", JoinedSession},
    {GAME::StateJoinNetGame, "network_join", None},
    {GAME::StateError, "error", None},
};
constexpr uint32_t kShotCount = sizeof(kShots) / sizeof(kShots[0]);
const char* const kLanguages[] = {"en", "de"};

enum Stage { WaitSetup, WaitIntro, Switch, WaitScreen, Settle, Farewell, FarewellSettle, SetupAgain, Done };

// The frames the asset preparation shows before its picture is taken.
constexpr long kSetupFrames = 12;

}  // namespace

Gallery::Gallery(const char* f, bool reloadEach) : folder(f), reload(reloadEach) { ::mkdir(f, 0755); }

Gallery::~Gallery() { StopClient(); }

void Gallery::Reload() {
    // What the manager does when the language changes: every layout shown
    // is rebuilt keeping its state, and the fonts' glyphs are made anew
    // (in the next frame's update, before the screen's own).
    Orvel::GameManager::Instance()->OnLocaleLoaded();
    reloaded = true;
}

bool Gallery::ShootPair(HostWindow& host, const char* name) {
    if (!reload) {
        Shoot(host, name);
        return true;
    }
    if (!reloaded) {
        Shoot(host, name);
        Reload();
        return false;
    }
    path.Format("%s_reloaded", name);
    const Orvel::StringDynA second(path);
    Shoot(host, second.CStr());
    reloaded = false;
    return true;
}

void Gallery::StartClient(uint16_t port) {
    StartPeer({"join", "--address", "127.0.0.1", "--port", std::to_string(port), "--nick", "Ben", "--slots", "1"});
}

void Gallery::StartHostPeer(uint16_t port) {
    // It waits in its lobby (for one client, then for far more frames than
    // the picture needs) until the next screen ends it.
    StartPeer({"host", "--port", std::to_string(port), "--nick", "Hana", "--clients", "1", "--slots", "0",
               "--lobby-frames", "100000"});
}

void Gallery::StartPeer(const std::vector<std::string>& roleArgs) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    Orvel::PathBuilder& paths = Orvel::PathBuilder::Instance();
    const std::string res = paths.Build("", Orvel::RootResources).CStr();
    const std::string data = paths.BuildData("").CStr();
    std::vector<std::string> args = {self, "--net-peer"};
    args.insert(args.end(), roleArgs.begin(), roleArgs.end());
    for (const char* a : {"--wait", "60", "--quiet", "--res"}) args.push_back(a);
    args.insert(args.end(), {res, "--data", data});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own output would only repeat what the pictures show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&client, self, &actions, nullptr, argv.data(), ::environ) != 0) client = 0;
    posix_spawn_file_actions_destroy(&actions);
}

void Gallery::StopClient() {
    if (client <= 0) return;
    // The session's end makes it leave; it is told to if it has not.
    if (waitpid(client, nullptr, WNOHANG) == 0) {
        kill(client, SIGTERM);
        waitpid(client, nullptr, 0);
    }
    client = 0;
}

void Gallery::Undo() {
    // What the last shot set up that the next screen must not find.
    Orvel::Input* input = Orvel::Input::Main();
    if (bindingShown && input) {
        input->StopAutoConfig();
        GAME::Profile* first = GAME::Profiles::Instance().Get(0);
        for (int a = 0; first && a < GAME::ActionCount; ++a)
            if (Orvel::InputTrigger* t = first->Trigger(a)) t->binding = savedBindings[a];
        bindingShown = false;
    }
    Orvel::GameState* current = Orvel::GameManager::Instance()->Current();
    if (auto* match = dynamic_cast<GAME::InGame*>(current)) match->SetPaused(false);
    GAME::ScreenNetworkListener::Instance().ClearMessages();
}

void Gallery::Prepare(int what) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    if (what == BindingDialog) {
        // Forced, the dialog clears the six bindings it asks for: they are
        // kept here and given back once the picture is taken.
        GAME::Profile* first = GAME::Profiles::Instance().Get(0);
        Orvel::Input* input = Orvel::Input::Main();
        if (!first || !input) return;
        for (int a = 0; a < GAME::ActionCount; ++a)
            if (const Orvel::InputTrigger* t = first->Trigger(a)) savedBindings[a] = t->binding;
        bindingShown = input->StartAutoConfig(first->Index(), 1, true, first->ShownName().CStr());
    }
    if (what == HostSession) {
        // Hosted without a name, the game is not listed anywhere; port 0 takes
        // a free one. A headless peer of this program joins it, as a second
        // machine would.
        GAME::NetworkGame& net = GAME::NetworkGame::Instance();
        // Shown only: the router is not asked to open the port.
        net.AllowPortMapping(false);
        if (!net.IsActive() && net.Open(true, 0, GAME::NetworkGame::kProductId, "", "", "Gallery"))
            StartClient(net.Port());
    }
    if (what == SlotSelection) {
        GAME::NetworkGame& net = GAME::NetworkGame::Instance();
        net.CloseListening();
        // This machine's first profile takes slot 1, as a person would here
        // (an unnamed profile with its empty name, shown as "Player 1").
        const GAME::Profile* first = GAME::Profiles::Instance().Get(0);
        net.ClaimSlot(0, 0, first ? first->Name().CStr() : "Gallery");
    }
    if (what == JoinedSession) {
        // This machine joins a game that a headless peer hosts on a free
        // port: the lobby as a client sees it.
        GAME::NetworkGame::Instance().Reset();
        StopClient();
        Orvel::Socket probe;
        joinPort = probe.Listen(0) ? probe.LocalPort() : 0;
        probe.Close();
        if (joinPort) StartHostPeer(joinPort);
    }
    if (what == PlayerMessages) {
        // What a host's players read when a client was dropped and another left.
        GAME::NetworkPlayerNotice dropped;
        dropped.kind = GAME::NetworkPlayerNotice::Dropped;
        dropped.reason = GAME::DropReason::NoAnswer;
        dropped.seconds = 5;
        dropped.name.Set("Ben");
        GAME::NetworkPlayerNotice left;
        left.kind = GAME::NetworkPlayerNotice::Left;
        left.name.Set("Hana");
        GAME::ScreenNetworkListener::Instance().PlayerNotice(dropped);
        GAME::ScreenNetworkListener::Instance().PlayerNotice(left);
    }
    if (what == Players) {
        // One person (the first profile, when there is one) and three computer players.
        GAME::Profiles& profiles = GAME::Profiles::Instance();
        const GAME::Profile* first = profiles.Count() ? profiles.Get(0) : nullptr;
        s.SetInt("player_0_mode", first ? 2 : 1);
        s.Set("player_0_profile", first ? first->Name().CStr() : "");
        for (int i = 1; i < 10; ++i) {
            Orvel::StringDynA key;
            key.Format("player_%d_mode", i);
            s.SetInt(key.CStr(), i < 4 ? 1 : 0);
        }
    }
}

void Gallery::Shoot(HostWindow& host, const char* name) {
    path.Format("%s/%s_%s.png", folder.CStr(), name, kLanguages[language]);
    host.RequestScreenshot(path.CStr());
    ++written;
    std::printf("gallery: %s\n", path.CStr());
}

void Gallery::AfterUpdate(HostWindow& host, long frame) {
    Orvel::GameManager* manager = Orvel::GameManager::Instance();
    Orvel::GameState* current = manager->Current();
    const int id = current ? static_cast<int>(current->Id()) : -1;
    ++waited;
    switch (stage) {
        case WaitSetup:
            if (frame == 1) {
                Orvel::Settings& settings = Orvel::Settings::Instance();
                wasFullscreen = settings.Get("fullscreen").ToBool();
                if (wasFullscreen) settings.SetBool("fullscreen", false);
            }
            // The preparation's progress, a few frames in.
            if (id == GAME::StateSetup && !manager->IsSwitchPending()) {
                if (++setupFrames >= kSetupFrames && ShootPair(host, "setup")) {
                    stage = WaitIntro;
                    waited = 0;
                }
            } else if ((id == GAME::StateIntro || id == GAME::StateError) && !manager->IsSwitchPending()) {
                // It went by before its picture (or ended on the error screen).
                stage = WaitIntro;
            }
            break;
        case WaitIntro:
            if (id == GAME::StateError && !manager->IsSwitchPending()) {
                std::fprintf(stderr, "gallery: the game stopped on its error screen\n");
                Shoot(host, "error_at_start");
                failed = true;
                stage = Done;
            } else if (id == GAME::StateIntro && !manager->IsSwitchPending()) {
                stage = Switch;
            }
            break;
        case Switch: {
            const Shot& s = kShots[shot];
            Undo();
            // Out of the network screens the hosted game ends.
            if (s.state != GAME::StateNetLobby && s.state != GAME::StateColorSelect &&
                GAME::NetworkGame::Instance().IsActive()) {
                GAME::NetworkGame::Instance().Reset();
                StopClient();
            }
            Prepare(s.prepare);
            if (s.prepare == PausedMatch) {
                if (auto* match = dynamic_cast<GAME::InGame*>(current)) match->SetPaused(true);
            } else if (s.prepare == DrawMessage || s.prepare == ResultMessage) {
                // The messages are the match's own: opened on its level.
                if (current && id == GAME::StateInGame) current->SubStates().RequestSwitch(s.state);
            } else if (id != s.state) {
                manager->SwitchState(s.state);
            }
            stage = WaitScreen;
            waited = 0;
            break;
        }
        case WaitScreen: {
            const Shot& s = kShots[shot];
            int shown = id;
            if ((s.state == GAME::StateDraw || s.state == GAME::StateResult) && current) {
                Orvel::GameState* sub = current->SubStates().Current();
                shown = sub ? static_cast<int>(sub->Id()) : -1;
            }
            // The key-binding dialog is taken once it asks for the first key.
            const Orvel::AutoConfigInput* dialog = Orvel::Input::Main() ? Orvel::Input::Main()->AutoConfig() : nullptr;
            bool ready =
                s.prepare != BindingDialog || (dialog && dialog->GetPhase() == Orvel::AutoConfigInput::PhaseWaiting);
            // The network screens are taken with the joined peer in them (its slot claimed).
            const GAME::NetworkGame& net = GAME::NetworkGame::Instance();
            if (s.prepare == HostSession) ready = net.ClientCount() > 0;
            if (s.prepare == JoinedSession) {
                // Tried until the peer listens; ready with its lobby list (the host and this one).
                if (!net.IsActive() && joinPort)
                    GAME::NetworkGame::Instance().Open(false, joinPort, GAME::NetworkGame::kProductId, "127.0.0.1", "",
                                                       "Gallery");
                ready = net.IsConnected() && net.ClientCount() >= 2;
            }
            if (s.prepare == SlotSelection) ready = !net.Slot(1).IsFree();
            if (shown == s.state && !manager->IsSwitchPending() && ready) {
                stage = Settle;
                settled = host.GameSeconds();
            }
            break;
        }
        case Settle: {
            const float settle = kShots[shot].settle > 0.0f ? kShots[shot].settle : kSettleSeconds;
            if (host.GameSeconds() - settled >= settle && ShootPair(host, kShots[shot].name)) {
                stage = Switch;
                waited = 0;
                if (++shot == kShotCount) {
                    shot = 0;
                    Undo();
                    // Each language ends with the farewell.
                    stage = Farewell;
                }
            }
            break;
        }
        case Farewell:
            if (GAME::NetworkGame::Instance().IsActive()) GAME::NetworkGame::Instance().Reset();
            StopClient();
            manager->SwitchState(GAME::StateBye);
            stage = FarewellSettle;
            settled = -1.0f;
            break;
        case FarewellSettle:
            if (id == GAME::StateBye && !manager->IsSwitchPending()) {
                if (settled < 0.0f) settled = host.GameSeconds();
                // The farewell ends the program by itself after a moment
                // (2.2 s): the next language's preparation comes before.
                if (host.GameSeconds() - settled >= 0.8f && ShootPair(host, "bye")) {
                    if (++language == 2) {
                        // Back to English settings for whoever plays next.
                        Orvel::Settings::Instance().Set("language", kLanguages[0]);
                        language = 0;
                        stage = Done;
                    } else {
                        Orvel::Settings::Instance().Set("language", kLanguages[language]);
                        stage = SetupAgain;
                    }
                }
            }
            break;
        case SetupAgain:
            // The asset preparation once more, in the next language: with
            // everything converted it only reads, and leads to the intro.
            manager->SwitchState(GAME::StateSetup);
            setupFrames = 0;
            stage = WaitSetup;
            waited = 0;
            break;
        case Done:
            if (host.ScreenshotPending()) break;
            StopClient();
            // The screen mode the player had, saved as the program ends.
            if (wasFullscreen) Orvel::Settings::Instance().SetBool("fullscreen", true);
            host.Stop(failed ? 1 : 0);
            break;
    }
    if (stage != Done && waited > kMaxWaitFrames) {
        std::fprintf(stderr, "gallery: screen %d did not show (stage %d, showing %d)\n",
                     stage >= Switch && stage <= Settle ? kShots[shot].state : -1, stage, id);
        failed = true;
        stage = Done;
    }
}
