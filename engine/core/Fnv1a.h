#pragma once
// FNV-1a, the hash behind the program's checksums: the match-state hash, the
// random generator's and the sound slots' parts of it, replay files (64 bits)
// and the leaderboards' check values (32 bits). Values are taken byte by byte,
// lowest byte first, so a hash is the same on every machine.
#include <cstddef>
#include <cstdint>

namespace Orvel {

constexpr uint64_t kFnv64Prime = 1099511628211ull;
constexpr uint64_t kFnv64Basis = 14695981039346656037ull;
constexpr uint32_t kFnv32Prime = 16777619u;
constexpr uint32_t kFnv32Basis = 2166136261u;

// Where the program's 64-bit checksums start. It is not FNV's offset basis
// (a digit short of it), and it stays so: the recorded replays and the state
// hashes that network peers compare are made from it.
constexpr uint64_t kChecksumSeed = 1469598103934665603ull;

// FNV-1a of either width: over n bytes, and over the eight bytes of a value,
// lowest first; both go on from h.
template <class H, H Prime>
struct Fnv1a {
    static H Bytes(const void* data, size_t n, H h) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * Prime;
        return h;
    }
    static constexpr H Value(H h, uint64_t v) {
        for (int i = 0; i < 8; ++i) h = (h ^ static_cast<H>((v >> (8 * i)) & 0xFFu)) * Prime;
        return h;
    }
};
using Fnv1a64Hash = Fnv1a<uint64_t, kFnv64Prime>;
using Fnv1a32Hash = Fnv1a<uint32_t, kFnv32Prime>;

inline uint64_t Fnv1a64(const void* data, size_t n, uint64_t h = kFnv64Basis) { return Fnv1a64Hash::Bytes(data, n, h); }
constexpr uint64_t Fnv1a64Value(uint64_t h, uint64_t v) { return Fnv1a64Hash::Value(h, v); }
inline uint32_t Fnv1a32(const void* data, size_t n, uint32_t h = kFnv32Basis) { return Fnv1a32Hash::Bytes(data, n, h); }
constexpr uint32_t Fnv1a32Value(uint32_t h, uint64_t v) { return Fnv1a32Hash::Value(h, v); }

// One FNV-1a step that takes a whole word in place of a byte: a quicker mix
// for long tables of words (the random generator's state).
constexpr uint64_t Fnv1a64Word(uint64_t h, uint64_t word) { return (h ^ word) * kFnv64Prime; }

}  // namespace Orvel
