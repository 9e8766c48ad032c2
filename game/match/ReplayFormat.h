#pragma once
// What the writer, the reader and the recorder of replays share about the
// text form (Replay.h describes it): the order of the rules on the "rules"
// line, the checksum line and the names a scheme may have in a replay.
#include <cstddef>
#include <cstdint>

#include "engine/core/Fnv1a.h"
#include "game/match/MatchRules.h"
#include "game/match/Replay.h"

namespace GAME {
namespace ReplayFormat {

constexpr int kRuleCount = 14;
constexpr char kChecksumKey[] = "checksum ";
constexpr size_t kChecksumKeyLength = sizeof kChecksumKey - 1;
// "checksum " + 16 hex digits + "\n"
constexpr size_t kChecksumLine = kChecksumKeyLength + 16 + 1;

inline uint64_t Checksum(const void* data, size_t n) { return Orvel::Fnv1a64(data, n, Orvel::kChecksumSeed); }

// The rule at place i of the "rules" line: a number (RuleField) or a flag
// written as 0 or 1 (RuleFlag); the other one of the two is null.
inline int32_t* RuleField(MatchRules& r, int i) {
    switch (i) {
        case 0: return &r.worldIndex;
        case 1: return &r.schemeIndex;
        case 2: return &r.gamesToWin;
        case 4: return &r.matchTime;
        case 5: return &r.hurryRings;
        case 6: return &r.startPosition;
        case 10: return &r.bombCountdown;
        case 11: return &r.powerfulExtrasDelay;
        case 13: return &r.iceSlide;
        default: return nullptr;
    }
}

inline bool* RuleFlag(MatchRules& r, int i) {
    switch (i) {
        case 3: return &r.killsWin;
        case 7: return &r.teamMode;
        case 8: return &r.annihilation;
        case 9: return &r.getReady;
        case 12: return &r.noSleepyPlayers;
        default: return nullptr;
    }
}

// A scheme's file name as the replay keeps it: printable ASCII, no path.
inline bool GoodSchemeName(const char* s, size_t n) {
    if (n == 0 || n > Replay::kMaxSchemeName) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

}  // namespace ReplayFormat
}  // namespace GAME
