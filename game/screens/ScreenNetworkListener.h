#pragma once
// The network session's view of the screens: state switches go to the game
// manager, local inputs come from the player profiles, and what the player
// must read waits here until a menu shows it. What happens to the other
// players (left, dropped, the host ended the match) is shown over any screen
// for a few seconds (BaseState draws it).
#include <vector>

#include "engine/app/FrameHook.h"
#include "engine/core/TString.h"
#include "game/net/NetworkGame.h"

namespace GAME {

// It is also the game manager's frame hook: once a frame, while a network
// session is active and a screen that takes part in it (the lobby, the
// colour selection, the level selection, the match, the victory screen) is
// shown, the session takes in what arrived before the state tree updates and
// sends after it. Message boxes are updated inside the state tree and only
// leave chunks in the session's buffer, so they go out with the frame.
class ScreenNetworkListener : public NetworkGameListener, public Orvel::FrameHook {
public:
    // The listener the screens install on the session (created on first use).
    static ScreenNetworkListener& Instance();

    void SwitchToState(int32_t stateId) override;
    ProfileInput ReadProfileInput(int32_t profileIndex) override;
    void Notice(const char* text) override;
    void StateIds(int32_t& current, int32_t& sub, int32_t& next) const override;

    void PlayerNotice(const NetworkPlayerNotice& notice) override;

    // Orvel::FrameHook
    void BeforeStates() override;
    void AfterStates() override;
    // The shown top-level screen takes part in a network game.
    static bool NetworkScreenShown();

    // The last notice not yet shown (and forgets it); empty when none.
    bool TakeNotice(Orvel::StringDynA& out);

    // The messages about the other players, oldest first, each shown this
    // long; at most kMaxMessages (a new one pushes out the oldest).
    static constexpr float kMessageSeconds = 5.0f;
    static constexpr size_t kMaxMessages = 3;
    struct Message {
        Orvel::StringDynA text;
        float secondsLeft = 0.0f;
    };
    const std::vector<Message>& Messages() const { return messages; }
    // Once a frame: the messages age, and go when their time is up.
    void Tick(float seconds);
    void ClearMessages() { messages.clear(); }
    // A notice in the player's language.
    static void Describe(const NetworkPlayerNotice& notice, Orvel::StringDynA& out);

private:
    Orvel::StringDynA notice;
    std::vector<Message> messages;
    // The session took in this frame's messages (BeforeStates), with this
    // top-level screen shown.
    bool frameReceived = false;
    int32_t frameState = -1;
    // A switch the session asked for while another was on its way (-1: none).
    int32_t deferredState = -1;
};

}  // namespace GAME
