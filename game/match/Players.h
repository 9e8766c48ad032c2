#pragma once
// The ten players of a match and the scores of the match.
#include <cstdint>

#include "game/match/Player.h"

namespace GAME {

class MatchSnapshot;
struct MatchRules;

class Players {
public:
    static constexpr int kCount = 10;

    Players();
    Players(const Players&) = delete;
    Players& operator=(const Players&) = delete;

    // The process-wide players of the game.
    static Players& Instance();

    Player& operator[](int i) { return players[i]; }
    const Player& operator[](int i) const { return players[i]; }

    // Modes, team mode and the per-round options of the rules.
    void ApplyRules(const MatchRules& rules);
    void SetModes(const int32_t modes[kCount]);

    // Start of a match: every player and every match value as a new Players
    // has them (then ApplyRules), so that a match never depends on the
    // matches played before it in the same process.
    void ResetForMatch();
    // Start of a round: each active player is reset with the scheme.
    void StartRound(const Scheme& scheme);
    // After the arena placed the players of a new round: each active
    // player's brain starts from its player's place.
    void ResetBrains();
    // One frame for every active player in index order. inputs: ten inputs by
    // slot (human and network players), or null; computer players ignore theirs.
    void UpdateAll(Playfield& playfield, const Scheme& scheme, const ProfileInput* inputs);

    // An active player that is neither dead nor away (warp, jump) stands in (x, y).
    bool AnyPlayerAt(int32_t x, int32_t y) const;
    int32_t ActiveCount() const;

    // The surviving side: the first living player when every living player is
    // on its team (team mode) or it is the only one; null otherwise or when
    // nobody lives. living (optional) receives the number of living players.
    Player* LastSide(int32_t* living = nullptr);
    Player* Leader();
    void AwardRound();
    bool MatchWon();
    void ClearScores();
    void AddTeamKills(int32_t team, int32_t change);

    uint64_t Hash(uint64_t h) const;

    // The players in a match snapshot: the match values, each player and
    // what its brain carries from frame to frame (the carried bombs are the
    // arena's part).
    void TakeSnapshot(MatchSnapshot& out) const;
    // Whether the snapshot's players are in range (modes, states, animations, targets).
    static bool SnapshotValid(const MatchSnapshot& in);
    // Restores what TakeSnapshot took; nobody carries a bomb afterwards
    // until the arena's part hands them back.
    void RestoreSnapshot(const MatchSnapshot& in);

    int32_t teamWins[2] = {};
    int32_t teamKills[2] = {};
    bool teamMode = false;
    bool killsWin = false;
    int32_t gamesToWin = 3;
    bool annihilation = false;
    bool noSleepyPlayers = false;
    Orvel::Fixed bombCountdown = Orvel::Fixed::FromInt(2);
    // Players are drawn in team colours (drawing only; follows the playfield's timer).
    bool teamColours = false;

private:
    Player players[kCount];
};

}  // namespace GAME
