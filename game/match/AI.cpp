#include "AI.h"

#include "game/match/Field.h"
#include "game/match/Player.h"
#include "game/match/Playfield.h"
#include "game/match/Players.h"
#include "game/match/StateHash.h"

namespace GAME {

using Orvel::Fixed;

namespace {

const Fixed kSafe = Fixed::FromInt(9000);
const Fixed kEnterable = Fixed::FromInt(1000);

// Neighbour slots in the order the searches visit them: up, left, right, down.
const int kSearchOrder[4] = {0, 3, 1, 2};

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
    targetX = player->position.cellX;
    targetY = player->position.cellY;
    retargetTimer = Fixed();
    lastInput = ProfileInput();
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

void AI::RefreshMap(const Playfield& pf) {
    reachFrom = -1;
    for (int32_t i = 0; i < kGridCells; ++i) {
        const Field& f = pf.CellByIndex(i);
        AINode& n = nodes[i];
        n.kind = f.kind;
        n.danger = f.danger;
        n.flame = f.kind == FieldKind::Free && f.objects.Has(KindFlame);
        if (f.objects.HasEither(KindBomb, KindFlame)) n.kind = FieldKind::Solid;
    }
}

void AI::Decide(ProfileInput& input, Playfield& pf, Players& players) {
    // 1.
    input.bits = 0;
    retargetTimer -= pf.stepTime;
    RefreshMap(pf);
    const int32_t own = OwnCell();
    // 2.
    const bool safeHere = nodes[own].danger > kSafe;
    // 3. Keep the goal while it is safe here and the goal can be reached. A
    // way out of danger is kept too while its cell stays safe: choosing anew
    // every frame lets the nearest safe cell flip as the player crosses a
    // cell border, and it then dithers on the border until the blast.
    const bool keepFlight = fleeing && goal >= 0 && nodes[goal].danger > kSafe;
    if (!(goal >= 0 && (safeHere || keepFlight) && Reachable(own, goal) != 0)) {
        goal = -1;
        fleeing = false;
        if (!safeHere) {
            goal = FindGoal(FleeScore, 6, -1, true);
            if (goal < 0) goal = FindGoal(FleeScoreAny, 6, -1, true);
            fleeing = goal >= 0;
        }
        if (goal < 0) goal = FindGoal(ExtraScore, 6, -1, false);
        if (goal < 0) {
            goal = FindGoal(BrickScore, 6, brickGoal, false);
            brickGoal = goal;
        }
    }
    // 4. Nothing to do near by: head for an enemy.
    if (goal < 0 && retargetTimer < Fixed()) {
        target = NearestEnemy(players);
        retargetTimer = kRetargetTime;
        if (target) {
            const int32_t ox = 2 - static_cast<int32_t>(pf.Rng().Next() % 5);
            const int32_t oy = 2 - static_cast<int32_t>(pf.Rng().Next() % 5);
            targetX = target->position.cellX + ox;
            targetY = target->position.cellY + oy;
            targetX = targetX < 0 ? 0 : (targetX >= kGridWidth ? kGridWidth - 1 : targetX);
            targetY = targetY < 0 ? 0 : (targetY >= kGridHeight ? kGridHeight - 1 : targetY);
        }
    }
    // 5.
    const int32_t destination = goal >= 0 ? goal : CellIndex(targetX, targetY);
    bool arrived = own == destination;
    int32_t step = 0;
    if (!arrived) step = PathStep(own, destination);
    // 6.
    if (step == 0) {
        goal = -1;
    } else if (!Steer(input, step)) {
        arrived = true;
    } else if (target && Distance(*target, *player) < 2) {
        TryBomb(input);
    }
    // 7.
    if (arrived) goal = -1;
    if (arrived || (target && target->IsDead())) retargetTimer = Fixed::FromInt(-1);
    // 8.
    if (safeHere && arrived && player->bombsInPlay != player->bombCapacity) TryBomb(input);
    // 9. Never two presses in consecutive frames.
    if (lastInput.bits & InputPrimary) input.bits &= ~InputPrimary;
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
    // 10.
    lastInput = input;
}

void AI::TryBomb(ProfileInput& input) {
    // Without a bomb to lay the search would only trade the goal for a new
    // escape cell every frame (from whichever cell the player is in), and
    // the player would turn back and forth on a cell border.
    if (player->bombsInPlay >= player->bombCapacity || player->HasDisease(Disease::NoBombs)) return;
    const int32_t own = OwnCell();
    // A bomb (or flame) is here already: no bomb can be laid, and with the
    // spooger the press would put a row of bombs round the player.
    if (nodes[own].kind == FieldKind::Solid) return;
    nodes[own].kind = FieldKind::Solid;  // as if the bomb were laid
    goal = FindGoal(EscapeScore, 5, -1, true);
    fleeing = goal >= 0;
    if (goal < 0) return;
    input.bits |= InputPrimary;
    // Leave for the escape cell in this very frame: the way the player was
    // walking may lead into a dead end beside the new bomb.
    const int32_t step = PathStep(own, goal);
    if (step == 0) return;
    ProfileInput escape;
    if (Steer(escape, step)) input.bits = (input.bits & ~(InputUp | InputDown | InputLeft | InputRight)) | escape.bits;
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

bool AI::Steer(ProfileInput& input, int32_t step) const {
    if (IsSolidOrBrick(step)) return false;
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
    h = HashMix(h, retargetTimer);
    h = HashMixInt(h, lastInput.bits);
    h = HashMixInt(h, lastInput.verticalLast);
    return h;
}

}  // namespace GAME
