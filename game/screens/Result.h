#pragma once
// The result message of a round: the goal of the match and every side's
// score and kills, written over the message's layout. Dismissing it (not
// before two seconds) lets the match go on; while the match is not won,
// the message and every message around it close with their exit
// animations; a won match keeps them until the victory screen takes over.
#include "MsgState.h"
#include "engine/core/RefCounting.h"

namespace Orvel {
class Font;
}

namespace GAME {

class InGame;
class Players;

class Result : public MsgState {
public:
    // Where the lines stand in the 640 x 480 view: centred on kCentreX, the
    // goal at kGoalY, the scores from kFirstLineY down in steps of kLineStep.
    static constexpr float kCentreX = 320.0f;
    static constexpr float kGoalY = 110.0f;
    static constexpr float kWinnerY = 138.0f;
    static constexpr float kFirstLineY = 170.0f;
    static constexpr float kLineStep = 24.0f;
    static constexpr int kMaxLines = 10;

    Result();

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void DrawAfterMain() override;

    // The lines the message shows, for the given players: the goal first,
    // then one line per team (team mode) or per taking-part player (with the
    // name the match screen knows beside the slot's number), each with its
    // colour (straight RGBA). Returns the number of lines (at most 1 + kMaxLines).
    struct Line {
        char text[160];
        float colour[4];
    };
    static int MakeLines(Players& players, Line* out, int capacity);
    // Who won the round that just ended: the surviving player or team, or nobody.
    static void RoundWinnerLine(Players& players, Line& out);

private:
    // The match screen this box belongs to (directly, or behind the draw
    // message): it keeps whether the round's result has been dismissed.
    InGame* Owner() const;
    bool OwnerDismissed() const;
    void SetOwnerDismissed(bool on);

    Orvel::SmartPointer<Orvel::Font> font;
    // Confirm, Back or toilet mode was seen (sticky until the box goes).
    bool dismissRequested = false;
};

}  // namespace GAME
