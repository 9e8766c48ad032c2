#pragma once
#include <cstdint>

#include "engine/core/Fixed.h"
#include "engine/core/TString.h"
#include "game/match/Replay.h"

namespace GAME {

class Match;
class Scheme;
class Schemes;

// Plays a loaded replay into a match, one recorded frame at a time, starting
// rounds and dismissing results where the recording did.
class ReplayPlayer {
public:
    enum class Status {
        Playing = 0,   // a frame was played
        Finished = 1,  // every recorded frame was played
        Diverged = 2,  // the match went another way than the recording (see Error)
    };

    explicit ReplayPlayer(const Replay& replay) : replay(&replay) {}

    // The scheme named by the replay in the list, refused when it is missing
    // or differs; null with a reason.
    Scheme* FindScheme(Schemes& schemes, Orvel::StringDynA& error) const;
    // Begins the match with the recorded rules and the scheme (which must
    // hash as recorded). False with a reason.
    bool Begin(Match& match, Scheme& scheme, Orvel::StringDynA& error);
    // Advances to the next recorded frame and plays it.
    Status Step(Match& match);
    // Plays every remaining frame.
    Status PlayToEnd(Match& match);
    // After Finished: whether the match reached the recorded end hash.
    bool EndMatches(const Match& match) const;

    int32_t FramesPlayed() const { return frame; }
    // The recorded step of the next frame (0 when none is left).
    Orvel::Fixed NextStep() const { return replay->StepAt(frame); }
    const Orvel::StringDynA& Error() const { return error; }

private:
    Status Diverge(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const Replay* replay;
    int32_t frame = 0;
    uint32_t nextRound = 0;
    bool finished = false;
    Orvel::StringDynA error;
};

}  // namespace GAME
