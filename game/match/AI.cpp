#include "AI.h"
#include "AIShared.h"

#include "game/match/Bomb.h"
#include "game/match/Field.h"
#include "game/match/Player.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/StateHash.h"

namespace GAME {

using Orvel::Fixed;

using namespace AIShared;

namespace {

int32_t Distance(const Player& a, const Player& b) {
    return (AbsF(a.position.x - b.position.x) + AbsF(a.position.y - b.position.y)).Floor();
}

}  // namespace

AI::AI(Player& owner) : player(&owner) { Reset(); }

void AI::Reset() {
    target = nullptr;
    brickGoal = -1;
    goal = -1;
    fleeing = false;
    rejected = -1;
    rejectTimer = Fixed();
    targetX = player->position.cellX;
    targetY = player->position.cellY;
    retargetTimer = Fixed();
    lastInput = ProfileInput();
    stuckFrames = 0;
    idleTime = Fixed();
    calmTime = Fixed();
    calmEnemies = -1;
    lastStep = -1;
    crossing = false;
    avoidCell = -1;
    avoidTimer = Fixed();
    lastX = player->position.x;
    lastY = player->position.y;
    enemyCount = 0;
    openCount = 0;
    static const int32_t kOffsets[4] = {-kGridWidth, 1, kGridWidth, -1};
    for (int32_t i = 0; i < kGridCells; ++i) {
        AINode& n = nodes[i];
        n = AINode();
        n.x = i % kGridWidth;
        n.y = i / kGridWidth;
        n.cornerX = Fixed::FromInt(n.x);
        n.cornerY = Fixed::FromInt(n.y);
        for (int k = 0; k < 4; ++k) {
            const int32_t j = i + kOffsets[k];
            n.neighbours[k] = j >= 0 && j < kGridCells ? j : 0;
        }
    }
}

int32_t AI::OwnCell() const {
    const int32_t x = player->position.cellX, y = player->position.cellY;
    return InGrid(x, y) ? CellIndex(x, y) : 0;
}

bool AI::IsSolidOrBrick(int32_t node) const {
    return nodes[node].kind == FieldKind::Solid || nodes[node].kind == FieldKind::Brick;
}

void AI::Decide(ProfileInput& input, Playfield& pf, Players& players) {
    input.bits = 0;
    CountDownTimers(pf.stepTime);
    AvoidWhereStuck();
    lastStep = -1;
    RefreshMap(pf);
    FindEnemies(players);
    const bool eager = UpdateCalm(pf);
    const int32_t own = OwnCell();
    const bool safeHere = blast[own] > kSafeTime && !nodes[own].flame;
    const bool canLay = CanLay();
    // A walk that crosses a cell a blast reaches later goes on through it
    // while there is time (fleeing back out of it and walking in again
    // leaves the player swaying on the cell border).
    const bool crossingOn = crossing && !safeHere && !nodes[own].flame && blast[own] > StepSeconds() * 3 + kMargin;
    if (!crossingOn) crossing = false;

    bool acted = false;
    if (!safeHere && !crossingOn) {
        Flee(input, pf, own, canLay, eager);
        acted = true;
    } else if (!crossingOn) {
        acted = ActWhereSafe(input, pf, own, canLay, eager);
    }
    if (!acted) Walk(input, pf, players, own, canLay, eager);
    FinishInput(input, pf.stepTime, safeHere);
}

void AI::CountDownTimers(Fixed dt) {
    retargetTimer -= dt;
    rejectTimer -= dt;
    avoidTimer -= dt;
    if (avoidTimer <= Fixed()) avoidCell = -1;
}

void AI::AvoidWhereStuck() {
    // Fleeing, pressing to walk and not moving (a bomb or a player in the
    // way that the map does not show, or two players pushing against each
    // other): that way is closed for a moment and another is chosen.
    const bool pressed = (lastInput.bits & (InputUp | InputDown | InputLeft | InputRight)) != 0;
    if (pressed && player->position.x == lastX && player->position.y == lastY)
        ++stuckFrames;
    else
        stuckFrames = 0;
    lastX = player->position.x;
    lastY = player->position.y;
    if (fleeing && stuckFrames >= 12 && lastStep >= 0 && lastStep != OwnCell()) {
        avoidCell = lastStep;
        avoidTimer = Fixed::FromInt(1);
        stuckFrames = 0;
        goal = -1;
    }
}

bool AI::UpdateCalm(const Playfield& pf) {
    // A long calm (nobody died for a while) is broken by going for the
    // enemies more eagerly: a round without a clock must end some time.
    // A death ends the calm; without a clock (no hurry walls to end the
    // round) it only halves it, so the last ones go on pressing.
    if (enemyCount != calmEnemies) calmTime = pf.matchTime == 0 && calmEnemies >= 0 ? calmTime / 2 : Fixed();
    calmEnemies = enemyCount;
    calmTime += pf.stepTime;
    const bool eager = calmTime > kCalmTime;
    // Eager, an enemy counts as caught when a slower walker would be, the
    // slower the longer the calm lasts.
    slowEnemies = eager;
    enemySlowness = 1 + (calmTime / kCalmTime).Floor();
    if (enemySlowness > 4) enemySlowness = 4;
    // Desperate (bombs with no sure way out of them) only without a clock:
    // with one the hurry walls end a calm round.
    desperate = pf.matchTime == 0 && calmTime > kCalmTime * 2;
    return eager;
}

void AI::Flee(ProfileInput& input, Playfield& pf, int32_t own, bool canLay, bool eager) {
    // The nearest cell out of every reach that can be made in time. A way
    // out already taken is kept while it stays one (choosing anew every
    // frame lets the nearest cell flip on a cell border). Ways past enemies
    // come last: one may lay a bomb in the way.
    int32_t step = own;
    int32_t refuge = FindRefuge(blast, step, true, true);
    if (refuge < 0) refuge = FindRefuge(blast, step, true);
    // None straight out: a way that waits for a blast ahead to burn out.
    if (refuge < 0) refuge = FindTimedWay(step);
    // None to be made in time: run for one all the same (standing is sure death).
    if (refuge < 0) refuge = FindRefuge(blast, step, false);
    if (refuge >= 0) {
        goal = refuge;
        fleeing = true;
    } else {
        goal = -1;
        fleeing = false;
        // No way out in time: the least bad one, or what the old search finds.
        if (refuge < -1) {
            step = FirstStepTo(-1 - refuge);
        } else {
            const int32_t g = FindGoal(FleeScoreAny, 6, -1, true);
            step = g >= 0 ? PathStep(own, g) : 0;
        }
    }
    if (step > 0 && step != own) Steer(input, step);
    // On the run a bomb dropped on the way may close an enemy's way out
    // (it is laid only with a way out of it too).
    if (fleeing && canLay && EnemyNear(own, FlameOf() + 4)) {
        // After a long calm also any bomb that reaches an enemy.
        if (!TryBomb(input, true) && eager && EnemiesReached(own) > 0 && MayLay(pf)) TryBomb(input);
    }
}

bool AI::ActWhereSafe(ProfileInput& input, Playfield& pf, int32_t own, bool canLay, bool eager) {
    if (fleeing && goal == own) goal = -1;
    fleeing = false;
    // Firing sets the bombs off now: this frame the player stands where it
    // is (outside their reach) rather than step back into it.
    if (FireTriggers(input)) return true;
    // A bomb here that leaves an enemy no way out; else an enemy in its
    // reach: lay it when there is a way out.
    if (canLay && EnemyNear(own, FlameOf() + 4) && TryBomb(input, true)) return true;
    if (canLay && EnemiesReached(own) > 0 && MayLay(pf) && TryBomb(input)) return true;
    if (eager && canLay && EnemyNear(own, 2) && MayLay(pf) && TryBomb(input)) return true;
    // A calm that will not end: a bomb that reaches an enemy even without a
    // way out of it (better a draw than a round for ever).
    if (desperate && canLay && EnemiesReached(own) > 0 && MayLay(pf)) {
        input.bits |= InputPrimary;
        return true;
    }
    return KickOrPunch(input);
}

void AI::Walk(ProfileInput& input, Playfield& pf, Players& players, int32_t own, bool canLay, bool eager) {
    crossing = false;  // until a step of this walk enters such a cell
    // Goals from here: extras, a cell to bomb an enemy or bricks from, else
    // the nearest enemy. Ways keep to cells out of every reach. After a long
    // calm ways may cross cells a blast reaches later (not sooner: a walk
    // into a blast flips into a flight back out of it on the cell border,
    // and the player dithers there).
    WalkSafe(eager);
    bool bestIsSpot = false;
    const int32_t best = ChooseGoal(pf, canLay, bestIsSpot);
    goal = best;
    brickGoal = bestIsSpot ? best : -1;
    if (goal >= 0) {
        if (goal == own) {
            if (bestIsSpot && canLay && !TryBomb(input) && !(lastInput.bits & InputPrimary)) {
                // No way out from here: another goal for a while.
                rejected = own;
                rejectTimer = Fixed::FromInt(4);
            }
            if (!fleeing) goal = -1;
        } else {
            const int32_t step = FirstStepTo(goal);
            if (step != own) WalkTo(input, step);
        }
    } else if (player->HasDisease(Disease::NoBombs) && EnemyAt(own)) {
        StepAwayFromEnemies(input, own);
    } else {
        HeadForEnemy(input, pf, players, own, canLay, eager);
    }
}

int32_t AI::ChooseGoal(Playfield& pf, bool canLay, bool& isSpot) {
    int32_t best = -1;
    int32_t bestScore = 0;
    isSpot = false;
    for (int32_t c = 0; c < kGridCells; ++c) {
        if (depth[c] < 0 || !(blast[c] > kSafeTime)) continue;
        int32_t score = 0;
        bool spot = false;
        const Field& f = pf.CellByIndex(c);
        if (nodes[c].kind == FieldKind::ExtraShown && f.extra != ExtraKind::DiseaseExtra &&
            f.extra != ExtraKind::Ebola && f.extra != ExtraKind::None)
            score = 60;
        if (canLay) {
            // Without a bomb to lay (all out, or the disease) a cell to bomb
            // from is no goal: standing there would wait for ever.
            int32_t enemies = 0, bricks = 0;
            CountReached(c, &enemies, &bricks);
            int32_t s = 0;
            if (enemies > 0)
                s = 50 + 10 * enemies;
            else if (bricks > 0)
                s = 20 + 8 * bricks;
            if (s > score) {
                score = s;
                spot = true;
            }
        }
        if (spot && c == rejected && rejectTimer > Fixed()) score = 0;
        if (score <= 0) continue;
        score = score * 4 - depth[c] * 3;
        if (c == goal || c == brickGoal) score += 6;  // no flipping between equals
        if (score > bestScore) {
            best = c;
            bestScore = score;
            isSpot = spot;
        }
    }
    return best;
}

void AI::StepAwayFromEnemies(ProfileInput& input, int32_t own) {
    // Without bombs and sharing a cell with an enemy: step away, or touching
    // keeps the disease going round between the two.
    int32_t far = own, farDist = -1;
    for (int32_t c = 0; c < kGridCells; ++c) {
        if (depth[c] < 0 || !(blast[c] > kSafeTime)) continue;
        int32_t nearest = 1000;
        for (int32_t e = 0; e < enemyCount; ++e) {
            const int32_t ex = enemyCell[e] % kGridWidth, ey = enemyCell[e] / kGridWidth;
            const int32_t d = (ex > nodes[c].x ? ex - nodes[c].x : nodes[c].x - ex) +
                              (ey > nodes[c].y ? ey - nodes[c].y : nodes[c].y - ey);
            if (d < nearest) nearest = d;
        }
        if (nearest > 4) nearest = 4;  // far enough: the nearest such cell
        if (nearest > farDist || (nearest == farDist && depth[c] < depth[far])) {
            far = c;
            farDist = nearest;
        }
    }
    if (far != own) WalkTo(input, FirstStepTo(far));
}

void AI::HeadForEnemy(ProfileInput& input, Playfield& pf, Players& players, int32_t own, bool canLay, bool eager) {
    // Nothing to do near by: a spot near an enemy, chosen anew now and then.
    if (retargetTimer < Fixed() || (target && target->IsDead())) {
        target = NearestEnemy(players);
        retargetTimer = kRetargetTime;
        if (target) {
            const int32_t ox = 2 - static_cast<int32_t>(pf.Rng().Next() % 5);
            const int32_t oy = 2 - static_cast<int32_t>(pf.Rng().Next() % 5);
            targetX = target->position.cellX + (eager ? 0 : ox);
            targetY = target->position.cellY + (eager ? 0 : oy);
            targetX = targetX < 0 ? 0 : (targetX >= kGridWidth ? kGridWidth - 1 : targetX);
            targetY = targetY < 0 ? 0 : (targetY >= kGridHeight ? kGridHeight - 1 : targetY);
        }
    }
    // The reachable cell nearest to it; bricks in the way are blasted from
    // the cell before them.
    const int32_t destination = CellIndex(targetX, targetY);
    int32_t near = -1, nearDist = 0;
    for (int32_t c = 0; c < kGridCells; ++c) {
        if (depth[c] < 0 || !(blast[c] > kSafeTime)) continue;
        const int32_t d = (nodes[c].x > targetX ? nodes[c].x - targetX : targetX - nodes[c].x) +
                          (nodes[c].y > targetY ? nodes[c].y - targetY : targetY - nodes[c].y);
        if (near < 0 || d < nearDist || (d == nearDist && depth[c] < depth[near])) {
            near = c;
            nearDist = d;
        }
    }
    if (near == own || near < 0) {
        retargetTimer = Fixed::FromInt(-1);  // arrived, or stuck: choose again
        if (near == own && own != destination && canLay && BricksReached(own) > 0) TryBomb(input);
    } else {
        WalkTo(input, FirstStepTo(near));
    }
}

void AI::FinishInput(ProfileInput& input, Fixed dt, bool safeHere) {
    // Time without getting on: fleeing and standing count, walking to a goal
    // or pressing a button does not.
    if (!safeHere || !(input.bits & (InputUp | InputDown | InputLeft | InputRight | InputPrimary | InputSecondary)))
        idleTime += dt;
    else
        idleTime = Fixed();
    // Never two presses of a button in consecutive frames.
    if (lastInput.bits & InputPrimary) input.bits &= ~InputPrimary;
    if (lastInput.bits & InputSecondary) input.bits &= ~InputSecondary;
    // Reversed controls: press the other way, as a person would, or every
    // escape leads back into the blast.
    if (player->HasDisease(Disease::Reversed)) {
        const int32_t b = input.bits;
        input.bits &= ~(InputUp | InputDown | InputLeft | InputRight);
        if (b & InputUp) input.bits |= InputDown;
        if (b & InputDown) input.bits |= InputUp;
        if (b & InputLeft) input.bits |= InputRight;
        if (b & InputRight) input.bits |= InputLeft;
    }
    lastInput = input;
}

void AI::WalkTo(ProfileInput& input, int32_t step) {
    crossing = !(blast[step] > kSafeTime);
    Steer(input, step);
}

bool AI::MayLay(Playfield& pf) {
    // After a long calm a bomb in reach of an enemy is laid at a random
    // moment: two players facing each other in a mirrored arena would
    // otherwise lay in the same frame, flee alike and meet again for ever.
    return calmTime <= kCalmTime || pf.Rng().Next() % 3 == 0;
}

bool AI::TryBomb(ProfileInput& input, bool trapOnly) {
    // Without a bomb to lay there is nothing to escape from.
    if (!CanLay() || (lastInput.bits & InputPrimary)) return false;
    const int32_t own = OwnCell();
    // The blast of the new bomb with the ones lying, and a way out of all of
    // it that is walked before the fuse runs out and that passes no enemy
    // (who could close it with a bomb of its own).
    // In a chain with somebody else's trigger bomb it goes off when they like.
    if (BlastWithBombAt(own, scratch)) return false;
    const AINode saved = nodes[own];
    nodes[own].kind = FieldKind::Solid;  // as if the bomb were laid
    int32_t step = own;
    // After a very long calm any way out will do for a bomb beside an enemy.
    const bool strict = trapOnly || !desperate;
    const int32_t refuge = FindRefuge(scratch, step, strict, strict);
    bool caught[10] = {};
    if (trapOnly && refuge >= 0 && step != own) {
        // An enemy the new blasts reach that cannot walk out of them in time...
        for (int32_t e = 0; e < enemyCount; ++e)
            caught[e] =
                !(scratch[enemyCell[e]] > kSafeTime) && !HasWayOut(scratch, enemyCell[e], enemyStep[e] * enemySlowness);
    }
    nodes[own] = saved;
    bool trap = false;
    // ... but could without this bomb (else it is lost anyway).
    for (int32_t e = 0; e < enemyCount && !trap; ++e)
        if (caught[e] && HasWayOut(blast, enemyCell[e], enemyStep[e])) trap = true;
    if (refuge < 0 || step == own || (trapOnly && !trap)) return false;
    input.bits |= InputPrimary;
    goal = refuge;
    fleeing = true;
    // Leave for the refuge in this very frame: the way the player was
    // walking may lead into a dead end beside the new bomb.
    ProfileInput escape;
    if (Steer(escape, step)) input.bits = (input.bits & ~(InputUp | InputDown | InputLeft | InputRight)) | escape.bits;
    return true;
}

bool AI::FireTriggers(ProfileInput& input) {
    if (!player->HasExtra(ExtraKind::Trigger) || !field || (lastInput.bits & InputSecondary)) return false;
    // The reach of the own trigger bombs and of every bomb they set off.
    bool any = false;
    for (int32_t c = 0; c < kGridCells; ++c) scratch[c] = kNever;
    int32_t own = OwnCell();
    bool changed = true;
    for (int pass = 0; changed && pass < 16; ++pass) {
        changed = false;
        for (int32_t c = 0; c < kGridCells; ++c) {
            const Field& f = field->CellByIndex(c);
            for (const Dockable* d = f.objects.next; d; d = d->next) {
                if (d->kind != KindBomb) continue;
                const Bomb* b = static_cast<const Bomb*>(d);
                const bool mine = b->owner == player && b->triggerId != 0;
                if (!mine && scratch[c] >= kNever) continue;
                if (mine) any = true;
                if (scratch[c] == Fixed::FromInt(1)) continue;  // spread already
                int32_t cells[kMaxReach];
                const int32_t n = Reached(c, b->flameLength, cells);
                for (int32_t i = 0; i < n; ++i)
                    if (scratch[cells[i]] >= kNever) {
                        scratch[cells[i]] = Fixed();
                        changed = true;
                    }
                scratch[c] = Fixed::FromInt(1);
            }
        }
    }
    if (!any || scratch[own] < kNever) return false;
    input.bits |= InputSecondary;
    return true;
}

bool AI::KickOrPunch(ProfileInput& input) {
    const bool kick = player->HasExtra(ExtraKind::Kick);
    // The second button fires trigger bombs before it punches.
    const bool punch = player->HasExtra(ExtraKind::Punch) && !player->HasExtra(ExtraKind::Trigger);
    if ((!kick && !punch) || !field || enemyCount == 0) return false;
    const int32_t own = OwnCell();
    static const int32_t kDX[4] = {0, 1, 0, -1}, kDY[4] = {-1, 0, 1, 0};
    static const int32_t kBits[4] = {InputUp, InputRight, InputDown, InputLeft};
    int32_t fx = 0, fy = 0;
    const bool facing = player->Facing(fx, fy);
    for (int dir = 0; dir < 4; ++dir) {
        const int32_t bx = nodes[own].x + kDX[dir], by = nodes[own].y + kDY[dir];
        if (!InGrid(bx, by)) continue;
        const Field& bc = field->Cell(bx, by);
        const Bomb* bomb = nullptr;
        for (const Dockable* d = bc.objects.next; d && !bomb; d = d->next)
            if (d->kind == KindBomb) bomb = static_cast<const Bomb*>(d);
        if (!bomb || bomb->IsMoving()) continue;
        // Kicked, it slides along the free cells until something stops it:
        // somebody standing in that line, not too far off?
        bool inLine = false;
        int32_t free = 0;
        for (int32_t k = 1; k <= 8 && !inLine; ++k) {
            const int32_t x = bx + kDX[dir] * k, y = by + kDY[dir] * k;
            if (!InGrid(x, y) || field->Cell(x, y).kind != FieldKind::Free) break;
            ++free;
            inLine = EnemyAt(CellIndex(x, y));
        }
        // Punched, it flies three cells over anything and goes off there:
        // an enemy in the reach of that cell?
        bool inReach = false;
        if (punch) {
            const int32_t lx = bx + 3 * kDX[dir], ly = by + 3 * kDY[dir];
            if (InGrid(lx, ly) && Walkable(nodes[CellIndex(lx, ly)])) {
                int32_t cells[kMaxReach];
                const int32_t n = Reached(CellIndex(lx, ly), bomb->flameLength, cells);
                for (int32_t i = 0; i < n && !inReach; ++i) inReach = EnemyAt(cells[i]);
            }
        }
        if (punch && (inReach || inLine)) {
            if (facing && fx == kDX[dir] && fy == kDY[dir]) {
                input.bits |= InputSecondary;
            } else {
                input.bits |= kBits[dir];  // turn towards it
            }
            return true;
        }
        if (kick && free > 0 && inLine) {
            input.bits |= kBits[dir];  // walking into it kicks it
            return true;
        }
    }
    return false;
}

Fixed AI::Score(Scorer scorer, int32_t node) const {
    const AINode& n = nodes[node];
    switch (scorer) {
        case FleeScore: return n.danger + (n.kind == FieldKind::ExtraShown ? Fixed::FromInt(10) : Fixed());
        case FleeScoreAny: return n.danger + Fixed::FromInt(5000);
        case ExtraScore: return Fixed::FromInt(n.kind == FieldKind::ExtraShown && n.danger > kSafe ? 1 : -1);
        case BrickScore: {
            if (!(n.danger > kSafe)) return Fixed::FromInt(-1);
            int32_t bricks = 0;
            for (int k = 0; k < 4; ++k)
                if (nodes[n.neighbours[k]].kind == FieldKind::Brick) ++bricks;
            return Fixed::FromInt(bricks - 1);
        }
        case EscapeScore: {
            const int32_t own = OwnCell();
            if (n.danger > kSafe && n.x != nodes[own].x && n.y != nodes[own].y) return n.danger;
            return Fixed::FromInt(-1);
        }
    }
    return Fixed::FromInt(-1);
}

int32_t AI::FindGoal(Scorer scorer, int32_t radius, int32_t current, bool excludeOwn) {
    const int32_t own = OwnCell();
    if (current >= 0 && current < kGridCells && !IsSolidOrBrick(current)) {
        if (Score(scorer, current) >= Fixed() && PathStep(own, current) != 0) return current;
    }
    int32_t best = -1;
    Fixed bestScore;
    int32_t bestDistance = 10000;
    const int32_t ox = nodes[own].x, oy = nodes[own].y;
    // What Reachable(own, node) would answer for every node, from one flood
    // (kept until the map is refreshed: the searches of a frame share it).
    if (reachFrom != own) MarkReachable(own);
    for (int32_t y = oy - radius; y <= oy + radius; ++y) {
        if (y < 2 || y > 13) continue;
        for (int32_t x = ox - radius; x <= ox + radius; ++x) {
            if (x < 2 || x > 17) continue;
            const int32_t i = CellIndex(x, y);
            if (IsSolidOrBrick(i)) continue;
            const Fixed s = Score(scorer, i);
            if (s < bestScore) continue;
            const int32_t dist = (x > ox ? x - ox : ox - x) + (y > oy ? y - oy : oy - y);
            if (!(s > bestScore || dist <= bestDistance)) continue;
            if (excludeOwn && i == own) continue;
            if (i == own || !reach[i]) continue;  // the own cell is never reached
            best = i;
            bestScore = s;
            bestDistance = dist;
        }
    }
    return best;
}

void AI::MarkReachable(int32_t from) {
    // Reachable's flood run to its end: the marks are shared between the
    // neighbours there too, so every node it could reach ends up marked.
    for (AINode& n : nodes) n.visited = 0;
    reachFrom = from;
    if (from < 0 || from >= kGridCells) {
        for (uint8_t& r : reach) r = 0;
        return;
    }
    nodes[from].visited = 1;
    for (int k : kSearchOrder) {
        int32_t top = 0;
        floodStack[top++] = nodes[from].neighbours[k];
        while (top > 0) {
            const int32_t i = floodStack[--top];
            if (i < 0 || i >= kGridCells || nodes[i].visited) continue;
            nodes[i].visited = 1;
            if (IsSolidOrBrick(i)) continue;
            for (int q = 3; q >= 0; --q) {
                const int32_t j = nodes[i].neighbours[kSearchOrder[q]];
                if (!nodes[j].visited && top < kGridCells * 4) floodStack[top++] = j;
            }
        }
    }
    for (int32_t i = 0; i < kGridCells; ++i) reach[i] = nodes[i].visited;
}

int32_t AI::Reachable(int32_t from, int32_t to) {
    if (from < 0 || from >= kGridCells || to < 0 || to >= kGridCells) return 0;
    for (AINode& n : nodes) n.visited = 0;
    nodes[from].visited = 1;
    for (int k : kSearchOrder) {
        const int32_t first = nodes[from].neighbours[k];
        // Depth first from this neighbour; the marks are shared between them.
        int32_t top = 0;
        floodStack[top++] = first;
        while (top > 0) {
            const int32_t i = floodStack[--top];
            if (i < 0 || i >= kGridCells || nodes[i].visited) continue;
            nodes[i].visited = 1;
            if (IsSolidOrBrick(i)) continue;
            if (i == to) return first;
            for (int q = 3; q >= 0; --q) {
                const int32_t j = nodes[i].neighbours[kSearchOrder[q]];
                if (!nodes[j].visited && top < kGridCells * 4) floodStack[top++] = j;
            }
        }
    }
    return 0;
}

int32_t AI::PathStep(int32_t start, int32_t goalNode) {
    if (start < 0 || start >= kGridCells || goalNode < 0 || goalNode >= kGridCells) return 0;
    for (AINode& n : nodes) {
        n.inOpen = n.closed = 0;
        n.g = n.h = n.f = Fixed();
        n.parent = 0;
    }
    auto heuristic = [&](int32_t i) {
        return (AbsF(nodes[i].cornerX - nodes[goalNode].cornerX) + AbsF(nodes[i].cornerY - nodes[goalNode].cornerY));
    };
    // From a safe cell the way keeps to safe cells (walking into a blast zone
    // only to flee out of it again leaves the player dithering on its edge)
    // and may lead through bricks: the player stops beside one and blasts it.
    // In danger, or standing on a bomb (whose fuse counts as safe for its
    // first 0.2 s), the way must go round bricks, which the player cannot
    // enter, and may cross cells down to 0.2 s of fuse, or failing that the
    // least dangerous free neighbour.
    const bool startSafe = nodes[start].danger > kSafe && nodes[start].kind != FieldKind::Solid;
    const Fixed enterable = startSafe ? kSafe : kEnterable;
    openCount = 0;
    openList[openCount++] = start;
    nodes[start].inOpen = 1;
    nodes[start].h = Fixed::FromInt(heuristic(start).Floor());
    nodes[start].f = nodes[start].h;

    while (openCount > 0) {
        int32_t pick = 0;
        for (int32_t i = 1; i < openCount; ++i)
            if (nodes[openList[i]].f < nodes[openList[pick]].f) pick = i;
        const int32_t cur = openList[pick];
        openList[pick] = openList[--openCount];
        nodes[cur].inOpen = 0;

        if (cur == goalNode) {
            if (cur == start) return start;
            int32_t n = cur;
            for (int guard = 0; guard < kGridCells && nodes[n].parent != start; ++guard) {
                if (nodes[n].parent == 0) return 0;
                n = nodes[n].parent;
            }
            return nodes[n].parent == start ? n : 0;
        }

        int32_t cand[4];
        int32_t count = 0, nonBricks = 0;
        for (int k : kSearchOrder) {
            const int32_t j = nodes[cur].neighbours[k];
            const AINode& n = nodes[j];
            if (n.closed || n.kind == FieldKind::Solid || n.flame || !(n.danger > enterable)) continue;
            if (!startSafe && n.kind == FieldKind::Brick) continue;
            cand[count++] = j;
            if (n.kind != FieldKind::Brick) ++nonBricks;
        }
        if (nonBricks == 0 && nodes[cur].danger < kEnterable) count = 0;
        if (count == 0 && !startSafe) {
            // Every way is dangerous: the least dangerous neighbour still.
            int32_t best = -1;
            Fixed bestDanger = Fixed::FromInt(-10000);
            for (int k : kSearchOrder) {
                const int32_t j = nodes[cur].neighbours[k];
                const AINode& n = nodes[j];
                if (n.closed || n.kind == FieldKind::Solid || n.kind == FieldKind::Brick || n.flame) continue;
                if (n.danger >= bestDanger) {
                    best = j;
                    bestDanger = n.danger;
                }
            }
            if (best >= 0) cand[count++] = best;
        }
        for (int32_t c = 0; c < count; ++c) {
            AINode& n = nodes[cand[c]];
            if (n.closed || n.kind == FieldKind::Solid) continue;
            const Fixed cost = nodes[cur].g + Fixed::FromInt(1);
            if (!n.inOpen || cost < n.g) {
                if (!n.inOpen) {
                    if (openCount >= kGridCells) continue;
                    openList[openCount++] = cand[c];
                    n.inOpen = 1;
                }
                n.parent = cur;
                n.g = cost;
                n.h = Fixed::FromInt(heuristic(cand[c]).Floor());
                n.f = n.g + n.h;
            }
        }
        nodes[cur].closed = 1;
    }
    return 0;
}

bool AI::Steer(ProfileInput& input, int32_t step) {
    if (IsSolidOrBrick(step)) return false;
    lastStep = step;
    const AINode& s = nodes[step];
    const GridPosition& p = player->position;
    const Fixed offX = p.x - CentreOf(p.x), offY = p.y - CentreOf(p.y);
    if (s.x < p.cellX)
        input.bits |= InputLeft;
    else if (s.x > p.cellX)
        input.bits |= InputRight;
    else if (offX > kSteerTolerance)
        input.bits |= InputLeft;
    else if (offX < -kSteerTolerance)
        input.bits |= InputRight;
    if (s.y < p.cellY)
        input.bits |= InputUp;
    else if (s.y > p.cellY)
        input.bits |= InputDown;
    else if (offY > kSteerTolerance)
        input.bits |= InputUp;
    else if (offY < -kSteerTolerance)
        input.bits |= InputDown;
    return true;
}

Player* AI::NearestEnemy(Players& players) const {
    Player* best = nullptr;
    int32_t bestDistance = 0;
    for (int i = 0; i < Players::kCount; ++i) {
        Player& o = players[i];
        if (&o == player || !o.IsActive() || o.IsDead()) continue;
        if (players.teamMode && o.Team() == player->Team()) continue;
        const int32_t d = Distance(o, *player);
        if (!best || d < bestDistance) {
            best = &o;
            bestDistance = d;
        }
    }
    return best;
}

uint64_t AI::Hash(uint64_t h) const {
    h = HashMixInt(h, target ? target->index : -1);
    h = HashMixInt(h, targetX);
    h = HashMixInt(h, targetY);
    h = HashMixInt(h, goal);
    h = HashMixInt(h, brickGoal);
    h = HashMixInt(h, fleeing ? 1 : 0);
    h = HashMixInt(h, rejected);
    h = HashMix(h, rejectTimer);
    h = HashMix(h, retargetTimer);
    h = HashMixInt(h, stuckFrames);
    h = HashMix(h, calmTime);
    h = HashMixInt(h, calmEnemies);
    h = HashMix(h, idleTime);
    h = HashMixInt(h, lastStep);
    h = HashMixInt(h, avoidCell);
    h = HashMixInt(h, crossing ? 1 : 0);
    h = HashMix(h, avoidTimer);
    h = HashMix(h, lastX);
    h = HashMix(h, lastY);
    h = HashMixInt(h, lastInput.bits);
    h = HashMixInt(h, lastInput.verticalLast);
    return h;
}

}  // namespace GAME
