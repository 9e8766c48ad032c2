/*
 * Builds a replay while a match is played. BeginMatch stores the sanitized rules and the scheme's
 * name and hash, and RoundStarted adds each round's generator position. Frame records the inputs
 * and folds equal time steps into runs, and EndMatch keeps the last state hash seen. The recorder
 * keeps the reader's limits: once `overflow` is set, no more frames are recorded, so Save writes
 * only a recording the reader would accept.
 */
#include "ReplayRecorder.h"

#include <cstring>

#include "game/match/Match.h"
#include "game/match/ReplayFormat.h"
#include "game/match/Scheme.h"

namespace GAME {

void ReplayRecorder::BeginMatch(const MatchRules& rules, const Scheme& scheme) {
    replay.Clear();
    // A version set on the recorder takes the place of the running program's.
    replay.programVersion = versionSet ? programVersion : Replay::ProgramVersion();
    replay.rules = rules;
    // The reader sanitizes the rules after the modes line, so the same is done here.
    replay.rules.Sanitize();
    const char* name = scheme.fileName.CStr();
    if (ReplayFormat::GoodSchemeName(name, std::strlen(name)))
        replay.schemeFile = scheme.fileName;
    else
        replay.schemeFile.Clear();
    replay.schemeHash = Replay::SchemeHash(scheme);
    begun = true;
    ended = false;
    lastHash = 0;
    // A scheme without a usable name could not be found again.
    overflow = replay.schemeFile.IsEmpty();
}

void ReplayRecorder::RoundStarted(const Match& match) {
    if (!begun || ended) return;
    ReplayRound r;
    r.seed = match.RoundSeed();
    r.draws = match.RoundDraws();
    r.world = match.RoundWorld();
    // A round the reader would refuse stops the recording.
    if (replay.rounds.size() >= Replay::kMaxRounds || r.draws > Replay::kMaxDraws || r.world < 0 || r.world > 10) {
        overflow = true;
        return;
    }
    replay.rounds.push_back(r);
    // A hash is taken here too, so a round that ends before any frame still leaves an end hash.
    lastHash = match.StateHash();
}

void ReplayRecorder::Frame(Orvel::Fixed step, const ProfileInput inputs[InputScript::kSlots], const Match& match) {
    if (!begun || ended || overflow) return;
    lastHash = match.StateHash();
    // A recording the reader would refuse is not made.
    if (replay.frames >= Replay::FrameCeiling(replay.rules, replay.rounds.size()) || replay.rounds.empty() ||
        step.Raw() < 0) {
        overflow = true;
        return;
    }
    ProfileInput none[InputScript::kSlots];
    replay.inputs.Record(replay.frames, inputs ? inputs : none);
    // Equal steps extend the last run: 65536, 65536, 32768 give the runs (65536, 2) and (32768,
    // 1).
    if (!replay.steps.empty() && replay.steps.back().raw == step.Raw()) {
        ++replay.steps.back().count;
    } else {
        if (replay.steps.size() >= Replay::kMaxStepRuns) {
            overflow = true;
            return;
        }
        ReplayStepRun run;
        run.raw = step.Raw();
        run.count = 1;
        replay.steps.push_back(run);
    }
    ++replay.frames;
}

void ReplayRecorder::EndMatch() {
    if (!begun || ended) return;
    // The end hash is the last one seen by RoundStarted or Frame, not the match's state when this
    // is called.
    replay.endHash = lastHash;
    ended = true;
}

bool ReplayRecorder::Save(const char* path, Orvel::StringDynA& error) const {
    if (!Complete()) {
        error.Set(!begun || !ended ? "no finished match to save"
                                   : "the match could not be recorded completely (a limit of the replay format)");
        return false;
    }
    return replay.Save(path, error);
}

}  // namespace GAME
