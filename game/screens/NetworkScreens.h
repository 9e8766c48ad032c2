#pragma once
// The four screens of network play, in their places of the state tree: hosting
// and joining a game, the lobby and the colour selection. The network session
// behind them comes with network play; until then each shows its layout and
// leads back with Escape.
#include "BaseState.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class MenuNetworkGame_Start : public BaseState {
public:
    MenuNetworkGame_Start() : BaseState(StateHostNetGame, "layout_network_game_start.xml", StateMenu) {
        flags |= Orvel::StateKeepMedia;
    }
};

class MenuNetworkGame_Join : public BaseState {
public:
    MenuNetworkGame_Join() : BaseState(StateJoinNetGame, "layout_network_game_join.xml", StateMenu) {
        flags |= Orvel::StateKeepMedia;
    }
};

class JoinNetGame : public BaseState {
public:
    JoinNetGame() : BaseState(StateNetLobby, "layout_join_net_game.xml", StateHostNetGame) {}
};

class ColorSelNetGame : public BaseState {
public:
    ColorSelNetGame() : BaseState(StateColorSelect, "layout_colorsel_net_game.xml", StateNetLobby) {}
};

}  // namespace GAME
