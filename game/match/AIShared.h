#pragma once
// Values the computer player's files share: what counts as safe, the order
// the searches visit neighbours in, and which cells can be walked.
#include "engine/core/Fixed.h"
#include "game/match/AI.h"

namespace GAME {
namespace AIShared {

// Danger map thresholds (5000 per second of fuse).
constexpr Orvel::Fixed kSafe = Orvel::Fixed::FromInt(9000);
constexpr Orvel::Fixed kEnterable = Orvel::Fixed::FromInt(1000);
// Time to spare when crossing a cell that a blast will reach.
constexpr Orvel::Fixed kMargin = Orvel::Fixed::FromRaw(Orvel::Fixed::kOne / 4);
// A blast further off than this does not make a cell unsafe.
constexpr Orvel::Fixed kSafeTime = Orvel::Fixed::FromInt(10);

// Neighbour slots in the order the searches visit them: up, left, right, down.
constexpr int kSearchOrder[4] = {0, 3, 1, 2};

inline bool Walkable(const AINode& n) { return n.kind == FieldKind::Free || n.kind == FieldKind::ExtraShown; }

}  // namespace AIShared
}  // namespace GAME
