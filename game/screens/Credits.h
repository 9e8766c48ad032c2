#pragma once
// Who made the game; the layout may end it by itself (set "exit" when its
// scrolling is over).
#include "InfoScreen.h"

namespace GAME {

class Credits : public InfoScreen {
public:
    Credits();
};

}  // namespace GAME
