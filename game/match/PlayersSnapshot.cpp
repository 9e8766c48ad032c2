// The players' part of a match snapshot: the match values, each player and
// its brain (what the brain carries from one frame to the next; its search
// tables are made anew in every decision). A carried bomb is the arena's
// (Playfield::TakeSnapshot).
#include "Players.h"

#include "game/match/AI.h"
#include "game/match/MatchSnapshot.h"

namespace GAME {

using Snapshot = MatchSnapshot;

namespace {

// The target is stored as its slot index, or -1 for none, since a pointer means nothing in a
// snapshot.
void SaveBrain(const AI& ai, Snapshot::BrainState& b) {
    b.target = ai.target ? ai.target->index : -1;
    b.targetX = ai.targetX;
    b.targetY = ai.targetY;
    b.goal = ai.goal;
    b.brickGoal = ai.brickGoal;
    b.fleeing = ai.fleeing ? 1 : 0;
    b.rejected = ai.rejected;
    b.rejectTimer = ai.rejectTimer;
    b.retargetTimer = ai.retargetTimer;
    b.lastInputBits = ai.lastInput.bits;
    b.lastInputVertical = ai.lastInput.verticalLast;
    b.stuckFrames = ai.stuckFrames;
    b.idleTime = ai.idleTime;
    b.calmTime = ai.calmTime;
    b.calmEnemies = ai.calmEnemies;
    b.lastStep = ai.lastStep;
    b.crossing = ai.crossing ? 1 : 0;
    b.avoidCell = ai.avoidCell;
    b.avoidTimer = ai.avoidTimer;
    b.lastX = ai.lastX;
    b.lastY = ai.lastY;
}

// b.target indexes players unchecked; SnapshotValid keeps it within -1..kCount-1. The target need
// not be an active player.
void LoadBrain(const Snapshot::BrainState& b, AI& ai, Players& players) {
    ai.target = b.target >= 0 ? &players[b.target] : nullptr;
    ai.targetX = b.targetX;
    ai.targetY = b.targetY;
    ai.goal = b.goal;
    ai.brickGoal = b.brickGoal;
    ai.fleeing = b.fleeing != 0;
    ai.rejected = b.rejected;
    ai.rejectTimer = b.rejectTimer;
    ai.retargetTimer = b.retargetTimer;
    ai.lastInput.bits = b.lastInputBits;
    ai.lastInput.verticalLast = static_cast<uint8_t>(b.lastInputVertical);
    ai.stuckFrames = b.stuckFrames;
    ai.idleTime = b.idleTime;
    ai.calmTime = b.calmTime;
    ai.calmEnemies = b.calmEnemies;
    ai.lastStep = b.lastStep;
    ai.crossing = b.crossing != 0;
    ai.avoidCell = b.avoidCell;
    ai.avoidTimer = b.avoidTimer;
    ai.lastX = b.lastX;
    ai.lastY = b.lastY;
}

// Copies every per-player field except index and profileIndex; the record's place in the array is
// the slot index, and LoadPlayer leaves both as they are. selfKills is kept here although the hash
// skips it.
void SavePlayer(const Player& p, Snapshot::PlayerState& s) {
    s.mode = p.mode;
    for (int a = 0; a < AnimCount; ++a) s.animTimes[a] = p.animTimes[a];
    s.animIndex = p.animIndex;
    s.flameLength = p.flameLength;
    s.bombCapacity = p.bombCapacity;
    s.bombsInPlay = p.bombsInPlay;
    s.state = static_cast<int32_t>(p.state);
    s.specialTimer = p.specialTimer;
    s.sleepTimer = p.sleepTimer;
    s.finished = p.finished ? 1 : 0;
    s.speed = p.speed;
    s.lungeTimer = p.lungeTimer;
    s.lungeDirection = p.lungeDirection;
    s.blockedDirections = p.blockedDirections;
    s.lastInputBits = p.lastInput.bits;
    s.lastInputVertical = p.lastInput.verticalLast;
    s.diseases = p.diseases;
    s.diseaseTimer = p.diseaseTimer;
    s.extras = p.extras;
    for (int k = 0; k < kExtraKindCount; ++k) s.extraCounts[k] = p.extraCounts[k];
    s.heldBomb = -1;  // the arena's part gives the carried bomb its index
    s.layRetry = p.layRetry ? 1 : 0;
    s.alpha = p.alpha;
    s.rotation = p.rotation;
    s.shadowAlpha = p.shadowAlpha;
    s.tauntTimer = p.tauntTimer;
    s.annihilation = p.annihilation ? 1 : 0;
    s.autofireTimer = p.autofireTimer;
    s.slideX = p.slideX;
    s.slideY = p.slideY;
    s.wins = p.wins;
    s.kills = p.kills;
    s.selfKills = p.selfKills;
    s.triggerBombsLeft = p.triggerBombsLeft;
    s.position = p.position;
    // A player without a brain writes a default BrainState, so the record is fully defined
    // whatever the slot held.
    if (p.ai)
        SaveBrain(*p.ai, s.brain);
    else
        s.brain = Snapshot::BrainState();
}

// Needs a snapshot that passed SnapshotValid: state is cast to PlayerState and the brain target
// indexes players with no check here.
void LoadPlayer(const Snapshot::PlayerState& s, Player& p, Players& players) {
    p.mode = s.mode;
    for (int a = 0; a < AnimCount; ++a) p.animTimes[a] = s.animTimes[a];
    p.animIndex = s.animIndex;
    p.flameLength = s.flameLength;
    p.bombCapacity = s.bombCapacity;
    p.bombsInPlay = s.bombsInPlay;
    p.state = static_cast<PlayerState>(s.state);
    p.specialTimer = s.specialTimer;
    p.sleepTimer = s.sleepTimer;
    p.finished = s.finished != 0;
    p.speed = s.speed;
    p.lungeTimer = s.lungeTimer;
    p.lungeDirection = s.lungeDirection;
    p.blockedDirections = s.blockedDirections;
    p.lastInput.bits = s.lastInputBits;
    p.lastInput.verticalLast = static_cast<uint8_t>(s.lastInputVertical);
    p.diseases = s.diseases;
    p.diseaseTimer = s.diseaseTimer;
    p.extras = s.extras;
    for (int k = 0; k < kExtraKindCount; ++k) p.extraCounts[k] = s.extraCounts[k];
    // Bomb objects belong to the playfield, so the pointer is cleared rather than rebuilt from the
    // record.
    p.heldBomb = nullptr;  // the arena hands it back
    p.layRetry = s.layRetry != 0;
    p.alpha = s.alpha;
    p.rotation = s.rotation;
    p.shadowAlpha = s.shadowAlpha;
    p.tauntTimer = s.tauntTimer;
    p.annihilation = s.annihilation != 0;
    p.autofireTimer = s.autofireTimer;
    p.slideX = s.slideX;
    p.slideY = s.slideY;
    p.wins = s.wins;
    p.kills = s.kills;
    p.selfKills = s.selfKills;
    p.triggerBombsLeft = s.triggerBombsLeft;
    p.position = s.position;
    // A brain in the record is dropped when the slot has no AI.
    if (p.ai) LoadBrain(s.brain, *p.ai, players);
}

}  // namespace

// Match values first, then each slot by index, so out.players[i] always belongs to players[i].
void Players::TakeSnapshot(MatchSnapshot& out) const {
    Snapshot::RosterState& r = out.roster;
    r.teamWins[0] = teamWins[0];
    r.teamWins[1] = teamWins[1];
    r.teamKills[0] = teamKills[0];
    r.teamKills[1] = teamKills[1];
    r.teamMode = teamMode;
    r.killsWin = killsWin;
    r.gamesToWin = gamesToWin;
    r.annihilation = annihilation;
    r.noSleepyPlayers = noSleepyPlayers;
    r.bombCountdown = bombCountdown;
    r.teamColours = teamColours;
    for (int i = 0; i < kCount; ++i) SavePlayer(players[i], out.players[i]);
}

// Checks only the fields used as enum values or indexes: mode, state, the animation and the brain
// target. Counts, timers, extras and positions are taken as stored. All ten records are checked,
// active or not.
bool Players::SnapshotValid(const MatchSnapshot& in) {
    for (const Snapshot::PlayerState& s : in.players) {
        if (s.mode < static_cast<int32_t>(PlayerMode::Off) || s.mode > static_cast<int32_t>(PlayerMode::Human))
            return false;
        if (s.state < static_cast<int32_t>(PlayerState::Alive) || s.state > static_cast<int32_t>(PlayerState::JumpDown))
            return false;
        // The animation indexes the timing table.
        if (s.animIndex < 0 || s.animIndex >= AnimCount) return false;
        if (s.brain.target < -1 || s.brain.target >= kCount) return false;
    }
    return true;
}

// Does no checking of its own, so the snapshot should already have passed SnapshotValid. Any
// nonzero stored flag reads as true.
void Players::RestoreSnapshot(const MatchSnapshot& in) {
    const Snapshot::RosterState& r = in.roster;
    teamWins[0] = r.teamWins[0];
    teamWins[1] = r.teamWins[1];
    teamKills[0] = r.teamKills[0];
    teamKills[1] = r.teamKills[1];
    teamMode = r.teamMode != 0;
    killsWin = r.killsWin != 0;
    gamesToWin = r.gamesToWin;
    annihilation = r.annihilation != 0;
    noSleepyPlayers = r.noSleepyPlayers != 0;
    bombCountdown = r.bombCountdown;
    teamColours = r.teamColours != 0;
    // *this is passed so that restored brain targets point into these same players.
    for (int i = 0; i < kCount; ++i) LoadPlayer(in.players[i], players[i], *this);
}

}  // namespace GAME
