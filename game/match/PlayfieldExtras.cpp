// Extras on the playfield: taking them, revealing them when a brick has burnt,
// putting returned extras back and scattering a dead player's extras; also
// the danger map the computer players read.
#include "Playfield.h"

#include "game/match/Player.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace GAME {

using Orvel::Fixed;

namespace {

// Free cells of the played area with no living player on them, row by row.
int32_t Candidates(const Playfield& pf, const Players& players, int32_t* out) {
    // Scans only the played area inside the border, row by row, and writes the index of each Free
    // cell with no player on it into out. It returns how many it wrote, so out must hold
    // kSchemeWidth * kSchemeHeight entries.
    int32_t n = 0;
    for (int32_t y = kBorder; y < kBorder + kSchemeHeight; ++y)
        for (int32_t x = kBorder; x < kBorder + kSchemeWidth; ++x)
            if (pf.Cell(x, y).kind == FieldKind::Free && !players.AnyPlayerAt(x, y)) out[n++] = CellIndex(x, y);
    return n;
}

}  // namespace

// Only a shown extra under the player's cell counts. The cell is emptied before the kind is
// resolved, so even a result rejected below leaves the cell Free.
ExtraKind Playfield::PickUpExtra(Player& player, const Scheme& scheme) {
    Field& f = CellAt(player.position);
    if (f.kind != FieldKind::ExtraShown) return ExtraKind::None;
    f.kind = FieldKind::Free;
    ExtraKind k = f.extra;
    f.extra = ExtraKind::None;
    // A Random extra is turned into a concrete kind by a draw from the scheme. This happens before
    // the range check, so the check applies to the drawn kind.
    if (k == ExtraKind::Random) k = scheme.RandomExtra(*rng);
    const int32_t ki = static_cast<int32_t>(k);
    // An out-of-table kind is dropped: no sound plays and None is returned, although the cell has
    // already been cleared.
    if (ki < 0 || ki >= kExtraKindCount) return ExtraKind::None;
    sfx->PlayExtra(ki, *rng);
    return k;
}

// Turns a burnt brick's hidden extra into a shown one. A kind outside 0..kExtraKindCount-1 leaves
// the cell as it is.
void Playfield::RevealExtra(Field& cell) {
    const ExtraKind k = cell.extra;
    const int32_t ki = static_cast<int32_t>(k);
    if (ki < 0 || ki >= kExtraKindCount) return;
    if (powerfulExtrasDelay > Fixed() && (k == ExtraKind::Gold || k == ExtraKind::Trigger)) {
        // Too early for it: it hides under the first brick that hides nothing.
        cell.extra = ExtraKind::None;
        // The search runs in the order of cells. If no brick lacks an extra, the Gold or Trigger
        // extra is simply gone.
        for (Field& other : cells)
            if (other.kind == FieldKind::Brick && other.extra == ExtraKind::None) {
                other.extra = k;
                break;
            }
        return;
    }
    cell.kind = FieldKind::ExtraShown;
}

// Puts one of the player's extras back on a random candidate cell. It needs a positive count of
// that kind. A Trigger defuses the player's trigger bombs before any cell is looked for.
void Playfield::ReturnExtra(Player& player, Players& players, ExtraKind kind) {
    const int32_t ki = static_cast<int32_t>(kind);
    if (ki < 0 || ki >= kExtraKindCount || player.extraCounts[ki] <= 0) return;
    if (kind == ExtraKind::Trigger) DefuseTriggerBombs(player);
    int32_t cand[kSchemeWidth * kSchemeHeight];
    const int32_t n = Candidates(*this, players, cand);
    if (n == 0) return;
    // Next() modulo the candidate count picks a slot. For example, n = 5 and Next() = 12 give
    // cand[2].
    Field& f = cells[cand[rng->Next() % static_cast<uint32_t>(n)]];
    f.kind = FieldKind::ExtraShown;
    f.extra = kind;
    --player.extraCounts[ki];
}

// Drops one shown extra per counted extra, skipping the two disease kinds. extraCounts is left
// untouched, and it stops as soon as the candidate cells run out.
void Playfield::ScatterExtras(Player& player, Players& players) {
    int32_t cand[kSchemeWidth * kSchemeHeight];
    int32_t n = Candidates(*this, players, cand);
    for (int32_t k = 0; k < kExtraKindCount; ++k) {
        if (k == static_cast<int32_t>(ExtraKind::DiseaseExtra) || k == static_cast<int32_t>(ExtraKind::Ebola)) continue;
        for (int32_t c = 0; c < player.extraCounts[k]; ++c) {
            if (n == 0) return;
            const uint32_t i = rng->Next() % static_cast<uint32_t>(n);
            Field& f = cells[cand[i]];
            f.kind = FieldKind::ExtraShown;
            f.extra = static_cast<ExtraKind>(k);
            // Swap-remove keeps each candidate used once. With n = 4 and i = 1, cand[1] takes
            // cand[3] and n becomes 3.
            cand[i] = cand[--n];
            if (n == 0) return;
        }
    }
}

void Playfield::PlayerDied(Player& player) {
    PlaySound(SoundDie);
    DefuseTriggerBombs(player);
}

// Lower danger means more urgent. Every cell first gets 10000, then each Free cell holding a flame
// gets 10. A Free cell with bombs gets a value from its shortest fuse, and that value spreads
// along the four directions through Free cells.
void Playfield::UpdateDangerMap() {
    const Fixed safe = Fixed::FromInt(10000);
    for (Field& f : cells) f.danger = safe;
    for (int32_t y = kBorder; y < kBorder + kSchemeHeight; ++y)
        for (int32_t x = kBorder; x < kBorder + kSchemeWidth; ++x) {
            Field& f = Cell(x, y);
            if (f.kind != FieldKind::Free) continue;
            bool flame = false, bombs = false;
            int64_t t = 0;  // smallest fuse, raw 16.16 seconds
            int32_t length = 0;
            for (const Dockable* d = f.objects.next; d; d = d->next) {
                if (d->kind == KindFlame) {
                    flame = true;
                    break;
                }
                if (d->kind != KindBomb) continue;
                const Bomb* b = static_cast<const Bomb*>(d);
                // A trigger bomb counts as a 500-second fuse, which the clamp below turns into
                // 20000, above safe.
                const int64_t fuse = b->triggerId != 0 ? int64_t(500) * Fixed::kOne : b->fuse.Raw();
                // Keeps the smallest fuse and the largest flame length among all bombs in the
                // cell.
                if (!bombs || fuse < t) t = fuse;
                if (!bombs || b->flameLength > length) length = b->flameLength;
                bombs = true;
            }
            if (flame) {
                f.danger = Fixed::FromInt(10);
                continue;
            }
            if (!bombs) continue;
            // 5000 per second of fuse, kept inside the 16.16 range (safe is 10000).
            int64_t d64 = t * 5000;
            if (d64 > int64_t(20000) * Fixed::kOne) d64 = int64_t(20000) * Fixed::kOne;
            if (d64 < INT32_MIN) d64 = INT32_MIN;
            const Fixed d = Fixed::FromRaw(static_cast<int32_t>(d64));
            if (d < f.danger) f.danger = d;
            static const int32_t kDX[4] = {1, -1, 0, 0};
            static const int32_t kDY[4] = {0, 0, -1, 1};
            for (int dir = 0; dir < 4; ++dir)
                for (int32_t k = 1; k < length; ++k) {
                    const int32_t cx = x + kDX[dir] * k, cy = y + kDY[dir] * k;
                    if (!InGrid(cx, cy)) break;
                    Field& c = Cell(cx, cy);
                    if (c.kind != FieldKind::Free) break;
                    if (c.danger > d) c.danger = d + Fixed::FromInt(10 * k);
                }
        }
}

}  // namespace GAME
