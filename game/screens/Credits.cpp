/*
 * Makes the credits an info screen with its own state and layout.
 */
#include "Credits.h"

#include "game/match/MatchTypes.h"

namespace GAME {

Credits::Credits() : InfoScreen(StateCredits, "layout_credits.xml") {}

}  // namespace GAME
