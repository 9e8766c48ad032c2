#pragma once
// The network session's view of the screens: state switches go to the game
// manager, local inputs come from the player profiles, and what the player
// must read waits here until a menu shows it.
#include "engine/core/TString.h"
#include "game/net/NetworkGame.h"

namespace GAME {

class ScreenNetworkListener : public NetworkGameListener {
public:
    // The listener the screens install on the session (created on first use).
    static ScreenNetworkListener& Instance();

    void SwitchToState(int32_t stateId) override;
    ProfileInput ReadProfileInput(int32_t profileIndex) override;
    void Notice(const char* text) override;
    void StateIds(int32_t& current, int32_t& sub, int32_t& next) const override;

    // The last notice not yet shown (and forgets it); empty when none.
    bool TakeNotice(Orvel::StringDynA& out);

private:
    Orvel::StringDynA notice;
};

}  // namespace GAME
