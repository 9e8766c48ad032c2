#pragma once
// A network match's rounds, one display frame at a time, as every machine of
// the session plays them: the match screen and the headless network peer
// both drive their match through this one class, so a window and a headless
// machine play the rounds the same way.
//
// Host: it starts each round (the seed goes out), sends a frame with its
// frame time and the ten inputs every display frame while the round plays,
// an empty step while the game is paused, and the frames that keep its
// clients hearing from it while a result is shown; when its result closes
// (its player's key, or the headless peer's count) the clients are told and
// the next round starts. Client: it plays what the host sent, in order; its
// result closes when its boxes follow the host's, or at the latest when the
// host's next round start comes. A client that leaves the match for another
// screen of the session first plays what the host played before it left, so
// a machine that lags ends the match with the host's scores.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/net/NetworkMatchStep.h"

namespace GAME {

class Match;
class NetworkGame;

class NetworkRound {
public:
    // What a display frame did, for the screen to show it.
    enum class Event : uint8_t {
        None,
        RoundStarted,  // a round was built; its play begins
        RoundEnded,    // the round was won or drawn: its result is shown now
        ResultClosed,  // the result closed and another round follows
        MatchOver,     // the result of the match's last round closed
    };

    // All borrowed; they must outlive the round.
    NetworkRound(NetworkGame& session, Match& match, Orvel::RandomGenerator& rng);

    // One display frame of the match. `step` is the host's frame time (a
    // client plays the host's). `closeResult`: the result shown on this
    // machine closes now (host: its clients are told; client: its boxes
    // followed the host's).
    Event Frame(Orvel::Fixed step, bool closeResult);
    // Client: the match is left for another screen. What the host played of
    // it before it left, this machine plays now; the number of frames played.
    int Leave();

    // A round's result is shown (won or drawn).
    bool ResultShown() const;
    // The match is won and its last result closed.
    bool Over() const;
    NetworkMatchStep& Step() { return step; }
    const NetworkMatchStep& Step() const { return step; }

private:
    // The event of a round that stopped playing in this frame.
    Event AfterPlay() const;

    NetworkGame* session;
    Match* match;
    NetworkMatchStep step;
};

}  // namespace GAME
