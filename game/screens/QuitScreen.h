#pragma once
// The base of the two screens that end the program: the farewell and the
// error screen. A confirmation, a click, the first player's fire button or
// the layout's "exit" saves everything and quits.
#include <cstdint>

#include "BaseState.h"

namespace GAME {

class QuitScreen : public BaseState {
public:
    QuitScreen(uint32_t id, const char* mainLayoutFile);
    void Update() override;
};

}  // namespace GAME
