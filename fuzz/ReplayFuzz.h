#pragma once
// What both replay fuzz targets do with a replay the reader accepted: it must
// be within the caps, write back to the same text, and play into a match
// without harm (a frame budget keeps each run short).
#include <cstddef>
#include <cstdint>

#include "engine/core/RandomGenerator.h"
#include "engine/core/TString.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/Players.h"
#include "game/match/Replay.h"
#include "game/match/ReplayPlayer.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace replay_fuzz {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

class PlainWorlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        out.flags = static_cast<uint32_t>(index) & 31u;
        out.arrowVariant = index & 1;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return index >= 0 && index <= 10;
    }
};

// A refused input leaves the replay empty with a reason.
inline void CheckRefused(const GAME::Replay& replay, const Orvel::StringDynA& error) {
    Check(!error.IsEmpty());
    Check(replay.frames == 0 && replay.rounds.empty() && replay.steps.empty());
}

inline void CheckAndPlay(GAME::Replay& replay) {
    Orvel::StringDynA error;
    Check(replay.rounds.size() <= GAME::Replay::kMaxRounds);
    Check(replay.steps.size() <= GAME::Replay::kMaxStepRuns);
    Check(replay.frames <= GAME::Replay::FrameCeiling(replay.rules, replay.rounds.size()));
    int64_t total = 0;
    for (const GAME::ReplayStepRun& s : replay.steps) {
        Check(s.count >= 1 && s.raw >= 0);
        total += s.count;
    }
    Check(total == replay.frames);
    for (const GAME::ReplayRound& r : replay.rounds)
        Check(r.world >= 0 && r.world <= 10 && r.draws <= GAME::Replay::kMaxDraws);
    Check(replay.inputs.LastFrame() < replay.frames);

    Orvel::StringDynA text;
    replay.Write(text);
    GAME::Replay back;
    Check(back.Parse(text.CStr(), text.Length(), error));
    Orvel::StringDynA again;
    back.Write(again);
    Check(again == text);

    // Played on a small scheme: any rules, seeds and steps the reader lets
    // through must be safe to play (a few hundred frames at most here).
    GAME::Scheme scheme;
    scheme.Parse("-R,1,.#:#:#:#:#:#:#.\n-R,5,:::::::::::::::\n-S,0,0,0\n-S,1,14,10\n");
    scheme.fileName = replay.schemeFile;
    replay.schemeHash = GAME::Replay::SchemeHash(scheme);
    // Skipping a far generator position takes long: keep the runs short.
    for (GAME::ReplayRound& r : replay.rounds) r.draws &= 0xFFFFF;
    Orvel::RandomGenerator rng(1);
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::AnimTiming::MakeDefaults(timing);
    GAME::Players players;
    PlainWorlds worlds;
    GAME::Match match(players, rng, sfx, timing, worlds);
    GAME::ReplayPlayer player(replay);
    if (!player.Begin(match, scheme, error)) return;
    for (int i = 0; i < 400; ++i)
        if (player.Step(match) != GAME::ReplayPlayer::Status::Playing) break;
}

}  // namespace replay_fuzz
