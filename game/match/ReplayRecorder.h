#pragma once
#include <cstdint>

#include "engine/core/Fixed.h"
#include "engine/core/TString.h"
#include "game/match/InputScript.h"
#include "game/match/MatchRules.h"
#include "game/match/Replay.h"

namespace GAME {

class Match;
class Scheme;

// Builds a replay while a match is played: BeginMatch after Match::Begin,
// RoundStarted after each successful Match::StartRound, Frame right after
// every Match::Frame call made while the match was in the Playing phase
// (with that call's step and inputs), and EndMatch once no more frames come
// (the match over, or left). The end hash is the match state right after the
// last frame or round start: what the screens draw from the generator
// between rounds or after the match does not count.
class ReplayRecorder {
public:
    void BeginMatch(const MatchRules& rules, const Scheme& scheme);
    void RoundStarted(const Match& match);
    void Frame(Orvel::Fixed step, const ProfileInput inputs[InputScript::kSlots], const Match& match);
    void EndMatch();

    // A match with at least one round was recorded and ended, and nothing
    // overflowed a cap.
    bool Complete() const {
        return begun && ended && !overflow && !replay.rounds.empty() && !replay.inputs.Incomplete();
    }
    const Replay& Recorded() const { return replay; }
    // Writes the replay; false with a reason when it is not Complete or the
    // file cannot be written.
    bool Save(const char* path, Orvel::StringDynA& error) const;
    // The program version written into replays (tests; normally VersionInfo's).
    void SetProgramVersion(uint32_t version) {
        programVersion = version;
        versionSet = true;
    }

private:
    Replay replay;
    bool begun = false;
    bool ended = false;
    bool overflow = false;
    uint64_t lastHash = 0;  // the state after the last frame or round start
    uint32_t programVersion = 0;
    bool versionSet = false;
};

}  // namespace GAME
