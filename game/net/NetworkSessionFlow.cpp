/*
 * Maps screen state ids to session phases and back, and checks the moves between phases. A driver
 * without screens asks for a move with Request and takes it with Advance; at most one move waits
 * at a time, and a later Request replaces an earlier one.
 */
#include "NetworkSessionFlow.h"

namespace GAME {

NetworkPhase NetworkSessionFlow::PhaseOf(int32_t stateId) {
    switch (stateId) {
        case StateHostNetGame:
        case StateJoinNetGame: return NetworkPhase::Start;
        case StateNetLobby: return NetworkPhase::Lobby;
        case StateColorSelect: return NetworkPhase::Slots;
        case StateLevelSelect: return NetworkPhase::Level;
        case StateInGame: return NetworkPhase::Match;
        case StateVictory: return NetworkPhase::Victory;
        default: return NetworkPhase::None;
    }
}

int32_t NetworkSessionFlow::StateOf(NetworkPhase phase, bool host) {
    switch (phase) {
        case NetworkPhase::Start: return host ? StateHostNetGame : StateJoinNetGame;
        case NetworkPhase::Lobby: return StateNetLobby;
        case NetworkPhase::Slots: return StateColorSelect;
        case NetworkPhase::Level: return StateLevelSelect;
        case NetworkPhase::Match: return StateInGame;
        case NetworkPhase::Victory: return StateVictory;
        case NetworkPhase::None: break;
    }
    // None falls through to -1, since no screen shows it.
    return -1;
}

bool NetworkSessionFlow::Allowed(NetworkPhase from, NetworkPhase to) {
    using P = NetworkPhase;
    // Staying in the same phase is no move, so a Request for the current phase is refused.
    if (from == P::None || to == P::None || from == to) return false;
    // Start can be reached from every phase, for leaving or for being left alone.
    if (to == P::Start) return true;
    switch (from) {
        case P::Start: return to == P::Lobby;
        case P::Lobby: return to == P::Slots;
        case P::Slots: return to == P::Level || to == P::Lobby;
        case P::Level: return to == P::Match || to == P::Slots;
        case P::Match: return to == P::Victory || to == P::Level;
        // Victory leads only back to Level; there is no way from it back into the match.
        case P::Victory: return to == P::Level;
        case P::None: break;
    }
    return false;
}

int32_t NetworkSessionFlow::ClientFollows(int32_t hostState) {
    const NetworkPhase phase = PhaseOf(hostState);
    // For example, a host on StateHostNetGame maps to Start, which a client shows as
    // StateJoinNetGame.
    return phase == NetworkPhase::None ? -1 : StateOf(phase, false);
}

bool NetworkSessionFlow::HostAloneLeaves(int32_t stateId) {
    const NetworkPhase phase = PhaseOf(stateId);
    return phase != NetworkPhase::Start && phase != NetworkPhase::Lobby;
}

bool NetworkSessionFlow::Request(NetworkPhase to) {
    if (!Allowed(current, to)) return false;
    next = to;
    return true;
}

bool NetworkSessionFlow::Advance() {
    // Without a pending Request nothing changes, and current stays as it was.
    if (next == NetworkPhase::None) return false;
    current = next;
    next = NetworkPhase::None;
    return true;
}

}  // namespace GAME
