#pragma once
// The draw message: a round ended without a single surviving side. Once it
// is dismissed the result message opens inside it (its own sub-state), so
// the scores follow the draw; the draw's own box fades away under it.
#include "MsgState.h"

namespace GAME {

class Draw : public MsgState {
public:
    // How long the box takes to fade away once the result is open.
    static constexpr float kStepAsideSeconds = 0.25f;

    Draw();

    bool Enter() override;
    void Update() override;

private:
    float resultShown = 0.0f;
};

}  // namespace GAME
