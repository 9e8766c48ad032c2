#include "Gallery.h"

#include <cstdio>
#include <sys/stat.h>

#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/Settings.h"
#include "game/match/MatchTypes.h"
#include "game/profiles/Profile.h"
#include "game/profiles/Profiles.h"

namespace {

enum Prepare { None = 0, Players = 1, DrawMessage = 2, ResultMessage = 3 };

// Every screen a person meets, in the order of a visit; the farewell ends it.
const Gallery::Shot kShots[] = {
    {GAME::StateIntro, "intro", None},
    {GAME::StateMenu, "menu", None},
    {GAME::StateOptions, "options", None},
    {GAME::StateControls, "controls", None},
    {GAME::StatePlayerSelect, "player_select", Players},
    {GAME::StateLevelSelect, "level_select", None},
    {GAME::StateInGame, "ingame", Players},
    {GAME::StateDraw, "ingame_draw", DrawMessage},
    {GAME::StateResult, "ingame_result", ResultMessage},
    {GAME::StateVictory, "victory", None},
    // The credits scroll in from below: some of them are up after a few seconds.
    {GAME::StateCredits, "credits", None, 6.0f},
    {GAME::StateExtrasInfo, "extrasinfo", None},
    {GAME::StateHostNetGame, "network_start", None},
    {GAME::StateJoinNetGame, "network_join", None},
    {GAME::StateError, "error", None},
};
constexpr uint32_t kShotCount = sizeof(kShots) / sizeof(kShots[0]);
const char* const kLanguages[] = {"en", "de"};

enum Stage { WaitSetup, WaitIntro, Switch, WaitScreen, Settle, Farewell, FarewellSettle, Done };

}  // namespace

Gallery::Gallery(const char* f, bool reloadEach) : folder(f), reload(reloadEach) { ::mkdir(f, 0755); }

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

void Gallery::Prepare(int what) {
    Orvel::Settings& s = Orvel::Settings::Instance();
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
            if (id == GAME::StateSetup && frame >= 12) {
                if (ShootPair(host, "setup")) {
                    stage = WaitIntro;
                    waited = 0;
                }
            } else if (id == GAME::StateIntro || id == GAME::StateError) {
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
            Prepare(s.prepare);
            if (s.prepare == DrawMessage || s.prepare == ResultMessage) {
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
            if (shown == s.state && !manager->IsSwitchPending()) {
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
                    if (++language == 2) {
                        stage = Farewell;
                    } else {
                        Orvel::Settings::Instance().Set("language", kLanguages[language]);
                    }
                }
            }
            break;
        }
        case Farewell:
            // Back to English settings for whoever plays next.
            Orvel::Settings::Instance().Set("language", kLanguages[0]);
            language = 0;
            manager->SwitchState(GAME::StateBye);
            stage = FarewellSettle;
            settled = -1.0f;
            break;
        case FarewellSettle:
            if (id == GAME::StateBye && !manager->IsSwitchPending()) {
                if (settled < 0.0f) settled = host.GameSeconds();
                // The farewell ends the program by itself after a moment.
                if (host.GameSeconds() - settled >= 0.8f) {
                    Shoot(host, "bye");
                    stage = Done;
                }
            }
            break;
        case Done:
            if (host.ScreenshotPending()) break;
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
