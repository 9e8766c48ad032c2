#pragma once
// The moves of a network session between its phases, made the same way by
// every driver of the session: the screens make them when their players ask
// (a menu item, the lobby's countdown), the headless peer when its options
// say. What a phase does every frame outside the match (the lobby takes
// joins, the victory screen keeps the clients hearing from the host) and a
// client's way into a game (the list's answer, the connection, its retries)
// are here as well; the rounds of the match are NetworkRound's.
#include "engine/core/Fixed.h"

namespace Orvel {
class Settings;
}

namespace GAME {

class NetworkGame;
struct MatchRules;

class NetworkSessionMoves {
public:
    // Host, every lobby frame: takes the joins that came and keeps a listed
    // game on the list (`seconds`: the frame's time).
    static void LobbyFrame(NetworkGame& session, float seconds);
    // Host: the lobby closes its doors for the slot selection; false (and
    // nothing closed) while nobody has joined.
    static bool LeaveLobby(NetworkGame& session);
    // The slot selection may lead on to the level selection.
    static bool SlotsReady(const NetworkGame& session);
    // The rules of a network match on this machine, from the settings. The
    // host first cuts its settings to what the wire carries (a number beyond
    // a byte, a scheme index beyond the list), so that it plays exactly what
    // its clients get; the slots say who plays (people in the taken ones).
    static void ReadMatchRules(NetworkGame& session, Orvel::Settings& settings, MatchRules& rules);
    // Every frame after the match (the victory screen): the host keeps its
    // clients hearing from it; a client drops the frames that still come.
    static void AfterMatchFrame(NetworkGame& session, Orvel::Fixed step);
};

// A client's way into a game once it was opened: the game-server list's
// answer, then the connection to the host, tried every frame; the whole join
// starts again now and then, as long as the host does not answer.
class NetworkJoinRetry {
public:
    enum class State { Trying, Connected, Failed };
    static constexpr float kReopenSeconds = 15.0f;

    // The join starts its retries afresh.
    void Restart() { reopenTimer = kReopenSeconds; }
    // One frame of `seconds`. Failed: the list found no such game, or the
    // join could not be opened again (Status says why).
    State Frame(NetworkGame& session, float seconds);

private:
    float reopenTimer = kReopenSeconds;
};

}  // namespace GAME
