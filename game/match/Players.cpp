/*
 * Holds the ten player slots, each given its slot index at construction, and the match-wide
 * values: rules, team scores and options. A match runs ResetForMatch and then ApplyRules. Each
 * round, StartRound resets the active players before the arena places them, and ResetBrains
 * follows. Each frame, UpdateAll steps the players. At a round's end, AwardRound and MatchWon read
 * who survived through LastSide. Hash folds the match values and then every player in slot order
 * into one value, so the order of mixing decides the result.
 */
#include "Players.h"

#include "game/match/AI.h"
#include "game/match/MatchRules.h"
#include "game/match/Playfield.h"
#include "game/match/StateHash.h"

namespace GAME {

using Orvel::Fixed;

Players::Players() {
    for (int i = 0; i < kCount; ++i) players[i].index = i;
}

Players& Players::Instance() {
    // Created on the first call and never deleted here, so it stays usable until the process
    // exits.
    static Players* instance = new Players();
    return *instance;
}

void Players::SetModes(const int32_t modes[kCount]) {
    for (int i = 0; i < kCount; ++i) {
        int32_t m = modes[i];
        // Any mode outside Off..Human becomes Off.
        if (m < static_cast<int32_t>(PlayerMode::Off) || m > static_cast<int32_t>(PlayerMode::Human))
            m = static_cast<int32_t>(PlayerMode::Off);
        players[i].mode = m;
    }
}

void Players::ApplyRules(const MatchRules& rules) {
    // Sanitised on a copy, leaving the caller's rules as they were.
    MatchRules r = rules;
    r.Sanitize();
    SetModes(r.playerModes);
    teamMode = r.teamMode;
    killsWin = r.killsWin;
    gamesToWin = r.gamesToWin;
    annihilation = r.annihilation;
    noSleepyPlayers = r.noSleepyPlayers;
    bombCountdown = Fixed::FromInt(r.bombCountdown);
}

void Players::ResetForMatch() {
    for (Player& p : players) p.ResetForMatch();
    ClearScores();
    teamMode = false;
    killsWin = false;
    gamesToWin = 3;
    annihilation = false;
    noSleepyPlayers = false;
    bombCountdown = Fixed::FromInt(2);
    teamColours = false;
}

void Players::StartRound(const Scheme& scheme) {
    teamColours = false;
    for (Player& p : players)
        if (p.IsActive()) p.Reset(scheme, annihilation);
}

void Players::ResetBrains() {
    for (Player& p : players)
        if (p.IsActive() && p.ai) p.ai->Reset();
}

void Players::UpdateAll(Playfield& playfield, const Scheme& scheme, const ProfileInput* inputs) {
    // The danger map is built once before anyone moves, so every player this frame reads the same
    // map. Players then act in index order, so a lower slot's move is already done when a higher
    // slot runs.
    playfield.UpdateDangerMap();
    for (Player& p : players) {
        if (!p.IsActive()) continue;
        const bool computer = p.mode == static_cast<int32_t>(PlayerMode::Computer);
        // Null input for computer players, and for everyone when no inputs are given.
        p.Update(inputs && !computer ? &inputs[p.index] : nullptr, playfield, *this, scheme);
    }
    // Outside team mode teamColours keeps the false that StartRound set. In team mode it is on
    // while the playfield's teamColourTimer is negative.
    if (teamMode) teamColours = playfield.teamColourTimer < Fixed();
}

bool Players::AnyPlayerAt(int32_t x, int32_t y) const {
    for (const Player& p : players)
        if (p.IsActive() && p.IsAlive() && p.position.cellX == x && p.position.cellY == y) return true;
    return false;
}

int32_t Players::ActiveCount() const {
    int32_t n = 0;
    for (const Player& p : players)
        if (p.IsActive()) ++n;
    return n;
}

Player* Players::LastSide(int32_t* living) {
    Player* candidate = nullptr;
    bool split = false;
    int32_t count = 0;
    for (Player& p : players) {
        if (!p.IsActive() || p.IsDead()) continue;
        ++count;
        // The first living player becomes the candidate. Any later living one splits the side
        // unless team mode holds and it shares the candidate's team. Example: in team mode with
        // slots 2 and 4 alive the result is slot 2; with slot 3 alive as well, it is null.
        if (!candidate)
            candidate = &p;
        else if (!teamMode || p.Team() != candidate->Team())
            split = true;
    }
    // count covers every living player, also once the side is split.
    if (living) *living = count;
    return split ? nullptr : candidate;
}

Player* Players::Leader() {
    if (teamMode) {
        // Slots 0 and 1 stand for teams 0 and 1, since Team() is index & 1; a tie gives null.
        const int32_t* v = killsWin ? teamKills : teamWins;
        if (v[0] > v[1]) return &players[0];
        if (v[1] > v[0]) return &players[1];
        return nullptr;
    }
    Player* best = nullptr;
    for (Player& p : players) {
        if (!p.IsActive()) continue;
        // Strict comparison: on a tie the lower slot keeps the lead, and null comes back only with
        // no active player.
        if (!best || (killsWin ? p.kills > best->kills : p.wins > best->wins)) best = &p;
    }
    return best;
}

void Players::AwardRound() {
    // A draw, or several sides still standing, awards nothing.
    if (Player* p = LastSide()) {
        ++p->wins;
        ++teamWins[p->Team()];
    }
}

bool Players::MatchWon() {
    if (teamMode) return (teamWins[0] > teamWins[1] ? teamWins[0] : teamWins[1]) >= gamesToWin;
    Player* p = LastSide();
    // Outside team mode only the single survivor's wins count; with no single survivor, 0 is
    // compared.
    return (p ? p->wins : 0) >= gamesToWin;
}

void Players::ClearScores() {
    for (Player& p : players) p.wins = p.kills = p.selfKills = 0;
    teamWins[0] = teamWins[1] = 0;
    teamKills[0] = teamKills[1] = 0;
}

// team & 1 keeps the index in 0..1; change may be negative.
void Players::AddTeamKills(int32_t team, int32_t change) { teamKills[team & 1] += change; }

uint64_t Players::Hash(uint64_t h) const {
    h = HashMixInt(h, teamWins[0]);
    h = HashMixInt(h, teamWins[1]);
    h = HashMixInt(h, teamKills[0]);
    h = HashMixInt(h, teamKills[1]);
    h = HashMix(h, static_cast<uint64_t>(teamMode) | static_cast<uint64_t>(killsWin) << 1 |
                       static_cast<uint64_t>(annihilation) << 2 | static_cast<uint64_t>(noSleepyPlayers) << 3 |
                       static_cast<uint64_t>(teamColours) << 4);
    h = HashMixInt(h, gamesToWin);
    h = HashMix(h, bombCountdown);
    for (const Player& p : players) h = p.Hash(h);
    return h;
}

// Mixes the fields in a fixed order, leaving out profileIndex and selfKills; the position enters
// as x and y only.
uint64_t Player::Hash(uint64_t h) const {
    h = HashMixInt(h, mode);
    h = HashMixInt(h, index);
    for (const Fixed& t : animTimes) h = HashMix(h, t);
    h = HashMixInt(h, animIndex);
    h = HashMixInt(h, flameLength);
    h = HashMixInt(h, bombCapacity);
    h = HashMixInt(h, bombsInPlay);
    h = HashMixInt(h, static_cast<int32_t>(state));
    h = HashMix(h, specialTimer);
    h = HashMix(h, sleepTimer);
    h = HashMixInt(h, finished);
    h = HashMix(h, speed);
    h = HashMix(h, lungeTimer);
    h = HashMixInt(h, lungeDirection);
    h = HashMix(h, blockedDirections);
    h = HashMixInt(h, lastInput.bits);
    h = HashMixInt(h, lastInput.verticalLast);
    h = HashMix(h, diseases);
    h = HashMix(h, diseaseTimer);
    h = HashMix(h, extras);
    for (int32_t c : extraCounts) h = HashMixInt(h, c);
    h = HashMixInt(h, layRetry);
    if (heldBomb) {
        // All of it: the carrier may drop it as it is (moving, somebody
        // else's, jelly), and it goes off with its own flame.
        h = HashMixInt(h, heldBomb->kind);
        h = heldBomb->Hash(h);
    } else {
        // The -1 in place of the bomb keeps carrying and not carrying apart in the hash.
        h = HashMixInt(h, -1);
    }
    h = HashMix(h, alpha);
    h = HashMix(h, rotation);
    h = HashMix(h, shadowAlpha);
    h = HashMix(h, tauntTimer);
    h = HashMixInt(h, annihilation);
    h = HashMix(h, autofireTimer);
    h = HashMix(h, slideX);
    h = HashMix(h, slideY);
    h = HashMixInt(h, wins);
    h = HashMixInt(h, kills);
    h = HashMixInt(h, triggerBombsLeft);
    h = HashMix(h, position.x);
    h = HashMix(h, position.y);
    // The brain is mixed in only when the player has one.
    if (ai) h = ai->Hash(h);
    return h;
}

}  // namespace GAME
