/*
 * Plays whole matches of computer players and adds up what happens in them. PlayMatch builds a
 * match over plain arenas and sets the first `players` slots to computer play. It then runs the
 * match round by round through the match runner and hands a Watcher to every round. The Watcher
 * adds per-frame figures into the same Counts that PlayMatch adds round results to. StartRound
 * must come before each round, so nothing from the round before is compared with the new one.
 * LivingPlayersCanMeet is consulted only when a round hits the frame cap, to tell rounds stalled
 * by walls from the rest.
 */
#include "AiFigures.h"

#include <cstdio>
#include <map>

#include "engine/core/RandomGenerator.h"
#include "game/match/AI.h"
#include "game/match/AnimTiming.h"
#include "game/match/Bomb.h"
#include "game/match/Field.h"
#include "game/match/Match.h"
#include "game/match/MatchRunner.h"
#include "game/match/Player.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/SfxManager.h"

namespace AiFigures {

namespace {

using GAME::Bomb;
using GAME::ExtraKind;
using GAME::Player;

// Plain arenas (no specials) with the stand-in brick timing.
class PlainWorlds : public GAME::WorldSource {
public:
    // Gives every world index the same arena: no flags, arrow variant 0 and the default brick
    // timing. It returns true for any index.
    bool LoadWorld(int32_t, GAME::WorldInfo& out) override {
        out.flags = 0;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return true;
    }
};

// Watches a round frame by frame: standing still, extras held, and what
// happened to each bomb since the frame before.
class Watcher : public GAME::RoundObserver {
public:
    // Keeps a pointer to `counts`, so that Counts must outlive the Watcher; every frame adds into
    // it directly.
    explicit Watcher(Counts& counts) : counts(&counts) {}

    // Forgets the bombs and positions of the round before. As a result, the first frame of a round
    // counts no standing still, and no kick, punch or fire for bombs seen for the first time.
    void StartRound() {
        bombs.clear();
        for (Seen& s : seen) s = Seen();
    }

    // Runs after each frame in two passes. The first pass over the players counts frames alive,
    // frames still and frames holding each extra, and notes whether any computer player holding
    // the punch pressed its second button. The second pass walks each grid cell's object list,
    // describes every bomb, and compares it with the same bomb pointer from the frame before.
    void AfterFrame(GAME::Match& match) override {
        GAME::Players& players = match.Roster();
        bool punchPressed = false;  // a player with the punch pressed its second button
        for (int i = 0; i < GAME::Players::kCount; ++i) {
            const Player& p = players[i];
            Seen& s = seen[i];
            // A player who is out or dead loses its known position, so the first frame after it
            // comes back is never counted as still.
            if (!p.IsActive() || !p.IsAlive()) {
                s.known = false;
                continue;
            }
            ++counts->aliveFrames;
            // Still means both coordinates are exactly equal to the previous frame's: a player at
            // (3,5) on two frames in a row adds one still frame.
            if (s.known && s.x == p.position.x && s.y == p.position.y) ++counts->stillFrames;
            s.known = true;
            s.x = p.position.x;
            s.y = p.position.y;
            if (p.HasExtra(ExtraKind::Kick)) ++counts->kickFrames;
            if (p.HasExtra(ExtraKind::Punch)) {
                ++counts->punchFrames;
                // Only players with an AI are checked. The flag is shared by the whole frame and
                // credits any bomb that starts flying in this frame as a punch.
                if (p.ai && (p.ai->lastInput.bits & GAME::InputSecondary)) punchPressed = true;
            }
            if (p.HasExtra(ExtraKind::Trigger)) ++counts->triggerFrames;
        }
        const GAME::Playfield* pf = match.Arena();
        // Without an arena no bomb is examined, and `bombs` keeps the state from the last frame
        // that had one.
        if (!pf) return;
        // Only bombs present in this frame go into `now`, so the swap below drops every bomb that
        // has gone.
        std::map<const Bomb*, BombSeen> now;
        for (int32_t c = 0; c < GAME::kGridCells; ++c)
            for (const GAME::Dockable* d = pf->CellByIndex(c).objects.next; d; d = d->next) {
                if (d->kind != GAME::KindBomb && d->kind != GAME::KindFlyingBomb) continue;
                const Bomb* b = static_cast<const Bomb*>(d);
                BombSeen n;
                n.flying = d->kind == GAME::KindFlyingBomb;
                n.sliding = b->IsMoving() && !n.flying;
                n.kicked = n.sliding && b->kicker != nullptr;
                // A trigger bomb counts as fired once its fuse is zero or less.
                n.fired = b->triggerId != 0 && b->fuse <= Orvel::Fixed();
                const auto before = bombs.find(b);
                if (before != bombs.end()) {
                    const BombSeen& o = before->second;
                    // Lying still, then sliding with a kicker: a kick.
                    if (n.kicked && !o.sliding && !o.flying) ++counts->kicks;
                    // Lying in a cell, then in the air after a punch (a
                    // thrown bomb comes from a player's hands, not a cell).
                    if (n.flying && !o.flying && punchPressed) ++counts->punches;
                    // A trigger bomb whose fuse was set to nothing: fired.
                    if (n.fired && !o.fired) ++counts->triggers;
                }
                now[b] = n;
            }
        bombs.swap(now);
    }

private:
    // A player's last position; `known` is false until a living frame has been seen.
    struct Seen {
        bool known = false;
        Orvel::Fixed x, y;
    };
    // How one bomb looked at the end of the previous frame.
    struct BombSeen {
        bool flying = false, sliding = false, kicked = false, fired = false;
    };
    Counts* counts;
    Seen seen[GAME::Players::kCount];
    std::map<const Bomb*, BombSeen> bombs;
};

}  // namespace

// Adds field by field, so any field added to Counts needs its own line here, or merged totals will
// miss it.
void Counts::Add(const Counts& o) {
    matches += o.matches;
    rounds += o.rounds;
    deaths += o.deaths;
    ownBombs += o.ownBombs;
    byOthers += o.byOthers;
    walls += o.walls;
    other += o.other;
    aliveFrames += o.aliveFrames;
    stillFrames += o.stillFrames;
    kicks += o.kicks;
    punches += o.punches;
    triggers += o.triggers;
    kickFrames += o.kickFrames;
    punchFrames += o.punchFrames;
    triggerFrames += o.triggerFrames;
    stalled += o.stalled;
    stalledApart += o.stalledApart;
}

// Gives one decimal place: 3 of 8 gives "37.5". A whole of zero or below gives "-".
std::string Counts::Percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Flood-fills from each living player in roster order and labels the reached cells with that
// player's index. A start cell that is already labelled means this player shares a region with an
// earlier one. Only Solid cells block the fill; players outside the grid are skipped.
bool LivingPlayersCanMeet(GAME::Match& match) {
    const GAME::Playfield* pf = match.Arena();
    if (!pf) return false;
    GAME::Players& players = match.Roster();
    // Flood from each living player over every cell that is not a solid wall.
    int32_t region[GAME::kGridCells];
    for (int32_t& r : region) r = -1;
    // Each cell is labelled as it is pushed, so it is pushed at most once and the stack never
    // needs more than kGridCells entries.
    int32_t stack[GAME::kGridCells];
    for (int i = 0; i < GAME::Players::kCount; ++i) {
        const Player& p = players[i];
        if (!p.IsActive() || p.IsDead() || !GAME::InGrid(p.position.cellX, p.position.cellY)) continue;
        const int32_t start = GAME::CellIndex(p.position.cellX, p.position.cellY);
        if (region[start] >= 0) return true;  // another living player's region
        int32_t top = 0;
        stack[top++] = start;
        region[start] = i;
        while (top > 0) {
            const int32_t c = stack[--top];
            // Indices are row-major: with width w, index c is column c % w and row c / w.
            const int32_t x = c % GAME::kGridWidth, y = c / GAME::kGridWidth;
            static const int32_t kDX[4] = {0, 1, 0, -1}, kDY[4] = {-1, 0, 1, 0};
            for (int k = 0; k < 4; ++k) {
                const int32_t nx = x + kDX[k], ny = y + kDY[k];
                if (!GAME::InGrid(nx, ny)) continue;
                const int32_t n = GAME::CellIndex(nx, ny);
                if (region[n] >= 0 || pf->CellByIndex(n).kind == GAME::FieldKind::Solid) continue;
                region[n] = i;
                stack[top++] = n;
            }
        }
    }
    return false;
}

bool PlayMatch(GAME::Scheme* scheme, GAME::MatchRules rules, int32_t players, uint32_t seed, int32_t maxRounds,
               int32_t frameCap, Counts& counts) {
    // The generator gets seed*2+1, which is always odd: seed 1 gives 3 and seed 2 gives 5.
    Orvel::RandomGenerator rng(seed * 2u + 1u);
    GAME::SfxManager sfx;  // no player and no table: nothing sounds
    GAME::AnimTiming timing;
    GAME::AnimTiming::MakeDefaults(timing);
    GAME::Players roster;
    PlainWorlds worlds;
    GAME::Match match(roster, rng, sfx, timing, worlds);
    // Slots below `players` play as computers and the rest are off; with players 4, slots 0 to 3
    // are Computer.
    for (int i = 0; i < GAME::Players::kCount; ++i)
        rules.playerModes[i] = static_cast<int32_t>(i < players ? GAME::PlayerMode::Computer : GAME::PlayerMode::Off);
    if (!match.Begin(rules, scheme)) return false;
    ++counts.matches;
    GAME::MatchRunner runner(match);
    const int32_t cap = frameCap > 0 ? frameCap : GAME::MatchRunner::FrameCapFor(match.Rules());
    Watcher watcher(counts);
    // Rounds are counted by the match itself, so maxRounds limits RoundsPlayed and not the loop's
    // own passes.
    while (match.Phase() != GAME::MatchPhase::Over && match.RoundsPlayed() < maxRounds) {
        GAME::RoundRecord record;
        watcher.StartRound();
        const GAME::MatchRunner::Result r = runner.PlayRound(record, cap, &watcher);
        // A capped round adds to rounds and stalled but not to the death columns. The wall check
        // sees the arena as it was on the frame the cap was hit.
        if (r == GAME::MatchRunner::Result::FrameCap) {
            ++counts.rounds;
            ++counts.stalled;
            if (!LivingPlayersCanMeet(match)) ++counts.stalledApart;
            break;  // the round is still going: the match ends here
        }
        // Any other result that is not Played ends the match without counting a round.
        if (r != GAME::MatchRunner::Result::Played) break;
        ++counts.rounds;
        // Deaths come from the record that PlayRound filled in; the result is dismissed only after
        // they are read.
        counts.deaths += record.deaths;
        counts.ownBombs += record.ownBombDeaths;
        counts.byOthers += record.killedByOthers;
        counts.walls += record.wallDeaths;
        counts.other += record.otherDeaths;
        match.DismissResult();
    }
    // True even when the loop stopped early on a stall or another result.
    return true;
}

}  // namespace AiFigures
