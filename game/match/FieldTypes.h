#pragma once
// Small shared facts of the arena: grid size, floor specials, world flags,
// direction tables and the kinds of objects that lie in cells.
#include <cstdint>

#include "engine/core/Fixed.h"

namespace GAME {

constexpr int32_t kGridWidth = 19;
constexpr int32_t kGridHeight = 15;
constexpr int32_t kGridCells = kGridWidth * kGridHeight;  // 285
// The played area: scheme cell (sx, sy) is grid cell (sx + 2, sy + 2).
constexpr int32_t kSchemeWidth = 15;
constexpr int32_t kSchemeHeight = 11;
constexpr int32_t kBorder = 2;

enum class FieldSpecial : int32_t {
    Warp = 0,
    Trampoline = 1,
    Arrow = 2,
    Conveyor = 3,
    NoSpecial = 4,
};

// Bits of a world file.
enum WorldFlag : uint32_t {
    WorldIce = 2,
    WorldTeleporters = 4,
    WorldTrampolines = 8,
    WorldArrows = 16,
    WorldConveyors = 32,
};

// Direction parameters of arrows and conveyors: 0 right, 1 down, 2 left, 3 up.
constexpr int32_t kParamDX[4] = {1, 0, -1, 0};
constexpr int32_t kParamDY[4] = {0, 1, 0, -1};

// Direction bits of movement and flames: up 1, right 2, down 4, left 8, the
// cell itself (a flame's centre) 16.
enum DirectionBit : int32_t {
    DirUp = 1,
    DirRight = 2,
    DirDown = 4,
    DirLeft = 8,
    DirCentre = 16,
};

enum DockableKind : int32_t {
    KindNone = 0,  // a list head, or an object marked for removal
    KindBomb = 1,
    KindFlame = 2,
    KindWall = 3,  // a brick breaking
    KindFlyingBomb = 4,
};

inline constexpr Orvel::Fixed kHalf = Orvel::Fixed::FromRaw(32768);

inline int32_t CellIndex(int32_t x, int32_t y) { return x + kGridWidth * y; }
inline bool InGrid(int32_t x, int32_t y) { return x >= 0 && x < kGridWidth && y >= 0 && y < kGridHeight; }
// The centre coordinate of the cell that a coordinate lies in.
inline Orvel::Fixed CentreOf(Orvel::Fixed c) { return Orvel::Fixed::FromInt(c.Floor()) + kHalf; }
inline Orvel::Fixed AbsF(Orvel::Fixed v) { return v < Orvel::Fixed() ? -v : v; }
inline Orvel::Fixed ClampF(Orvel::Fixed v, Orvel::Fixed lo, Orvel::Fixed hi) { return v < lo ? lo : (hi < v ? hi : v); }

}  // namespace GAME
