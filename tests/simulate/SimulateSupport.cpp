/*
 * Plays whole computer-player matches for the simulation tests and spreads many of them over
 * threads. TestWorlds sets each world's specials from its index. PlayMatch builds a match from its
 * own random generator, sound slots, timing, roster and worlds. It then plays rounds through the
 * runner until the match is over, a round does not finish normally, or `maxRounds` is reached, and
 * it records the rounds, the leader and the state hash. PlayMatches hands each setup to
 * ForEachInParallel, and each job writes only its own result slot.
 */
#include "SimulateSupport.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "game/match/FieldTypes.h"

namespace simtest {

bool TestWorlds::LoadWorld(int32_t index, GAME::WorldInfo& out) {
    // Indexes 2 and up cycle through these by index % 5: for example, 7 gives WorldArrows and 5
    // gives WorldTrampolines.
    static const uint32_t kFlags[] = {GAME::WorldTrampolines, GAME::WorldTeleporters, GAME::WorldArrows,
                                      GAME::WorldConveyors, GAME::WorldIce};
    if (index == 0)
        out.flags = 0;
    else if (index == 1)
        out.flags =
            GAME::WorldTrampolines | GAME::WorldTeleporters | GAME::WorldArrows | GAME::WorldConveyors | GAME::WorldIce;
    else
        out.flags = kFlags[index % 5];
    // Odd and even indexes alternate the arrow variant between 1 and 0.
    out.arrowVariant = index % 2;
    GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
    // The world is filled in first, but only indexes 0 to 10 are reported as loadable.
    return index >= 0 && index <= 10;
}

MatchResult PlayMatch(const GAME::Scheme* scheme, GAME::MatchRules rules, int players, uint32_t seed, int maxRounds) {
    // The match works on this private copy, so the caller's scheme is never written and can be
    // shared across threads.
    const std::unique_ptr<GAME::Scheme> own(scheme ? new GAME::Scheme(*scheme) : nullptr);
    Orvel::RandomGenerator rng(seed);
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::AnimTiming::MakeDefaults(timing);
    GAME::Players roster;
    TestWorlds worlds;
    GAME::Match match(roster, rng, sfx, timing, worlds);
    // The first `players` slots play as the computer and the rest are off: with players = 2, slots
    // 0 and 1 play.
    for (int i = 0; i < GAME::Players::kCount; ++i)
        rules.playerModes[i] = static_cast<int32_t>(i < players ? GAME::PlayerMode::Computer : GAME::PlayerMode::Off);
    MatchResult result;
    result.started = match.Begin(rules, own.get());
    if (!result.started) return result;
    GAME::MatchRunner runner(match);
    const int32_t cap = GAME::MatchRunner::FrameCapFor(match.Rules());
    while (match.Phase() != GAME::MatchPhase::Over && match.RoundsPlayed() < maxRounds) {
        GAME::RoundRecord record;
        const GAME::MatchRunner::Result r = runner.PlayRound(record, cap);
        // A round that hits the frame cap marks the match stuck and ends the loop below without
        // recording that round.
        if (r == GAME::MatchRunner::Result::FrameCap) result.stuck = true;
        if (r != GAME::MatchRunner::Result::Played) break;
        result.rounds.push_back(record);
        // Clears the round's result so the next PlayRound can start a new round.
        match.DismissResult();
    }
    result.over = match.Phase() == GAME::MatchPhase::Over;
    // With no leader, matchWinner stays -1.
    if (GAME::Player* leader = roster.Leader()) result.matchWinner = leader->index;
    result.hash = match.StateHash();
    return result;
}

void ForEachInParallel(size_t count, const std::function<void(size_t)>& job) {
    // hardware_concurrency may report 0, so at least one worker is used.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // There are never more workers than jobs, so with 3 jobs on 8 cores only 3 workers run.
    const size_t workers = std::min(cores, count);
    std::atomic<size_t> next{0};
    // Each worker takes the next job as it finishes one: matches differ a lot
    // in length, so a fixed share per worker would leave one idle early.
    auto work = [&] {
        // The atomic post-increment hands each index to exactly one worker; once it passes
        // `count`, every worker stops.
        for (size_t i = next++; i < count; i = next++) job(i);
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is itself a worker.
    for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
}

std::vector<MatchResult> PlayMatches(const std::vector<MatchSetup>& setups) {
    // Sized up front so each job assigns to its own element and the vector is never resized while
    // threads write.
    std::vector<MatchResult> results(setups.size());
    ForEachInParallel(setups.size(), [&](size_t i) {
        const MatchSetup& m = setups[i];
        results[i] = PlayMatch(m.scheme, m.rules, m.players, m.seed, m.maxRounds);
    });
    return results;
}

}  // namespace simtest
