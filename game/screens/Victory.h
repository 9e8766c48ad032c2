#pragma once
// The end of a won match: the winner's picture ("victory<slot>", "team<n>",
// or "drawtex" when nobody leads), a title and the winner named in words.
// Confirm or Back after at least three seconds leads to the level selection
// for the next match. Music and loaded media stay for that screen.
#include "BaseState.h"

namespace GAME {

class Players;

class Victory : public BaseState {
public:
    static constexpr float kMinSeconds = 3.0f;

    Victory();

    bool Enter() override;
    void Update() override;

    // The picture's name and the winner's text for these players' scores:
    // the leader's slot ("victory%u"), its team in team mode ("team%u"), or
    // "drawtex" when nobody leads, which includes two or more players tied
    // at the top of the deciding score.
    static void PictureFor(Players& players, char* picture, size_t pictureSize, char* text, size_t textSize);

private:
    // Confirm, Back or toilet mode was seen.
    bool leaveRequested = false;
};

}  // namespace GAME
