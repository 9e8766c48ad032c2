#pragma once
// The frame's navigation code, derived from the input devices once per frame
// and offered to the screens (menus move, confirm, go back or pause with it).
#include <cstdint>

namespace Orvel {

// Scoped, so that None, Up or Left do not collide with other names of the engine.
enum class NavCode : uint32_t {
    None = 0,
    Pause = 1,
    Back = 2,
    Confirm = 3,
    Up = 4,
    Down = 5,
    Left = 6,
    Right = 7,
};

}  // namespace Orvel
