#pragma once
// Plays the rounds of a match without any screen, one fixed frame step after
// another, and keeps a record of each round as seen from outside: how it
// ended, who won, and what the players did (bombs laid, extras taken, deaths
// by cause). The record only reads the match state, so a recorded match is
// the same match an unrecorded one would be. The headless simulation prints
// these records; tests use them to check that computer players really play.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "game/match/Match.h"

namespace GAME {

enum class RoundEnd : int32_t {
    None = 0,          // not ended (the round hit the frame cap)
    LastSurvivor = 1,  // one side left, the end countdown ran out
    Time = 2,          // the round clock reached 0
    HurryWalls = 3,    // a falling hurry wall made the deciding kill
    EveryoneDied = 4,  // nobody left, no hurry wall involved
};

// "last-survivor", "time", "hurry-walls", "everyone-died" ("none" otherwise).
const char* RoundEndName(RoundEnd end);

struct RoundRecord {
    static constexpr int kSlots = 10;

    int32_t round = 0;    // 1 for the first round of the match
    int32_t frames = 0;   // frames played
    int32_t winner = -1;  // slot awarded the round, -1 when nobody was
    RoundEnd end = RoundEnd::None;
    int32_t kills[kSlots] = {};  // change of each slot's kill score during the round
    int32_t deaths = 0;
    int32_t killedByOthers = 0;  // by a flame of another player (team mates included)
    int32_t ownBombDeaths = 0;   // by a flame of the player's own bomb
    int32_t wallDeaths = 0;      // under a falling hurry wall
    int32_t otherDeaths = 0;     // anything else (a flame without owner)
    int32_t bombsLaid = 0;       // counted from the players' bombs in play
    int32_t extrasTaken = 0;
    int32_t hurryWalls = 0;
};

// Sees every frame of a round as it is played, after the frame: measuring
// tools count there what the round record does not keep.
class RoundObserver {
public:
    virtual ~RoundObserver() = default;
    virtual void AfterFrame(Match& match) = 0;
};

class MatchRunner {
public:
    // The frame step: a fixed 1/60 s, so results never depend on speed.
    static constexpr Orvel::Fixed kStep = Orvel::Fixed::FromRaw(Orvel::Fixed::kOne / 60);
    static constexpr int32_t kFramesPerSecond = 60;

    enum class Result : int32_t {
        Played = 0,    // the round ended; `record` describes it
        NoStart = 1,   // the match is not waiting for a round, or the world did not load
        FrameCap = 2,  // the round did not end within the frame cap (a fault)
    };

    explicit MatchRunner(Match& match) : match(&match) {}

    // The largest number of frames a round of these rules may take before it
    // counts as stuck: the clock plus a minute, or ten minutes without a clock.
    static int32_t FrameCapFor(const MatchRules& rules);

    // Starts the next round and plays it to its end (no input: computer
    // players play, other players stand). On success the match is in
    // RoundWon or RoundDraw; the caller dismisses the result. The observer,
    // when given, sees the match after every frame (it must not change it).
    Result PlayRound(RoundRecord& record, int32_t frameCap, RoundObserver* observer = nullptr);

private:
    struct Snapshot {
        bool dead[RoundRecord::kSlots] = {};
        int32_t bombsInPlay[RoundRecord::kSlots] = {};
        int32_t extrasTaken[RoundRecord::kSlots] = {};
    };
    void Take(Snapshot& s) const;
    // Counts what changed since `before`; true when a hurry wall killed someone.
    bool Count(const Snapshot& before, RoundRecord& record) const;

    Match* match;
};

}  // namespace GAME
