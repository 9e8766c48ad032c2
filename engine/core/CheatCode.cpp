/*
 * Matches navigation codes against a stored sequence one at a time; progress counts the codes
 * matched so far and complete latches once all have matched.
 */
#include "CheatCode.h"

namespace Orvel {

// c must hold at least the clamped count of codes.
CheatCode::CheatCode(uint32_t n, const NavCode* c) : count(n < kMaxCodes ? n : kMaxCodes) {
    for (uint32_t i = 0; i < count; ++i) codes[i] = c[i];
}

bool CheatCode::Feed(NavCode code) {
    if (complete || code == NavCode::None || count == 0) return false;
    if (code == codes[progress]) {
        if (++progress >= count) {
            complete = true;
            return true;
        }
        return false;
    }
    // Example with FaceCheat: Up, Up, Up leaves progress at 1, since the third Up misses Down but
    // matches the first code.
    progress = code == codes[0] ? 1 : 0;
    return false;
}

CheatCode& FaceCheat() {
    static const NavCode kCodes[] = {NavCode::Up,   NavCode::Up,   NavCode::Down,
                                     NavCode::Down, NavCode::Left, NavCode::Right};
    // Built on the first call and shared by every caller, so progress carries over between calls.
    static CheatCode cheat(sizeof(kCodes) / sizeof(kCodes[0]), kCodes);
    return cheat;
}

}  // namespace Orvel
