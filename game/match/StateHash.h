#pragma once
// The mixing step of the match-state checksum (64-bit FNV-1a over values).
#include <cstdint>

#include "engine/core/Fixed.h"

namespace GAME {

inline uint64_t HashMix(uint64_t h, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFFu;
        h *= 1099511628211ull;
    }
    return h;
}
inline uint64_t HashMix(uint64_t h, Orvel::Fixed v) { return HashMix(h, static_cast<uint32_t>(v.Raw())); }
inline uint64_t HashMixInt(uint64_t h, int32_t v) { return HashMix(h, static_cast<uint32_t>(v)); }

constexpr uint64_t kHashSeed = 1469598103934665603ull;

}  // namespace GAME
