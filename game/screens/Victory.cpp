/*
 * Shows the end-of-match screen: a picture and line for the winner (or a draw), a title, and a
 * table of every active player's wins, kills and self-kills. Enter fills the layout once from the
 * players and loads the two fonts; DrawAfterMain rebuilds and draws the table each frame with
 * those fonts; Leave drops them. Update passes the frame step to the network session and, outside
 * a client, moves on to the level selection once a dismiss was seen and the screen has been up
 * long enough.
 */
#include "Victory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "InGame.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Fixed.h"
#include "engine/core/Locale.h"
#include "engine/core/Resources.h"
#include "engine/render/Font.h"
#include "game/match/FrameStep.h"
#include "game/match/MatchTypes.h"
#include "game/match/Players.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkSessionMoves.h"
#include "game/view/MatchView.h"

namespace GAME {

// The base is given StateLevelSelect as the state to return to, and the media-keeping flag is set
// on top of the base's flags.
Victory::Victory() : BaseState(StateVictory, "layout_victory.xml", StateLevelSelect) { flags |= Orvel::StateKeepMedia; }

void Victory::PictureFor(Players& players, char* picture, size_t pictureSize, char* text, size_t textSize) {
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    Player* leader = players.Leader();
    // In team mode any leader is taken as it is; only single players are checked for a shared top
    // score.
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
    // A null leader from Players::Leader() or from the tie check gives the draw picture. Enter
    // recognises a draw by this exact picture name, so both must change together.
    if (!leader) {
        std::snprintf(picture, pictureSize, "drawtex");
        std::snprintf(text, textSize, "%s", texts.FormatText("victory_draw", "", "The match ends in a draw!"));
        return;
    }
    // Picture names use the zero-based slot and texts use slot + 1. For example, team index 2
    // gives "team2" and "Team 3 wins the match!".
    const unsigned slot = static_cast<unsigned>(leader->index);
    if (players.teamMode) {
        std::snprintf(picture, pictureSize, "team%u", slot);
        std::snprintf(text, textSize, texts.FormatText("victory_team", "u", "Team %u wins the match!"), slot + 1);
    } else {
        std::snprintf(picture, pictureSize, "victory%u", slot);
        // The winner by the name the match showed (a nick, a profile, "AI 4").
        const char* name = InGame::PlayerName(static_cast<int>(slot));
        if (*name)
            std::snprintf(text, textSize, texts.FormatText("victory_player_named", "s", "%s wins the match!"), name);
        else
            std::snprintf(text, textSize, texts.FormatText("victory_player", "u", "Player %u wins the match!"),
                          slot + 1);
    }
}

bool Victory::Enter() {
    leaveRequested = false;
    BaseState::Enter();
    char picture[32], winner[160];
    PictureFor(Players::Instance(), picture, sizeof picture, winner, sizeof winner);
    SetLayoutText(layouts[Orvel::LayoutMain], "picture", picture);
    SetLayoutText(layouts[Orvel::LayoutMain], "winner", winner);
    headline.Set(winner);
    // A drawn match has no victory to announce above its text.
    const bool drawn = std::strcmp(picture, "drawtex") == 0;
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    SetLayoutText(layouts[Orvel::LayoutMain], "title_text",
                  drawn ? texts.FormatText("victory_draw_title", "", "Draw!")
                        : texts.FormatText("victory_title", "", "Victory!"));
    // The fonts are held until Leave. DrawAfterMain draws nothing while either is missing.
    rowFont = Orvel::Resources::Instance().GetByName<Orvel::Font>("font4");
    headerFont = Orvel::Resources::Instance().GetByName<Orvel::Font>("font2");
    return true;
}

void Victory::Leave() {
    rowFont.Reset();
    headerFont.Reset();
    BaseState::Leave();
}

// Fills at most capacity rows, taking active players in slot order. It then sorts by the deciding
// score, descending, with kills breaking ties. The stable sort keeps slot order for full ties. For
// example, with wins deciding, slot 0 (2 wins, 5 kills) and slot 1 (2 wins, 7 kills) come out as
// slot 1 first.
int Victory::MakeTable(const Players& players, Row* out, int capacity) {
    int n = 0;
    for (int i = 0; i < Players::kCount && n < capacity; ++i) {
        const Player& p = players[i];
        if (!p.IsActive()) continue;
        out[n++] = Row{i, p.wins, p.kills, p.selfKills};
    }
    const bool byKills = players.killsWin;
    std::stable_sort(out, out + n, [byKills](const Row& a, const Row& b) {
        const int32_t da = byKills ? a.kills : a.wins, db = byKills ? b.kills : b.wins;
        if (da != db) return da > db;
        return a.kills > b.kills;
    });
    return n;
}

void Victory::DrawAfterMain() {
    Orvel::Font* font = rowFont.Get();
    Orvel::Font* small = headerFont.Get();
    const Orvel::Layout* main = layouts[Orvel::LayoutMain];
    // Every colour takes the main layout's fade as its alpha, so the table fades with the layout.
    // Without a layout it is drawn fully opaque.
    const float alpha = main ? main->Fade() : 1.0f;
    if (!font || !small || alpha <= 0.0f) return;
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    const float header[4] = {0.85f, 0.88f, 0.95f, alpha};
    const float nameLeft = kTableLeft + 14.0f;
    // Right-aligns text by starting it at the column edge minus its measured width.
    auto right = [](Orvel::Font* f, const char* text, float edge, float y, const float* colour) {
        MatchView::DrawTextAt(f, text, edge - f->MeasureWidth(text), y, colour);
    };
    MatchView::DrawTextAt(small, texts.FormatText("victory_table_player", "", "Player"), nameLeft, kHeaderY, header);
    right(small, texts.FormatText("victory_table_wins", "", "Wins"), kWinsRight, kHeaderY, header);
    right(small, texts.FormatText("victory_table_kills", "", "Kills"), kKillsRight, kHeaderY, header);
    right(small, texts.FormatText("victory_table_self", "", "Self-kills"), kSelfRight, kHeaderY, header);
    Row rows[Players::kCount];
    const int n = MakeTable(Players::Instance(), rows, Players::kCount);
    const char* slotName = texts.FormatText("player_select_slot", "u", "Player %u");
    for (int r = 0; r < n; ++r) {
        const Row& row = rows[r];
        // Rows follow the sorted order, so the leading player's row sits at kFirstRowY.
        const float y = kFirstRowY + kRowStep * static_cast<float>(r);
        float colour[4];
        MatchView::SlotTextColour(row.slot, colour);
        colour[3] = alpha;
        Orvel::StringDynA name;
        if (*InGame::PlayerName(row.slot))
            name.Set(InGame::PlayerName(row.slot));
        else
            name.Format(slotName, static_cast<unsigned>(row.slot + 1));
        Orvel::StringDynA shown;
        // The name is fitted so it stops 60 units short of the wins column's right edge, leaving
        // room for the number.
        MatchView::FitText(font, name.CStr(), kWinsRight - 60.0f - nameLeft, shown);
        MatchView::DrawTextAt(font, shown.CStr(), nameLeft, y, colour);
        char number[16];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(row.wins));
        right(font, number, kWinsRight, y, colour);
        std::snprintf(number, sizeof number, "%d", static_cast<int>(row.kills));
        right(font, number, kKillsRight, y, colour);
        std::snprintf(number, sizeof number, "%d", static_cast<int>(row.selfKills));
        right(font, number, kSelfRight, y, colour);
    }
}

void Victory::Update() {
    // The step as the base publishes it, without the idle countdown and
    // without going back by Escape: Escape is one of the keys that go on.
    if (dt > kMaxFrameStep) dt = 0.0f;
    SetFrameStep(Orvel::Fixed::FromFloat(dt));
    timeInState += dt;
    const Orvel::NavCode nav = manager->FrameNavCode();
    // The request is sticky: a press that comes before kMinSeconds is kept and acted on once that
    // time is reached.
    if (nav == Orvel::NavCode::Confirm || nav == Orvel::NavCode::Back || ToiletMode()) leaveRequested = true;
    // In a network game the host leads everybody on; a client follows its switch.
    NetworkGame& net = NetworkGame::Instance();
    NetworkSessionMoves::AfterMatchFrame(net, FrameStep());
    // Clients never switch here. The pending-switch check keeps the screen from asking again while
    // its exit is still playing.
    if (!net.IsClient() && leaveRequested && timeInState >= kMinSeconds && !manager->IsSwitchPending())
        manager->SwitchState(StateLevelSelect);
    // This calls GameState::Update directly, so BaseState's own update step does not run on this
    // screen.
    Orvel::GameState::Update();
}

}  // namespace GAME
