#pragma once
// What the layout tests share: advancing a layout to a moment of its clock.
#include "engine/layout/LayoutScene.h"

namespace layouttest {

// Advances the layout so that its sections are updated at time t.
inline void RunTo(Orvel::Layout_Scene& l, float t) {
    l.Update(t - l.GetClock(), nullptr);
    l.Update(0.0f, nullptr);
}

// The same in frames of 1/60 s, so that no key is jumped over.
inline void StepTo(Orvel::Layout_Scene& l, float t) {
    while (l.GetClock() + 1.0f / 60.0f <= t) l.Update(1.0f / 60.0f, nullptr);
    RunTo(l, t);
}

}  // namespace layouttest
