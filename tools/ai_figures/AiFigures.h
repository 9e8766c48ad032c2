#pragma once
// How well the computer players play, in numbers: whole matches on a set of
// schemes, played with the match runner and watched frame by frame. Counts
// who died of what, how long the players stood still, how often they kicked,
// punched and fired trigger bombs while they had those extras, and which
// rounds without a clock never ended.
#include <cstdint>
#include <string>

#include "game/match/MatchRules.h"

namespace GAME {
class Match;
class Scheme;
}  // namespace GAME

namespace AiFigures {

struct Counts {
    int32_t matches = 0;
    int32_t rounds = 0;
    int32_t deaths = 0;
    int32_t ownBombs = 0;  // by a flame of the player's own bomb
    int32_t byOthers = 0;  // by a flame of another player
    int32_t walls = 0;     // under a hurry wall
    int32_t other = 0;
    int64_t aliveFrames = 0;  // player-frames alive
    int64_t stillFrames = 0;  // of those, frames without moving at all
    int32_t kicks = 0, punches = 0, triggers = 0;
    int64_t kickFrames = 0, punchFrames = 0, triggerFrames = 0;  // player-frames alive holding the extra
    int32_t stalled = 0;                                         // rounds that hit the frame cap
    int32_t stalledApart = 0;  // of those, rounds where walls kept the living players apart

    void Add(const Counts& o);
    // "12.5" style percentage of part in whole ("-" when whole is 0).
    static std::string Percent(int64_t part, int64_t whole);
};

// Plays one match of `players` computer players (player modes are set here)
// on the scheme with the rules, from the seed, until it is won or maxRounds
// rounds are played, and adds what it saw to `counts`. frameCap 0 takes the
// runner's cap for the rules. False when the match could not start.
bool PlayMatch(GAME::Scheme* scheme, GAME::MatchRules rules, int32_t players, uint32_t seed, int32_t maxRounds,
               int32_t frameCap, Counts& counts);

// Whether two living players stand in cells joined by a way that no solid
// wall blocks (bricks, bombs and flames go away in time).
bool LivingPlayersCanMeet(GAME::Match& match);

}  // namespace AiFigures
