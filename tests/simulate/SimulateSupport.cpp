#include "SimulateSupport.h"

#include "game/match/FieldTypes.h"
#include "support/TestAssets.h"

namespace simtest {

const std::string& FreeDataFolder() { return testassets::FreeDataFolder(); }

bool TestWorlds::LoadWorld(int32_t index, GAME::WorldInfo& out) {
    static const uint32_t kFlags[] = {GAME::WorldTrampolines, GAME::WorldTeleporters, GAME::WorldArrows,
                                      GAME::WorldConveyors, GAME::WorldIce};
    if (index == 0)
        out.flags = 0;
    else if (index == 1)
        out.flags = GAME::WorldTrampolines | GAME::WorldTeleporters | GAME::WorldArrows | GAME::WorldConveyors |
                    GAME::WorldIce;
    else
        out.flags = kFlags[index % 5];
    out.arrowVariant = index % 2;
    GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
    return index >= 0 && index <= 10;
}

MatchResult PlayMatch(GAME::Scheme* scheme, GAME::MatchRules rules, int players, uint32_t seed, int maxRounds) {
    Orvel::RandomGenerator rng(seed);
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::AnimTiming::MakeDefaults(timing);
    GAME::Players roster;
    TestWorlds worlds;
    GAME::Match match(roster, rng, sfx, timing, worlds);
    for (int i = 0; i < GAME::Players::kCount; ++i)
        rules.playerModes[i] = static_cast<int32_t>(i < players ? GAME::PlayerMode::Computer : GAME::PlayerMode::Off);
    MatchResult result;
    result.started = match.Begin(rules, scheme);
    if (!result.started) return result;
    GAME::MatchRunner runner(match);
    const int32_t cap = GAME::MatchRunner::FrameCapFor(match.Rules());
    while (match.Phase() != GAME::MatchPhase::Over && match.RoundsPlayed() < maxRounds) {
        GAME::RoundRecord record;
        const GAME::MatchRunner::Result r = runner.PlayRound(record, cap);
        if (r == GAME::MatchRunner::Result::FrameCap) result.stuck = true;
        if (r != GAME::MatchRunner::Result::Played) break;
        result.rounds.push_back(record);
        match.DismissResult();
    }
    result.over = match.Phase() == GAME::MatchPhase::Over;
    if (GAME::Player* leader = roster.Leader()) result.matchWinner = leader->index;
    result.hash = match.StateHash();
    return result;
}

}  // namespace simtest
