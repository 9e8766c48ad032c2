#pragma once
// The flow of a network session: the phases it goes through (start or join
// menu, lobby, slot selection, level selection, match, victory) and the moves
// between them. On the wire and in the state tree a phase is the id of the
// screen that shows it (chunk 9 carries it), so the screens and the headless
// peer drive the same flow: the screens by switching states, the headless
// peer through a NetworkSessionFlow of its own.
#include <cstdint>

#include "game/match/MatchTypes.h"

namespace GAME {

enum class NetworkPhase : uint8_t {
    None,   // no screen of the session
    Start,  // the host's start menu, a client's join menu
    Lobby,
    Slots,  // the slot (colour) selection
    Level,  // the level selection
    Match,
    Victory,
};

class NetworkSessionFlow {
public:
    // The phase a screen's state id shows.
    static NetworkPhase PhaseOf(int32_t stateId);
    // The screen that shows a phase on a host or on a client (-1 for None).
    static int32_t StateOf(NetworkPhase phase, bool host);
    // The moves the host leads its session through: forward one phase, back
    // one (the menus' back), from the victory to the next level selection,
    // and from anywhere back to the start menu (leaving, or left alone).
    static bool Allowed(NetworkPhase from, NetworkPhase to);
    static bool Allowed(int32_t fromState, int32_t toState) { return Allowed(PhaseOf(fromState), PhaseOf(toState)); }
    // A client's check of the host's state switch (chunk 9): the screen it
    // switches to, or -1 when the host asks for a screen outside the session
    // (the asset preparation, the farewell, a message, the menus outside the
    // game), which a client never follows. The host's start menu is a
    // client's join menu.
    static int32_t ClientFollows(int32_t hostState);
    // Whether a host left without clients on this screen returns to its start
    // menu: everywhere but in the start and join menus and the lobby, where
    // clients are awaited.
    static bool HostAloneLeaves(int32_t stateId);

    // A flow of its own, for a driver without screens. It starts in `phase`.
    explicit NetworkSessionFlow(NetworkPhase phase = NetworkPhase::Lobby, bool host = true)
        : current(phase), isHost(host) {}
    NetworkPhase Current() const { return current; }
    NetworkPhase Next() const { return next; }
    int32_t CurrentState() const { return StateOf(current, isHost); }
    // -1 when no move is pending.
    int32_t NextState() const { return next == NetworkPhase::None ? -1 : StateOf(next, isHost); }
    // Asks for a move, taken by Advance at the end of the frame; false (and
    // nothing asked) when the flow does not allow it.
    bool Request(NetworkPhase to);
    // Takes the pending move; false when there was none.
    bool Advance();
    // Goes straight to a phase (a client following its host, whose switch
    // was checked by ClientFollows).
    void Follow(NetworkPhase to) {
        current = to;
        next = NetworkPhase::None;
    }

private:
    NetworkPhase current;
    NetworkPhase next = NetworkPhase::None;
    bool isHost;
};

}  // namespace GAME
