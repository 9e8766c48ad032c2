#pragma once
// The one engine-wide generator of 32-bit numbers (a Mersenne-twister type).
// Network peers re-seed it identically, so its exact sequence is part of the protocol.
#include <cstdint>

namespace Orvel {

class RandomGenerator {
public:
    static constexpr int kWords = 624;

    explicit RandomGenerator(uint32_t seed = 4357u) { Seed(seed); }

    void Seed(uint32_t s);
    uint32_t Next();
    // Where the sequence stands: the value last given to Seed and the
    // numbers drawn since. Seed(LastSeed()) followed by Skip(Draws()) brings
    // any generator to exactly this state (replays record it this way).
    uint32_t LastSeed() const { return lastSeed; }
    uint64_t Draws() const { return draws; }
    // Draws n numbers without tempering them (the same state as n Next calls).
    void Skip(uint64_t n);
    // Mixes the whole state into one value (for match-state checksums).
    uint64_t StateHash() const;

    // The whole state as plain numbers (a match snapshot keeps it). The
    // extra word w[624] is always 0 and is left out; no padding inside.
    struct State {
        uint32_t words[kWords];
        int32_t remaining;
        uint32_t lastSeed;
        uint64_t draws;
    };
    void SaveState(State& out) const;
    // False, and nothing changes, when the count of words not yet drawn is
    // outside 0..624 (a state that SaveState cannot have given).
    bool LoadState(const State& in);

    // The process-wide instance.
    static RandomGenerator& Instance();

private:
    void Regenerate();

    uint32_t w[kWords + 1];
    int remaining = 0;
    uint32_t lastSeed = 0;
    uint64_t draws = 0;
};

// The separate float source of layouts and particles (a multiplicative generator).
class RandomFloat {
public:
    void Seed(uint32_t v);
    float Next();        // [0, 1)
    float NextSigned();  // [-1, 1)
    uint32_t State() const { return state; }

    static RandomFloat& Instance();

private:
    uint32_t state = 1;
};

}  // namespace Orvel
