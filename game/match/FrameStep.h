#pragma once
// The time step of the present frame in 16.16 fixed point, published by the
// screens before anything of the frame runs and read by the match simulation,
// which never looks at a clock itself.
#include "engine/core/Fixed.h"

namespace GAME {

namespace detail {
inline Orvel::Fixed g_frameStep;
}

inline Orvel::Fixed FrameStep() { return detail::g_frameStep; }
inline void SetFrameStep(Orvel::Fixed step) { detail::g_frameStep = step; }

}  // namespace GAME
