/*
 * Builds the error screen as a quit screen; each entry writes the last recorded error text into
 * the layout's "message" variable.
 */
#include "Error.h"

#include "engine/app/GameState.h"
#include "game/match/MatchTypes.h"
#include "game/screens/Setup.h"

namespace GAME {

Error::Error() : QuitScreen(StateError, "layout_error.xml") {}

bool Error::Enter() {
    const bool entered = QuitScreen::Enter();
    SetLayoutText(layouts[Orvel::LayoutMain], kMessageVariable, LastErrorMessage().CStr());
    return entered;
}

}  // namespace GAME
