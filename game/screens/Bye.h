#pragma once
// The farewell screen: the last thing shown before the program ends.
#include "QuitScreen.h"

namespace GAME {

class Bye : public QuitScreen {
public:
    Bye();
};

}  // namespace GAME
