#pragma once
// The end of a won match: the winner's picture ("victory<slot>", "team<n>",
// or "drawtex" when nobody leads), a title and the winner named in words.
// Confirm or Back after at least three seconds leads to the level selection
// for the next match. Music and loaded media stay for that screen.
#include "BaseState.h"
#include "engine/core/RefCounting.h"
#include "engine/core/TString.h"

namespace Orvel {
class Font;
}

namespace GAME {

class Players;

class Victory : public BaseState {
public:
    static constexpr float kMinSeconds = 3.0f;

    Victory();

    bool Enter() override;
    void Leave() override;
    void Update() override;
    // The table of the match: a row per player, best first.
    void DrawAfterMain() override;

    // Where the table stands (640 x 480 view): its panel's left and top, the
    // right edges of the three number columns, the first row and the row step.
    static constexpr float kTableLeft = 296.0f, kTableTop = 84.0f;
    static constexpr float kWinsRight = 478.0f, kKillsRight = 550.0f, kSelfRight = 614.0f;
    static constexpr float kHeaderY = 98.0f, kFirstRowY = 124.0f, kRowStep = 22.0f;

    // A player's row: the slot, its wins, kills and self-kills. The rows go
    // best first: by the deciding score (kills with "kills_win", else wins),
    // then kills, then slot. Answers the number of rows (at most ten).
    struct Row {
        int slot;
        int32_t wins, kills, selfKills;
    };
    static int MakeTable(const Players& players, Row* out, int capacity);

    // The picture's name and the winner's text for these players' scores:
    // the leader's slot ("victory%u"), its team in team mode ("team%u"), or
    // "drawtex" when nobody leads, which includes two or more players tied
    // at the top of the deciding score.
    static void PictureFor(Players& players, char* picture, size_t pictureSize, char* text, size_t textSize);
    // The winner in words as the screen shows it.
    const char* Headline() const { return headline.CStr(); }

private:
    Orvel::StringDynA headline;
    // Confirm, Back or toilet mode was seen.
    bool leaveRequested = false;
    Orvel::SmartPointer<Orvel::Font> rowFont, headerFont;
};

}  // namespace GAME
