#include "Victory.h"

#include <cstdio>
#include <cstring>

#include "InGame.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Fixed.h"
#include "game/match/FrameStep.h"
#include "game/match/MatchTypes.h"
#include "game/match/Players.h"
#include "game/net/NetworkGame.h"

namespace GAME {

Victory::Victory() : BaseState(StateVictory, "layout_victory.xml", StateLevelSelect) {
    flags |= Orvel::StateKeepMedia;
}

void Victory::PictureFor(Players& players, char* picture, size_t pictureSize, char* text, size_t textSize) {
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    Player* leader = players.Leader();
    if (leader && !players.teamMode) {
        // The leader is the first of the players with the best score; a tie
        // at the top is no victory for the first in slot order.
        const int32_t best = players.killsWin ? leader->kills : leader->wins;
        for (int i = 0; i < Players::kCount; ++i) {
            const Player& p = players[i];
            if (&p == leader || !p.IsActive()) continue;
            if ((players.killsWin ? p.kills : p.wins) == best) leader = nullptr;
        }
    }
    if (!leader) {
        std::snprintf(picture, pictureSize, "drawtex");
        std::snprintf(text, textSize, "%s", texts.FormatText("victory_draw", "", "The match ends in a draw!"));
        return;
    }
    const unsigned slot = static_cast<unsigned>(leader->index);
    if (players.teamMode) {
        std::snprintf(picture, pictureSize, "team%u", slot);
        std::snprintf(text, textSize, texts.FormatText("victory_team", "u", "Team %u wins the match!"), slot + 1);
    } else {
        std::snprintf(picture, pictureSize, "victory%u", slot);
        std::snprintf(text, textSize, texts.FormatText("victory_player", "u", "Player %u wins the match!"), slot + 1);
    }
}

bool Victory::Enter() {
    leaveRequested = false;
    BaseState::Enter();
    char picture[32], winner[160];
    PictureFor(Players::Instance(), picture, sizeof picture, winner, sizeof winner);
    SetLayoutText(layouts[Orvel::LayoutMain], "picture", picture);
    SetLayoutText(layouts[Orvel::LayoutMain], "winner", winner);
    // A drawn match has no victory to announce above its text.
    const bool drawn = std::strcmp(picture, "drawtex") == 0;
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    SetLayoutText(layouts[Orvel::LayoutMain], "title_text",
                  drawn ? texts.FormatText("victory_draw_title", "", "Draw!")
                        : texts.FormatText("victory_title", "", "Victory!"));
    return true;
}

void Victory::Update() {
    // The step as the base publishes it, without the idle countdown and
    // without going back by Escape: Escape is one of the keys that go on.
    if (dt > kMaxFrameStep) dt = 0.0f;
    SetFrameStep(Orvel::Fixed::FromFloat(dt));
    timeInState += dt;
    const Orvel::NavCode nav = manager->FrameNavCode();
    if (nav == Orvel::NavCode::Confirm || nav == Orvel::NavCode::Back || ToiletMode()) leaveRequested = true;
    // In a network game the host leads everybody on; a client follows its switch.
    NetworkGameSync sync;
    NetworkGame& net = NetworkGame::Instance();
    // The host keeps its clients hearing from it; they have nothing left to simulate.
    if (net.IsHost()) net.FrameSync(FrameStep());
    if (net.IsClient()) net.DropStaleFrames();
    if (!net.IsClient() && leaveRequested && timeInState >= kMinSeconds && !manager->IsSwitchPending())
        manager->SwitchState(StateLevelSelect);
    Orvel::GameState::Update();
}

}  // namespace GAME
