#include "Draw.h"

#include <memory>

#include "Result.h"
#include "engine/app/Layout.h"
#include "game/match/MatchTypes.h"

namespace GAME {

// Back id 9: dismissing the box opens the result message nested in it.
Draw::Draw() : MsgState(StateDraw, "layout_draw.xml", StateResult) { subStates.Register(std::make_unique<Result>()); }

bool Draw::Enter() {
    resultShown = 0.0f;
    return MsgState::Enter();
}

void Draw::Update() {
    MsgState::Update();
    // Two boxes on top of each other would mix their texts: the draw steps aside.
    if (!subStates.Current()) return;
    resultShown += dt;
    const float left = 1.0f - resultShown / kStepAsideSeconds;
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain]) main->SetFade(left > 0.0f ? left : 0.0f);
}

}  // namespace GAME
