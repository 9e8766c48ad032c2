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
    if (p.ai)
        SaveBrain(*p.ai, s.brain);
    else
        s.brain = Snapshot::BrainState();
}

}  // namespace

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

}  // namespace GAME
