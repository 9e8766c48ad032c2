// The computer player's view of the arena: when the blasts of the bombs (and
// the coming hurry walls) reach each cell, and the walks out of their reach.
#include "AI.h"
#include "AIShared.h"

#include "game/match/AnimTiming.h"
#include "game/match/Bomb.h"
#include "game/match/Field.h"
#include "game/match/Player.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"

namespace GAME {

using Orvel::Fixed;
using namespace AIShared;

void AI::RefreshMap(const Playfield& pf) {
    reachFrom = -1;
    field = &pf;
    for (int32_t i = 0; i < kGridCells; ++i) {
        const Field& f = pf.CellByIndex(i);
        AINode& n = nodes[i];
        n.kind = f.kind;
        n.danger = f.danger;
        bool bomb = false, flame = false;
        for (const Dockable* d = f.objects.next; d; d = d->next) {
            bomb = bomb || d->kind == KindBomb;
            flame = flame || d->kind == KindFlame;
        }
        n.flame = f.kind == FieldKind::Free && flame;
        if (bomb || flame) n.kind = FieldKind::Solid;
    }
    ComputeBlast(pf, -1, blast, blastEnd);
    flameTime = FlameSeconds(pf);
    // The shared map knows no chains: a bomb set off by a sooner one is as
    // dangerous as that one.
    for (int32_t i = 0; i < kGridCells; ++i) {
        if (blast[i] >= kNever || nodes[i].flame) continue;
        const int64_t d = static_cast<int64_t>(blast[i].Raw()) * 5000;
        if (d < static_cast<int64_t>(nodes[i].danger.Raw())) nodes[i].danger = Fixed::FromRaw(static_cast<int32_t>(d));
    }
}

int32_t AI::FlameOf() const { return player->HasDisease(Disease::ShortFlame) ? 2 : player->flameLength; }

bool AI::CanLay() const {
    return player->bombsInPlay < player->bombCapacity && !player->HasDisease(Disease::NoBombs) &&
           nodes[OwnCell()].kind != FieldKind::Solid;
}

namespace {
Fixed StepSecondsOf(const Player& p) {
    Fixed speed = p.speed;
    if (p.HasDisease(Disease::Slow))
        speed = Player::kSlowSpeed;
    else if (p.HasDisease(Disease::Fast))
        speed = Player::kTopSpeed;
    if (speed < Fixed::FromInt(1)) speed = Fixed::FromInt(1);
    return Fixed::FromInt(1) / speed;
}
}  // namespace

Fixed AI::StepSeconds() const { return StepSecondsOf(*player); }

int32_t AI::Reached(int32_t cell, int32_t length, int32_t* out) const {
    int32_t n = 0;
    out[n++] = cell;
    static const int32_t kDX[4] = {0, 1, 0, -1}, kDY[4] = {-1, 0, 1, 0};
    const int32_t x0 = cell % kGridWidth, y0 = cell / kGridWidth;
    if (length > kGridWidth) length = kGridWidth;
    for (int dir = 0; dir < 4; ++dir)
        for (int32_t k = 1; k < length; ++k) {
            const int32_t x = x0 + kDX[dir] * k, y = y0 + kDY[dir] * k;
            if (!InGrid(x, y)) break;
            const int32_t c = CellIndex(x, y);
            const FieldKind kind = field ? field->CellByIndex(c).kind : nodes[c].kind;
            if (kind == FieldKind::Solid || kind == FieldKind::BrickBurning || kind == FieldKind::ExtraBurning) break;
            out[n++] = c;  // a brick or a shown extra burns and stops the arm
            if (kind != FieldKind::Free) break;
        }
    return n;
}

bool AI::ComputeBlast(const Playfield& pf, int32_t extraCell, Fixed* into, Fixed* latest) const {
    struct Lying {
        int32_t cell, length;
        Fixed t;
        bool foreignTrigger;  // somebody else's trigger bomb, or set off by one
    };
    static constexpr int kMax = 200;
    Lying bombs[kMax];
    int count = 0;
    auto add = [&](int32_t cell, int32_t length, Fixed t, bool foreign = false) {
        if (count < kMax) bombs[count++] = {cell, length, t, foreign};
    };
    auto open = [&](int32_t c) {
        const Field& f = pf.CellByIndex(c);
        return (f.kind == FieldKind::Free || f.kind == FieldKind::ExtraShown) && !f.objects.Has(KindBomb);
    };
    // Somebody else's trigger bomb may go off at any time, but standing in
    // its reach cannot be avoided for ever: it counts as far off. The own
    // ones go off as soon as the player is out of their reach.
    const Fixed triggerTime = Fixed::FromInt(20);
    bool flameIn[kGridCells];
    for (int32_t c = 0; c < kGridCells; ++c) {
        const Field& f = pf.CellByIndex(c);
        flameIn[c] = false;
        for (const Dockable* d = f.objects.next; d; d = d->next) {
            if (d->kind == KindFlame) flameIn[c] = true;
            if (d->kind != KindBomb && d->kind != KindFlyingBomb) continue;
            const Bomb* b = static_cast<const Bomb*>(d);
            Fixed t = b->fuse < Fixed() ? Fixed() : b->fuse;
            const bool foreign = b->triggerId != 0 && b->owner != player && t > Fixed();
            if (foreign)
                t = triggerTime;
            else if (b->triggerId != 0 && t > Fixed())
                t = pf.bombCountdown;
            if (d->kind == KindFlyingBomb) {
                // It lands where it was thrown to (or hops on from there).
                int32_t x = b->position.cellX + b->motionX, y = b->position.cellY + b->motionY;
                x = (x % kGridWidth + kGridWidth) % kGridWidth;
                y = (y % kGridHeight + kGridHeight) % kGridHeight;
                add(CellIndex(x, y), b->flameLength, t, foreign);
                continue;
            }
            if (f.kind != FieldKind::Free && f.kind != FieldKind::ExtraShown) continue;
            add(c, b->flameLength, t, foreign);
            if (!b->IsMoving()) continue;
            // A kicked bomb may go off anywhere along its way.
            const int32_t dx = b->motionX > 0 ? 1 : (b->motionX < 0 ? -1 : 0);
            const int32_t dy = b->motionY > 0 ? 1 : (b->motionY < 0 ? -1 : 0);
            int32_t x = c % kGridWidth, y = c / kGridWidth;
            for (int32_t k = 0; k < 10; ++k) {
                x += dx;
                y += dy;
                if (!InGrid(x, y) || !open(CellIndex(x, y))) break;
                add(CellIndex(x, y), b->flameLength, t, foreign);
            }
        }
    }
    const int extra = count;
    if (extraCell >= 0) add(extraCell, FlameOf(), Bomb::FuseFor(player, pf.bombCountdown));
    // A bomb in the reach of a sooner one goes off with it.
    int16_t first[kGridCells];
    int16_t next[kMax];
    for (int32_t c = 0; c < kGridCells; ++c) first[c] = -1;
    for (int a = count - 1; a >= 0; --a) {
        next[a] = first[bombs[a].cell];
        first[bombs[a].cell] = static_cast<int16_t>(a);
    }
    // Each bomb's reach, found once: the chain passes and the map below
    // walk them again and again.
    int32_t reachStart[kMax + 1];
    int32_t reachCells[kMax * kMaxReach];
    reachStart[0] = 0;
    for (int a = 0; a < count; ++a)
        reachStart[a + 1] = reachStart[a] + Reached(bombs[a].cell, bombs[a].length, reachCells + reachStart[a]);
    for (int pass = 0; pass < count; ++pass) {
        bool changed = false;
        for (int a = 0; a < count; ++a) {
            for (int32_t i = reachStart[a]; i < reachStart[a + 1]; ++i)
                for (int b = first[reachCells[i]]; b >= 0; b = next[b]) {
                    if (bombs[b].t > bombs[a].t) {
                        bombs[b].t = bombs[a].t;
                        changed = true;
                    }
                    if (bombs[a].foreignTrigger && !bombs[b].foreignTrigger) {
                        bombs[b].foreignTrigger = true;
                        changed = true;
                    }
                }
        }
        if (!changed) break;
    }
    for (int32_t c = 0; c < kGridCells; ++c) into[c] = kNever;
    if (latest)
        for (int32_t c = 0; c < kGridCells; ++c) latest[c] = Fixed::FromInt(-1);
    for (int a = 0; a < count; ++a)
        for (int32_t i = reachStart[a]; i < reachStart[a + 1]; ++i) {
            const int32_t c = reachCells[i];
            if (bombs[a].t < into[c]) into[c] = bombs[a].t;
            if (latest && bombs[a].t > latest[c]) latest[c] = bombs[a].t;
        }
    for (int32_t c = 0; c < kGridCells; ++c)
        if (flameIn[c]) {
            into[c] = Fixed();
            if (latest && latest[c] < Fixed()) latest[c] = Fixed();
        }
    AddHurryWalls(pf, into, latest);
    return extraCell >= 0 && extra < count && bombs[extra].foreignTrigger;
}

void AI::AddHurryWalls(const Playfield& pf, Fixed* into, Fixed* latest) const {
    if (!pf.hurryStarted || pf.hurryStopped || pf.matchTime == 0) return;
    // The walls fall one every quarter second along the arena's spiral once
    // 55 s are left; the spiral is walked here as the arena walks it. A wall
    // kills like a blast, and the cell stays closed.
    const Fixed start = Fixed::FromInt(55);
    Fixed t = pf.timeLeft > start ? pf.timeLeft - start + Playfield::kHurryStep : pf.hurryTimer;
    if (t < Fixed()) t = Fixed();
    int32_t x = pf.hurryX, y = pf.hurryY, dx = pf.hurryDX, dy = pf.hurryDY;
    for (int32_t k = 0; k < 48; ++k, t += Playfield::kHurryStep) {
        if (x == pf.hurryRings && y == pf.hurryRings && dx == 1) break;
        if (x >= 0 && x < kSchemeWidth && y >= 0 && y < kSchemeHeight) {
            const int32_t c = CellIndex(x + kBorder, y + kBorder);
            if (t < into[c]) into[c] = t;
            if (latest) latest[c] = kNever;  // the wall stays
        }
        x += dx;
        y += dy;
        int32_t ndx = dx, ndy = dy;
        if (dx == 1 && x >= 15 - y) {
            ndx = 0, ndy = 1;
        } else if (dx == -1 && x <= 9 - y) {
            ndx = 0, ndy = -1;
        } else if (dy == 1 && y >= x - 3) {
            ndx = -1, ndy = 0;
        } else if (dy == -1 && y <= x) {
            ndx = 1, ndy = 0;
        }
        if (ndx != dx || ndy != dy) {
            x += ndx - dx;
            y += ndy - dy;
            dx = ndx;
            dy = ndy;
        }
    }
}

bool AI::BlastWithBombAt(int32_t cell, Fixed* into) const { return field && ComputeBlast(*field, cell, into); }

int32_t AI::FindRefuge(const Fixed* map, int32_t& step, bool timed, bool avoidEnemies) {
    const int32_t own = OwnCell();
    step = own;
    for (int32_t i = 0; i < kGridCells; ++i) depth[i] = -1;
    const Fixed stepTime = StepSeconds();
    auto safe = [&](int32_t c) { return map[c] > kSafeTime && !nodes[c].flame; };
    // How many safe cells lie together with each safe cell (up to a few): a
    // refuge in a pocket of its own is a trap when somebody bombs its mouth.
    for (int32_t i = 0; i < kGridCells; ++i) region[i] = 0;
    for (int32_t i = 0; i < kGridCells; ++i) {
        if (region[i] != 0 || !safe(i) || !Walkable(nodes[i]) || EnemyAt(i)) continue;
        int32_t head = 0, tail = 0;
        queue[tail++] = i;
        region[i] = -1;
        while (head < tail && tail < kRoomCap) {
            const int32_t c = queue[head++];
            for (int k = 0; k < 4; ++k) {
                const int32_t j = nodes[c].neighbours[k];
                if (region[j] != 0 || !safe(j) || !Walkable(nodes[j]) || EnemyAt(j)) continue;
                region[j] = -1;
                queue[tail++] = j;
                if (tail >= kRoomCap) break;
            }
        }
        for (int32_t q = 0; q < tail; ++q) region[queue[q]] = static_cast<int8_t>(tail);
    }
    int32_t head = 0, tail = 0;
    queue[tail++] = own;
    depth[own] = 0;
    parentOf[own] = own;
    slack[own] = safe(own) ? kNever : map[own];
    int32_t best = -1, bestScore = 0, firstDepth = -1;
    int32_t latest = -1;  // with no refuge, the cell reached latest by a blast
    while (head < tail) {
        const int32_t c = queue[head++];
        if (safe(c)) {
            if (firstDepth < 0) firstDepth = depth[c];
            if (depth[c] > firstDepth + kRefugeLook) break;
            const int32_t score = RefugeScore(c, slack[c]) + (c == goal ? kKeepBonus : 0);
            if (best < 0 || score > bestScore) {
                best = c;
                bestScore = score;
            }
        } else if (latest < 0 || map[c] > map[latest]) {
            latest = c;
        }
        const Fixed leave = stepTime * (depth[c] + 2) + kMargin;
        for (int k : kSearchOrder) {
            const int32_t j = nodes[c].neighbours[k];
            if (depth[j] >= 0 || !Walkable(nodes[j]) || nodes[j].flame || j == avoidCell) continue;
            // An enemy may lay a bomb where it stands and close the way.
            if (avoidEnemies && (EnemyAt(j) || Infectious(j))) continue;
            // It must be left (or be safe) before its blast comes.
            if (timed && !(map[j] > leave) && !safe(j)) continue;
            depth[j] = static_cast<int16_t>(depth[c] + 1);
            parentOf[j] = c;
            const Fixed left = safe(j) ? kNever : map[j] - leave;
            slack[j] = left < slack[c] ? left : slack[c];
            queue[tail++] = j;
        }
    }
    if (best >= 0) {
        step = FirstStepTo(best);
        return best;
    }
    if (latest < 0) return -1;
    step = FirstStepTo(latest);
    return -1 - latest;
}

int32_t AI::RefugeScore(int32_t cell, Fixed wayslack) const {
    // Time to spare on the way (up to a second), room round the refuge,
    // nearness, and no enemy close enough to bomb it shut.
    int32_t spare = wayslack >= Fixed::FromInt(1) ? 60 : (wayslack * 60).Floor();
    if (spare < 0) spare = 0;
    const int32_t room = region[cell] > 0 ? region[cell] : 1;
    // After a very long calm only the nearness counts: the round must end.
    if (desperate) return 100 - 8 * depth[cell];
    int32_t score = 100 + spare + 6 * room - 8 * depth[cell];
    const int32_t x = nodes[cell].x, y = nodes[cell].y;
    for (int32_t e = 0; e < enemyCount; ++e) {
        const int32_t ex = enemyCell[e] % kGridWidth, ey = enemyCell[e] / kGridWidth;
        const int32_t d = (ex > x ? ex - x : x - ex) + (ey > y ? ey - y : y - ey);
        if (d <= 2)
            score -= 30;
        else if (d <= 4)
            score -= 10;
    }
    return score;
}

Fixed AI::FlameSeconds(const Playfield& pf) {
    // How long a flame burns: its clip played once.
    const AnimClip& clip = pf.Timing().player[AnimExpCenter];
    Fixed total;
    for (int32_t f = 0; f < clip.frameCount && f < AnimClip::kMaxFrames; ++f) {
        const Fixed fps = clip.SpeedOf(f);
        if (fps > Fixed()) total += Fixed::FromInt(1) / fps;
        if (total > Fixed::FromInt(3)) return Fixed::FromInt(3);
    }
    return total;
}

int32_t AI::FindTimedWay(int32_t& step) {
    // A way out in space and time: the player may also wait in a cell for
    // the blast ahead to burn out. A cell may be stood in while no blast
    // comes between its first one and the end of its last flames.
    const int32_t own = OwnCell();
    step = own;
    const Fixed dt = StepSeconds();
    const Fixed margin = kMargin / 2;
    auto clear = [&](int32_t c, int32_t k) {  // in c during [k dt, (k + 1) dt]
        if (blast[c] >= kNever) return true;
        const Fixed from = dt * k, to = dt * (k + 1);
        return to + margin < blast[c] || from > blastEnd[c] + flameTime + margin;
    };
    auto done = [&](int32_t c, int32_t k) {  // no blast to come there any more
        return blast[c] > kSafeTime || dt * k > blastEnd[c] + flameTime + margin;
    };
    for (int32_t k = 0; k < kWayLayers; ++k)
        for (int32_t c = 0; c < kGridCells; ++c) wayFrom[k][c] = -1;
    wayFrom[0][own] = static_cast<int16_t>(own);
    for (int32_t k = 0; k + 1 < kWayLayers; ++k)
        for (int32_t c = 0; c < kGridCells; ++c) {
            if (wayFrom[k][c] < 0) continue;
            if (k > 0 && done(c, k)) {
                // Walk back to the first step.
                int32_t cell = c;
                for (int32_t q = k; q > 1; --q) cell = wayFrom[q][cell];
                step = cell;
                return c;
            }
            for (int q = -1; q < 4; ++q) {
                const int32_t j = q < 0 ? c : nodes[c].neighbours[kSearchOrder[q]];
                if (wayFrom[k + 1][j] >= 0) continue;
                if (j != c && (!Walkable(nodes[j]) || j == avoidCell || EnemyAt(j))) continue;
                if (j == own && j != c && nodes[j].kind == FieldKind::Solid) continue;
                if (!clear(j, k + 1) || (j != c && !clear(j, k))) continue;
                wayFrom[k + 1][j] = static_cast<int16_t>(c);
            }
        }
    return -1;
}

bool AI::HasWayOut(const Fixed* map, int32_t from, Fixed stepTime) {
    if (from < 0 || from >= kGridCells) return false;
    if (map[from] > kSafeTime && !nodes[from].flame) return true;
    for (int32_t i = 0; i < kGridCells; ++i) depth[i] = -1;
    int32_t head = 0, tail = 0;
    queue[tail++] = from;
    depth[from] = 0;
    while (head < tail) {
        const int32_t c = queue[head++];
        const Fixed leave = stepTime * (depth[c] + 2) + kMargin;
        for (int k : kSearchOrder) {
            const int32_t j = nodes[c].neighbours[k];
            if (depth[j] >= 0 || !Walkable(nodes[j]) || nodes[j].flame) continue;
            if (map[j] > kSafeTime) return true;
            if (!(map[j] > leave)) continue;
            depth[j] = static_cast<int16_t>(depth[c] + 1);
            queue[tail++] = j;
        }
    }
    return false;
}

int32_t AI::FirstStepTo(int32_t cell) const {
    const int32_t own = OwnCell();
    if (cell < 0 || depth[cell] < 0) return own;
    int32_t c = cell;
    for (int guard = 0; guard < kGridCells && parentOf[c] != own && c != own; ++guard) c = parentOf[c];
    return c;
}

void AI::WalkSafe(bool timed) {
    const int32_t own = OwnCell();
    const Fixed stepTime = StepSeconds();
    for (int32_t i = 0; i < kGridCells; ++i) depth[i] = -1;
    int32_t head = 0, tail = 0;
    queue[tail++] = own;
    depth[own] = 0;
    parentOf[own] = own;
    while (head < tail) {
        const int32_t c = queue[head++];
        for (int k : kSearchOrder) {
            const int32_t j = nodes[c].neighbours[k];
            if (depth[j] >= 0 || !Walkable(nodes[j]) || nodes[j].flame || j == avoidCell || Infectious(j)) continue;
            if (!(blast[j] > kSafeTime) && !(timed && blast[j] > stepTime * (depth[c] + 3) + kMargin)) continue;
            depth[j] = static_cast<int16_t>(depth[c] + 1);
            parentOf[j] = c;
            queue[tail++] = j;
        }
    }
}

void AI::FindEnemies(Players& players) {
    enemyCount = 0;
    sickCount = 0;
    for (int i = 0; i < Players::kCount && sickCount < 10; ++i) {
        const Player& o = players[i];
        if (&o == player || !o.IsActive() || !o.IsAlive() || o.diseases == 0) continue;
        if (InGrid(o.position.cellX, o.position.cellY))
            sickCell[sickCount++] = CellIndex(o.position.cellX, o.position.cellY);
    }
    for (int i = 0; i < Players::kCount && enemyCount < 10; ++i) {
        const Player& o = players[i];
        if (&o == player || !o.IsActive() || !o.IsAlive()) continue;
        if (players.teamMode && o.Team() == player->Team()) continue;
        if (!InGrid(o.position.cellX, o.position.cellY)) continue;
        enemyCell[enemyCount] = CellIndex(o.position.cellX, o.position.cellY);
        enemyStep[enemyCount] = StepSecondsOf(o);
        ++enemyCount;
    }
}

bool AI::Infectious(int32_t cell) const {
    // A disease lying there, or carried by somebody standing there.
    if (!field) return false;
    const Field& f = field->CellByIndex(cell);
    if (f.kind == FieldKind::ExtraShown && (f.extra == ExtraKind::DiseaseExtra || f.extra == ExtraKind::Ebola))
        return true;
    for (int32_t e = 0; e < sickCount; ++e)
        if (sickCell[e] == cell) return true;
    return false;
}

bool AI::EnemyAt(int32_t cell) const {
    for (int32_t e = 0; e < enemyCount; ++e)
        if (enemyCell[e] == cell) return true;
    return false;
}

bool AI::EnemyNear(int32_t cell, int32_t distance) const {
    const int32_t x = cell % kGridWidth, y = cell / kGridWidth;
    for (int32_t e = 0; e < enemyCount; ++e) {
        const int32_t ex = enemyCell[e] % kGridWidth, ey = enemyCell[e] / kGridWidth;
        if ((ex > x ? ex - x : x - ex) + (ey > y ? ey - y : y - ey) <= distance) return true;
    }
    return false;
}

void AI::CountReached(int32_t cell, int32_t* enemies, int32_t* bricks) const {
    // An enemy standing on the bomb walks away from it as the layer does:
    // only the ones in its arms count.
    int32_t cells[kMaxReach];
    const int32_t n = Reached(cell, FlameOf(), cells);
    int32_t enemiesIn = 0, brickCount = 0;
    for (int32_t i = 1; i < n; ++i) {
        for (int32_t e = 0; e < enemyCount; ++e)
            if (enemyCell[e] == cells[i]) ++enemiesIn;
        if (nodes[cells[i]].kind == FieldKind::Brick && blast[cells[i]] >= kNever) ++brickCount;
    }
    if (enemies) *enemies = enemiesIn;
    if (bricks) *bricks = brickCount;
}

int32_t AI::EnemiesReached(int32_t cell) const {
    int32_t count = 0;
    CountReached(cell, &count, nullptr);
    return count;
}

int32_t AI::BricksReached(int32_t cell) const {
    int32_t count = 0;
    CountReached(cell, nullptr, &count);
    return count;
}

}  // namespace GAME
