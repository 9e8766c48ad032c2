#include "ScreenNetworkListener.h"

#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/Locale.h"
#include "game/profiles/Profile.h"
#include "game/profiles/Profiles.h"

namespace GAME {

ScreenNetworkListener& ScreenNetworkListener::Instance() {
    static ScreenNetworkListener listener;
    return listener;
}

void ScreenNetworkListener::SwitchToState(int32_t stateId) {
    Orvel::GameManager* manager = Orvel::GameManager::Instance();
    // A switch to the shown state would replay its entry; the session asks
    // only for changes, but a late duplicate must not restart a screen.
    const Orvel::GameState* current = manager->Current();
    const Orvel::GameState* pending = manager->Pending();
    if (pending ? static_cast<int32_t>(pending->Id()) == stateId
                : current && static_cast<int32_t>(current->Id()) == stateId)
        return;
    manager->SwitchState(stateId);
}

ProfileInput ScreenNetworkListener::ReadProfileInput(int32_t profileIndex) {
    Profile* p = profileIndex >= 0 ? Profiles::Instance().Get(profileIndex) : nullptr;
    return p ? p->ReadInput() : ProfileInput();
}

void ScreenNetworkListener::Notice(const char* text) {
    // (The session has logged it.) The known ones in the player's language.
    static const struct {
        const char* english;
        const char* key;
    } kKnown[] = {{NetworkGame::kNoticeLostHost, "net_lost"},
                  {NetworkGame::kNoticeHostQuit, "net_host_quit"},
                  {NetworkGame::kNoticeTooSlow, "net_too_slow"},
                  {NetworkGame::kNoticeBusy, "net_busy"}};
    notice.Set(text ? text : "");
    for (const auto& k : kKnown) {
        if (!notice.Equals(k.english)) continue;
        const Orvel::StringDynA& translated = Orvel::LocaleManager::Instance().GetByKey(k.key);
        if (!translated.IsEmpty()) notice.Set(translated.CStr());
    }
}

bool ScreenNetworkListener::TakeNotice(Orvel::StringDynA& out) {
    if (notice.IsEmpty()) return false;
    out.Set(notice.CStr());
    notice.Clear();
    return true;
}

void ScreenNetworkListener::StateIds(int32_t& current, int32_t& sub, int32_t& next) const {
    current = sub = next = -1;
    Orvel::GameManager* manager = Orvel::GameManager::Instance();
    if (Orvel::GameState* c = manager->Current()) {
        current = static_cast<int32_t>(c->Id());
        // The innermost shown message.
        for (Orvel::GameState* s = c->SubStates().Current(); s; s = s->SubStates().Current())
            sub = static_cast<int32_t>(s->Id());
    }
    if (const Orvel::GameState* p = manager->Pending()) next = static_cast<int32_t>(p->Id());
}

}  // namespace GAME
