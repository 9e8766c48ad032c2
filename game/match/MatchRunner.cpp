/*
 * Runs one round headless, stepping the match with a fixed step and no input until it leaves
 * Playing. After every frame it compares a small per-slot snapshot (dead, bombs in play, extras
 * taken) with the one taken after the frame before, to count what happened. At the end the winner,
 * the kill changes, the hurry walls and the end cause are read from the match and the arena.
 */
#include "MatchRunner.h"

#include "game/match/Explosion.h"
#include "game/match/Field.h"
#include "game/match/Players.h"

namespace GAME {

using Orvel::Fixed;

namespace {

constexpr int32_t kSecondsWithoutClock = 600;
constexpr int32_t kSecondsAfterClock = 60;

}  // namespace

const char* RoundEndName(RoundEnd end) {
    switch (end) {
        case RoundEnd::LastSurvivor: return "last-survivor";
        case RoundEnd::Time: return "time";
        case RoundEnd::HurryWalls: return "hurry-walls";
        case RoundEnd::EveryoneDied: return "everyone-died";
        default: return "none";
    }
}

int32_t MatchRunner::FrameCapFor(const MatchRules& rules) {
    MatchRules r = rules;
    // Sanitize works on a copy, so a negative clock counts as none. Example: 180 s gives (180 +
    // 60) * 60 = 14400 frames; no clock gives 600 * 60 = 36000.
    r.Sanitize();
    // The get-ready pause and the end countdown fit easily in the extra minute.
    const int32_t seconds = r.matchTime > 0 ? r.matchTime + kSecondsAfterClock : kSecondsWithoutClock;
    return seconds * kFramesPerSecond;
}

void MatchRunner::Take(Snapshot& s) const {
    const Players& players = match->Roster();
    for (int i = 0; i < RoundRecord::kSlots; ++i) {
        const Player& p = players[i];
        s.dead[i] = p.IsDead();
        s.bombsInPlay[i] = p.bombsInPlay;
        int32_t taken = 0;
        // The sum over every kind of extra the player holds.
        for (int32_t c : p.extraCounts) taken += c;
        s.extrasTaken[i] = taken;
    }
}

bool MatchRunner::Count(const Snapshot& before, RoundRecord& record) const {
    Snapshot now;
    Take(now);
    const Playfield* pf = match->Arena();
    Players& players = match->Roster();
    bool wallKill = false;
    for (int i = 0; i < RoundRecord::kSlots; ++i) {
        const Player& p = players[i];
        if (!p.IsActive()) continue;
        // Only rises count: bombs leaving play make the number fall, which adds nothing.
        if (now.bombsInPlay[i] > before.bombsInPlay[i]) record.bombsLaid += now.bombsInPlay[i] - before.bombsInPlay[i];
        if (now.extrasTaken[i] > before.extrasTaken[i])
            record.extrasTaken += now.extrasTaken[i] - before.extrasTaken[i];
        // A death counts once, on the frame the player goes from alive to dead; without an arena
        // no death is counted.
        if (!now.dead[i] || before.dead[i] || !pf) continue;
        // The cause as the player's death saw it: a wall in the cell, else the
        // owner of the last flame there (flames stay well past this frame).
        ++record.deaths;
        const Field& cell = pf->CellAt(p.position);
        if (cell.kind == FieldKind::Solid) {
            ++record.wallDeaths;
            wallKill = true;
            continue;
        }
        const Player* killer = nullptr;
        // Every flame in the cell is walked, and the last one in the list decides the owner.
        for (const Dockable* d = cell.objects.next; d; d = d->next)
            if (d->kind == KindFlame) killer = static_cast<const Explosion*>(d)->owner;
        if (!killer)
            ++record.otherDeaths;
        else if (killer == &p)
            ++record.ownBombDeaths;
        else
            ++record.killedByOthers;
    }
    return wallKill;
}

MatchRunner::Result MatchRunner::PlayRound(RoundRecord& record, int32_t frameCap, RoundObserver* observer) {
    record = RoundRecord();
    if (match->Phase() != MatchPhase::StartRound || !match->StartRound()) return Result::NoStart;
    record.round = match->RoundsPlayed();
    Players& players = match->Roster();
    int32_t killsAtStart[RoundRecord::kSlots];
    // record.kills holds the change from these values, not the players' totals.
    for (int i = 0; i < RoundRecord::kSlots; ++i) killsAtStart[i] = players[i].kills;

    bool sideDecided = false;  // at most one side is left: the end countdown runs
    bool wallDecided = false;  // and a hurry wall made that happen
    Snapshot before;
    Take(before);
    while (match->Phase() == MatchPhase::Playing) {
        // Checked before each frame, so a round plays at most frameCap frames.
        if (record.frames >= frameCap) return Result::FrameCap;
        match->Frame(kStep, nullptr);
        ++record.frames;
        if (observer) observer->AfterFrame(*match);
        const bool wallKill = Count(before, record);
        // Taken after Count, so the next frame is compared with this one.
        Take(before);
        if (!sideDecided) {
            int32_t living = 0;
            // Latched on the first frame where at most one side is left or nobody lives; a wall
            // kill on a later frame does not change wallDecided.
            if (players.LastSide(&living) || living == 0) {
                sideDecided = true;
                wallDecided = wallKill;
            }
        }
    }

    const Playfield* pf = match->Arena();
    if (Player* side = match->Phase() == MatchPhase::RoundWon ? players.LastSide() : nullptr)
        record.winner = side->index;
    for (int i = 0; i < RoundRecord::kSlots; ++i) record.kills[i] = players[i].kills - killsAtStart[i];
    record.hurryWalls = pf ? pf->wallsPlaced : 0;
    // The clock ends a round before the end countdown can (both are checked in
    // the same arena step, the clock first).
    if (pf && pf->matchTime != 0 && pf->timeLeft <= Fixed())
        record.end = RoundEnd::Time;
    else if (wallDecided)
        record.end = RoundEnd::HurryWalls;
    else if (record.winner >= 0)
        record.end = RoundEnd::LastSurvivor;
    else
        record.end = RoundEnd::EveryoneDied;
    return Result::Played;
}

}  // namespace GAME
