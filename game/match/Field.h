#pragma once
// One cell of the arena.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "game/match/Dockable.h"
#include "game/match/FieldTypes.h"
#include "game/match/MatchTypes.h"

namespace GAME {

struct Field {
    FieldKind kind = FieldKind::Solid;
    ExtraKind extra = ExtraKind::None;  // hidden under the brick, or lying on the floor
    GridPosition position;              // the cell's centre
    FieldSpecial special = FieldSpecial::NoSpecial;
    int32_t specialParam = 0;  // arrow or conveyor direction, teleporter index
    Dockable objects;          // head of the cell's object list
    Orvel::Fixed danger;       // the computer players' danger map

    int32_t Index() const { return position.cellX + kGridWidth * position.cellY; }
    bool IsFree() const { return kind == FieldKind::Free; }
    // A special acts only while no brick covers it.
    bool SpecialActive() const { return kind != FieldKind::Brick && kind != FieldKind::BrickBurning; }
};

}  // namespace GAME
