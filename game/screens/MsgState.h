#pragma once
// A message box: a sub-state shown on top of a screen, closed with Confirm or
// Back once it has been visible for two seconds.
#include "BaseState.h"

namespace GAME {

class MsgState : public BaseState {
public:
    // backStateId: -2 closes this box and every enclosing one with their exit
    // animations, -1 closes them at once, an id opens that follow-up message
    // nested in this one.
    MsgState(uint32_t id, const char* mainLayoutFile, int backStateId);

    bool Enter() override;
    void Update() override;
    // Going back is the dismissal itself.
    void GoBack() override {}

protected:
    // This visit has been answered: the box only fades out now, and a press
    // meant for whatever comes next is not taken as a second answer.
    bool closing = false;
};

}  // namespace GAME
