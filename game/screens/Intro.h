#pragma once
// The title screen after the asset preparation (and the start of the attract
// mode): any confirmation, a click or the first player's fire button lead on
// to the main menu, and so does the layout when it sets "exit".
#include "BaseState.h"

namespace GAME {

class Intro : public BaseState {
public:
    Intro();
    void Update() override;
};

}  // namespace GAME
