#pragma once
// The error screen: says why the game cannot go on (the text the asset
// preparation left in LastErrorMessage, in the layout's "message") and ends
// the program when it is dismissed.
#include "QuitScreen.h"

namespace GAME {

class Error : public QuitScreen {
public:
    static constexpr const char* kMessageVariable = "message";

    Error();
    bool Enter() override;
};

}  // namespace GAME
