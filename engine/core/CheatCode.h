#pragma once
// Recognises a fixed sequence of navigation codes, entered one after the
// other (the main menu's secret faces).
#include <cstdint>

#include "NavCode.h"

namespace Orvel {

class CheatCode {
public:
    static constexpr uint32_t kMaxCodes = 32;

    // Takes at most kMaxCodes codes.
    CheatCode(uint32_t count, const NavCode* codes);

    // True exactly once: in the frame in which the last code arrives. A wrong
    // code starts over (and counts as the first code when it is the first).
    bool Feed(NavCode code);
    bool Complete() const { return complete; }
    uint32_t Progress() const { return progress; }

private:
    bool complete = false;
    uint32_t progress = 0;
    uint32_t count = 0;
    NavCode codes[kMaxCodes] = {};
};

// The program's one sequence: Up, Up, Down, Down, Left, Right. Never saved.
CheatCode& FaceCheat();

}  // namespace Orvel
