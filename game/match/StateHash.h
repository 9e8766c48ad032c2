#pragma once
// The mixing step of the match-state checksum (64-bit FNV-1a over values).
#include <cstdint>

#include "engine/core/Fixed.h"
#include "engine/core/Fnv1a.h"

namespace GAME {

inline uint64_t HashMix(uint64_t h, uint64_t v) { return Orvel::Fnv1a64Value(h, v); }
inline uint64_t HashMix(uint64_t h, Orvel::Fixed v) { return HashMix(h, static_cast<uint32_t>(v.Raw())); }
inline uint64_t HashMixInt(uint64_t h, int32_t v) { return HashMix(h, static_cast<uint32_t>(v)); }

constexpr uint64_t kHashSeed = Orvel::kChecksumSeed;

}  // namespace GAME
