/*
 * Holds the phase moves that every session driver shares. Lobby frames act only on a host, and
 * LeaveLobby stops listening only once someone has joined. NetworkJoinRetry takes a client from
 * the list's answer to a connected socket, and opens the join afresh whenever kReopenSeconds pass
 * without a connection.
 */
#include "NetworkSessionMoves.h"

#include "engine/core/Settings.h"
#include "game/match/MatchRules.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkMatchStep.h"

namespace GAME {

void NetworkSessionMoves::LobbyFrame(NetworkGame& session, float seconds) {
    if (!session.IsHost()) return;
    session.AcceptClients(NetworkGame::kMaxClients);
    session.KeepListed(seconds);
}

bool NetworkSessionMoves::LeaveLobby(NetworkGame& session) {
    if (!session.IsHost() || session.ClientCount() == 0) return false;
    session.CloseListening();
    return true;
}

bool NetworkSessionMoves::SlotsReady(const NetworkGame& session) { return session.EverybodyHasASlot(); }

void NetworkSessionMoves::ReadMatchRules(NetworkGame& session, Orvel::Settings& settings, MatchRules& rules) {
    if (session.IsHost()) {
        // This runs before ReadSettings, so the host's rules are read from the values already cut.
        NetworkGame_MapAndRules wire;
        wire.Collect(settings);
        wire.Store(settings);
    }
    rules.ReadSettings(settings);
    ApplyNetworkModes(session, rules);
}

void NetworkSessionMoves::AfterMatchFrame(NetworkGame& session, Orvel::Fixed step) {
    if (session.IsHost()) session.FrameSync(step);
    if (session.IsClient()) session.DropStaleFrames();
}

NetworkJoinRetry::State NetworkJoinRetry::Frame(NetworkGame& session, float seconds) {
    if (session.IsOpening()) {
        // The list's answer comes beside the frames.
        session.PollListing();
        if (session.IsOpening()) return State::Trying;
        if (!session.IsActive()) return State::Failed;
    }
    // A session that turned out to be a host rather than a client counts as connected.
    if (!session.IsClient()) return session.IsHost() ? State::Connected : State::Failed;
    if (session.ConnectToHost()) return State::Connected;
    reopenTimer -= seconds;
    // With 15 seconds and frames of 1/60 s, about 900 failed tries pass before the list is asked
    // again.
    if (reopenTimer >= 0.0f) return State::Trying;
    reopenTimer = kReopenSeconds;
    // A listed game may have moved: the list is asked again.
    if (!session.Open()) return State::Failed;
    return State::Trying;
}

}  // namespace GAME
