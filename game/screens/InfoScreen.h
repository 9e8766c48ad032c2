#pragma once
// The base of the credits and the extras information: a page that goes back
// to the main menu when it is skipped or when its layout sets "exit". A key or
// button still held from the screen before does not skip: it must be let go
// and pressed again.
#include <cstdint>

#include "BaseState.h"

namespace GAME {

class InfoScreen : public BaseState {
public:
    InfoScreen(uint32_t id, const char* mainLayoutFile);
    bool Enter() override;
    void Update() override;

    bool SkipArmed() const { return skipArmed; }

protected:
    bool skipArmed = false;
};

}  // namespace GAME
