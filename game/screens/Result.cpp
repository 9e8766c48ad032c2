#include "Result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "InGame.h"
#include "PlayerNames.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Resources.h"
#include "engine/render/Font.h"
#include "game/match/MatchTypes.h"
#include "game/match/Players.h"
#include "game/net/NetworkGame.h"
#include "game/view/MatchView.h"

namespace GAME {

namespace {

// A name as the result lines show it: long ones are cut, at a whole character.
Orvel::StringDynA ShortName(const char* name) {
    Orvel::StringDynA cut;
    Orvel::Font* font = Orvel::Resources::Instance().GetByName<Orvel::Font>("font4");
    if (font)
        MatchView::FitText(font, name, 150.0f, cut);
    else
        cut.Set(name);
    return cut;
}

// The name the match shows for the slot, or "" when it says no more than
// "Player N" (a network player whose nick this machine does not know): the
// line then says "Player N" once.
const char* NameBeyondTheSlot(int slot) {
    const char* name = InGame::PlayerName(slot);
    char plain[64];
    std::snprintf(plain, sizeof plain, PlayerNameTexts::FromLocale().slot, static_cast<unsigned>(slot + 1));
    return std::strcmp(name, plain) == 0 ? "" : name;
}

}  // namespace

Result::Result() : MsgState(StateResult, "layout_result.xml", -2) {}

InGame* Result::Owner() const {
    for (Orvel::GameState* p = parent; p; p = p->Parent())
        if (auto* game = dynamic_cast<InGame*>(p)) return game;
    return nullptr;
}

bool Result::OwnerDismissed() const {
    const InGame* game = Owner();
    return game && game->ResultDismissed();
}

void Result::SetOwnerDismissed(bool on) {
    if (InGame* game = Owner()) game->SetResultDismissed(on);
}

bool Result::Enter() {
    SetOwnerDismissed(false);
    dismissRequested = false;
    MsgState::Enter();
    font = Orvel::Resources::Instance().GetByName<Orvel::Font>("font4");
    return true;
}

void Result::Leave() {
    font.Reset();
    MsgState::Leave();
}

void Result::Update() {
    BaseState::Update();
    // A box that has been answered only fades out; the flag may meanwhile
    // belong to the next round's result, which this box must not answer.
    if (closing || OwnerDismissed()) return;
    NetworkGame& net = NetworkGame::Instance();
    if (net.IsClient()) {
        // A client's result closes when the host's does.
        dismissed = net.TakeDismissed();
        if (!dismissed) return;
    } else {
        const Orvel::NavCode nav = manager->FrameNavCode();
        // Toilet mode stays on once seen; a key press counts in its own frame.
        if (ToiletMode()) dismissRequested = true;
        dismissed = dismissRequested || nav == Orvel::NavCode::Confirm || nav == Orvel::NavCode::Back;
        // A local message stays at least two seconds: a press before does nothing.
        if (!dismissed || !(timeInState > kMinMessageSeconds)) return;
    }
    // The match screen closes the round (and a network round tells the clients).
    closing = true;
    SetOwnerDismissed(true);
    // A won match keeps its messages until the victory screen replaces them.
    if (Players::Instance().MatchWon()) return;
    // From here on this box may be on its way out: touch no member after the loop.
    for (Orvel::GameState* p = parent; p; p = p->Parent()) p->SubStates().RequestSwitch(-2);
}

int Result::MakeLines(Players& players, Line* out, int capacity) {
    if (capacity <= 0) return 0;
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    int n = 0;
    auto add = [&](const float colour[4]) -> Line* {
        if (n >= capacity) return nullptr;
        Line* l = &out[n++];
        for (int k = 0; k < 4; ++k) l->colour[k] = colour[k];
        l->text[0] = 0;
        return l;
    };
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (Line* l = add(white)) {
        // One victory or kill is said in the singular, in both languages.
        const bool one = players.gamesToWin == 1;
        const char* goal =
            players.killsWin ? one ? texts.FormatText("result_goal_kill", "u", "(Match winner must score %u kill)")
                                   : texts.FormatText("result_goal_kills", "u", "(Match winner must score %u kills)")
            : one ? texts.FormatText("result_goal_victory", "u", "(Match winner must score %u victory)")
                             : texts.FormatText("result_goal_victories", "u", "(Match winner must score %u victories)");
        std::snprintf(l->text, sizeof l->text, goal, static_cast<unsigned>(players.gamesToWin));
    }
    if (players.teamMode) {
        const char* format = texts.FormatText("result_team_line", "udd", "Team %u  score: %d  (kills: %d)");
        for (int team = 0; team < 2; ++team) {
            float colour[4];
            MatchView::TeamColour(team, colour);
            if (Line* l = add(colour))
                std::snprintf(l->text, sizeof l->text, format, static_cast<unsigned>(team + 1),
                              static_cast<int>(players.teamWins[team]), static_cast<int>(players.teamKills[team]));
        }
        return n;
    }
    const char* format = texts.FormatText("result_player_line", "udd", "Player %u  score: %d  (kills: %d)");
    const char* named = texts.FormatText("result_player_named_line", "usdd", "Player %u (%s)  score: %d  (kills: %d)");
    for (int i = 0; i < Players::kCount; ++i) {
        const Player& p = players[i];
        if (!p.IsActive()) continue;
        float colour[4];
        MatchView::SlotColour(i, colour);
        Line* l = add(colour);
        if (!l) continue;
        const char* name = NameBeyondTheSlot(i);
        if (*name)
            std::snprintf(l->text, sizeof l->text, named, static_cast<unsigned>(i + 1), ShortName(name).CStr(),
                          static_cast<int>(p.wins), static_cast<int>(p.kills));
        else
            std::snprintf(l->text, sizeof l->text, format, static_cast<unsigned>(i + 1), static_cast<int>(p.wins),
                          static_cast<int>(p.kills));
    }
    return n;
}

void Result::RoundWinnerLine(Players& players, Line& out) {
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    const Player* winner = players.LastSide();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(white, white + 4, out.colour);
    if (!winner) {
        std::snprintf(out.text, sizeof out.text, "%s", texts.FormatText("draw_text", "", "Nobody wins this round."));
        return;
    }
    if (players.teamMode) {
        const int team = winner->Team();
        MatchView::TeamColour(team, out.colour);
        std::snprintf(out.text, sizeof out.text, texts.FormatText("result_round_team", "u", "Team %u wins the round!"),
                      static_cast<unsigned>(team + 1));
        return;
    }
    const int slot = winner->index;
    MatchView::SlotColour(slot, out.colour);
    const char* name = NameBeyondTheSlot(slot);
    if (*name)
        std::snprintf(out.text, sizeof out.text,
                      texts.FormatText("result_round_player_named", "us", "Player %u (%s) wins the round!"),
                      static_cast<unsigned>(slot + 1), ShortName(name).CStr());
    else
        std::snprintf(out.text, sizeof out.text,
                      texts.FormatText("result_round_player", "u", "Player %u wins the round!"),
                      static_cast<unsigned>(slot + 1));
}

void Result::DrawAfterMain() {
    Orvel::Font* f = font.Get();
    if (!f) return;
    const Orvel::Layout* main = layouts[Orvel::LayoutMain];
    const float alpha = main ? main->Fade() : 1.0f;
    if (alpha <= 0.0f) return;
    Line lines[2 + kMaxLines];
    const int n = MakeLines(Players::Instance(), lines, 1 + kMaxLines);
    RoundWinnerLine(Players::Instance(), lines[n]);
    for (int i = 0; i <= n; ++i) {
        const float y = i == n ? kWinnerY : i == 0 ? kGoalY : kFirstLineY + kLineStep * static_cast<float>(i - 1);
        const float x = kCentreX - f->MeasureWidth(lines[i].text) * 0.5f;
        // The dark player colours (grey, blue) are lightened to read on the message's dark panel.
        float colour[4] = {lines[i].colour[0], lines[i].colour[1], lines[i].colour[2], lines[i].colour[3] * alpha};
        MatchView::LightenForDarkPanel(colour);
        const float shadow[4] = {0.0f, 0.0f, 0.0f, 0.8f * colour[3]};
        MatchView::DrawTextAt(f, lines[i].text, x + 1.5f, y + 1.5f, shadow);
        MatchView::DrawTextAt(f, lines[i].text, x, y, colour);
    }
}

}  // namespace GAME
