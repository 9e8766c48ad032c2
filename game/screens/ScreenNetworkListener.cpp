#include "ScreenNetworkListener.h"

#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/Locale.h"
#include "game/profiles/Profile.h"
#include "game/profiles/Profiles.h"
#include "game/screens/InGame.h"
#include "game/screens/LevelSelect.h"
#include "game/screens/NetworkMenus.h"
#include "game/screens/Question.h"
#include "game/screens/Victory.h"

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
    deferredState = -1;
    if (pending ? static_cast<int32_t>(pending->Id()) == stateId
                : current && static_cast<int32_t>(current->Id()) == stateId)
        return;
    // A switch on its way (the last screen's exit still playing) takes no
    // other request: this one follows once it is done, or a host that moved
    // on twice in quick succession would leave this machine behind.
    if (manager->IsSwitchPending()) {
        deferredState = stateId;
        return;
    }
    manager->SwitchState(stateId);
}

ProfileInput ScreenNetworkListener::ReadProfileInput(int32_t profileIndex) {
    // While this machine's players answer a question (leave the match?),
    // their keys choose the answer and steer nobody.
    Orvel::GameState* shown = Orvel::GameManager::Instance()->Current();
    for (Orvel::GameState* s = shown ? shown->SubStates().Current() : nullptr; s; s = s->SubStates().Current())
        if (s->Id() == Question::kStateId) return ProfileInput();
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

void ScreenNetworkListener::Describe(const NetworkPlayerNotice& n, Orvel::StringDynA& out) {
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    const char* name = n.name.CStr();
    switch (n.kind) {
        case NetworkPlayerNotice::Left:
            out.Format(locale.FormatText("net_player_left", "s", "%s has left the game"), name);
            return;
        case NetworkPlayerNotice::AllLeft:
            out.Set(locale.FormatText("net_all_left", "", "Everybody else has left the game"));
            return;
        case NetworkPlayerNotice::HostEndedMatch:
            out.Format(locale.FormatText("net_host_ended_match", "s", "%s has ended the match"), name);
            return;
        case NetworkPlayerNotice::Dropped: break;
    }
    switch (n.reason) {
        case DropReason::NoAnswer:
            out.Format(locale.FormatText("net_dropped_no_answer", "su", "%s was dropped: no answer for %u s"), name,
                       n.seconds);
            return;
        case DropReason::HalfMessage:
            out.Format(locale.FormatText("net_dropped_half_message", "su",
                                         "%s was dropped: a message left unfinished for %u s"),
                       name, n.seconds);
            return;
        case DropReason::TooFarBehind:
            out.Format(locale.FormatText("net_dropped_behind", "su", "%s was dropped: too far behind for %u s"), name,
                       n.seconds);
            return;
        case DropReason::NotReading:
            out.Format(locale.FormatText("net_dropped_not_reading", "s",
                                         "%s was dropped: it does not take what is sent to it"),
                       name);
            return;
        case DropReason::Refused:
            out.Format(locale.FormatText("net_dropped_refused", "s", "%s was dropped: its message was refused"), name);
            return;
        case DropReason::Left:
            out.Format(locale.FormatText("net_player_left", "s", "%s has left the game"), name);
            return;
    }
}

void ScreenNetworkListener::PlayerNotice(const NetworkPlayerNotice& n) {
    // (The session has logged it.)
    if (messages.size() >= kMaxMessages) messages.erase(messages.begin());
    Message m;
    Describe(n, m.text);
    m.secondsLeft = kMessageSeconds;
    messages.push_back(m);
}

void ScreenNetworkListener::Tick(float seconds) {
    for (size_t i = 0; i < messages.size();) {
        messages[i].secondsLeft -= seconds;
        if (messages[i].secondsLeft <= 0.0f)
            messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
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

bool ScreenNetworkListener::NetworkScreenShown() {
    Orvel::GameState* c = Orvel::GameManager::Instance()->Current();
    return dynamic_cast<JoinNetGame*>(c) || dynamic_cast<ColorSelNetGame*>(c) || dynamic_cast<LevelSelect*>(c) ||
           dynamic_cast<InGame*>(c) || dynamic_cast<Victory*>(c);
}

void ScreenNetworkListener::BeforeStates() {
    NetworkGame& session = NetworkGame::Instance();
    if (deferredState >= 0 && !Orvel::GameManager::Instance()->IsSwitchPending()) SwitchToState(deferredState);
    frameReceived = session.IsActive() && NetworkScreenShown();
    const Orvel::GameState* c = Orvel::GameManager::Instance()->Current();
    frameState = c ? static_cast<int32_t>(c->Id()) : -1;
    if (frameReceived) session.BeginFrame();
}

void ScreenNetworkListener::AfterStates() {
    NetworkGame& session = NetworkGame::Instance();
    int32_t current = -1, sub = -1, next = -1;
    StateIds(current, sub, next);
    if (frameReceived && current != frameState) {
        // The switch asked for in this frame was performed in it: the
        // clients learn of it as of a switch on its way, with the data of
        // the screen that was left (the new one's goes with the next frame,
        // and so does a switch the new screen asked for in its first update:
        // the clients follow one switch after the other, as they were made).
        session.EndFrame(frameState, -1, current);
    } else if (frameReceived || NetworkScreenShown()) {
        // Also when a network screen came in this frame, so its first update
        // (and a switch it asked for) goes out now.
        session.EndFrame();
    }
    frameReceived = false;
    frameState = -1;
}

}  // namespace GAME
