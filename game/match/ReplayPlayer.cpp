/*
 * Drives a match from a loaded replay. FindScheme picks the scheme with the recorded name and
 * hash, and Begin resets the player and starts the match with the recorded rules. Step, called
 * until it stops returning Playing, starts each recorded round from its generator position,
 * dismisses results and plays one recorded frame per call. EndMatches then compares the final
 * state hash. The first divergence is kept in `error`, so every later Step returns Diverged until
 * Begin clears it.
 */
#include "ReplayPlayer.h"

#include <cstdarg>

#include "game/match/Match.h"
#include "game/match/Scheme.h"
#include "game/match/Schemes.h"

namespace GAME {

// Formats the reason into `error`. Because Step checks `error` first, the player stays diverged
// from here on.
ReplayPlayer::Status ReplayPlayer::Diverge(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    error.FormatV(fmt, args);
    va_end(args);
    return Status::Diverged;
}

Scheme* ReplayPlayer::FindScheme(Schemes& schemes, Orvel::StringDynA& why) const {
    for (uint32_t i = 0; i < schemes.Count(); ++i) {
        Scheme* s = schemes.Get(i);
        if (!s || !s->fileName.Equals(replay->schemeFile)) continue;
        // A name match whose hash differs is refused at once; the search does not go on to a later
        // scheme with the same file name.
        if (Replay::SchemeHash(*s) != replay->schemeHash) {
            why.Format("the scheme %s differs from the one the match was played on", replay->schemeFile.CStr());
            return nullptr;
        }
        return s;
    }
    why.Format("the scheme %s is not there", replay->schemeFile.CStr());
    return nullptr;
}

bool ReplayPlayer::Begin(Match& match, Scheme& scheme, Orvel::StringDynA& why) {
    frame = 0;
    nextRound = 0;
    finished = false;
    error.Clear();
    if (Replay::SchemeHash(scheme) != replay->schemeHash) {
        why.Format("the scheme %s differs from the one the match was played on", scheme.fileName.CStr());
        return false;
    }
    if (!match.Begin(replay->rules, &scheme)) {
        why.Set("the match cannot begin");
        return false;
    }
    return true;
}

ReplayPlayer::Status ReplayPlayer::Step(Match& match) {
    if (!error.IsEmpty()) return Status::Diverged;
    if (finished) return Status::Finished;
    const uint32_t roundCount = static_cast<uint32_t>(replay->rounds.size());
    // At most: dismiss a result, start a round, play a frame.
    for (int pass = 0; pass < 3; ++pass) {
        switch (match.Phase()) {
            case MatchPhase::Playing: {
                // With the recording used up, the loop ends and the checks below decide. The match
                // may still be Playing, and only EndMatches tells whether it agreed.
                if (frame >= replay->frames) break;
                ProfileInput inputs[InputScript::kSlots];
                replay->inputs.InputsAt(frame, inputs);
                match.Frame(replay->StepAt(frame), inputs);
                ++frame;
                return Status::Playing;
            }
            case MatchPhase::RoundWon:
            case MatchPhase::RoundDraw:
                // No recorded round is left, so the result stays standing, as it did when the
                // recording stopped.
                if (nextRound >= roundCount) break;
                match.DismissResult();
                // Dismissing the result ended the match while the recording still holds at least
                // one more round to start.
                if (match.Phase() == MatchPhase::Over)
                    return Diverge("the match ended after round %d, the recording goes on", match.RoundsPlayed());
                continue;
            case MatchPhase::StartRound: {
                if (nextRound >= roundCount) break;
                const ReplayRound& r = replay->rounds[nextRound];
                if (!match.StartRound(r.seed, r.draws))
                    return Diverge("round %u cannot start (world %d cannot be loaded)", nextRound + 1,
                                   static_cast<int>(r.world));
                // The world the match loaded from the recorded generator position must be the
                // recorded one.
                if (match.RoundWorld() != r.world)
                    return Diverge("round %u was played in world %d, not %d", nextRound + 1, static_cast<int>(r.world),
                                   static_cast<int>(match.RoundWorld()));
                ++nextRound;
                continue;
            }
            case MatchPhase::Over: break;
        }
        // A `break` inside the switch lands here and leaves the loop; only `continue` moves to the
        // next pass. After a won round, pass 0 dismisses the result, pass 1 starts the round and
        // pass 2 plays a frame.
        break;
    }
    // Nothing more can be played: the recording must be used up.
    if (frame < replay->frames)
        return Diverge("the match ended at frame %d, the recording has %d frames", static_cast<int>(frame),
                       static_cast<int>(replay->frames));
    // Every frame was played, but rounds the recording started were never reached.
    if (nextRound < roundCount) return Diverge("the match reached %u of the %u rounds recorded", nextRound, roundCount);
    finished = true;
    return Status::Finished;
}

ReplayPlayer::Status ReplayPlayer::PlayToEnd(Match& match) {
    Status s;
    while ((s = Step(match)) == Status::Playing) {}
    return s;
}

// This is false before Finished, even when the hashes agree.
bool ReplayPlayer::EndMatches(const Match& match) const { return finished && match.StateHash() == replay->endHash; }

}  // namespace GAME
