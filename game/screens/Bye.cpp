/*
 * Makes the farewell screen a quit screen on its own layout.
 */
#include "Bye.h"

#include "game/match/MatchTypes.h"

namespace GAME {

Bye::Bye() : QuitScreen(StateBye, "layout_bye.xml") {}

}  // namespace GAME
