/*
 * Hashes and compares a match snapshot part by part as raw bytes. Each fixed-size part is fed to
 * FNV-1a as 32-bit words, and the two lists go in with their length first. Equality and the hash
 * walk the parts in the same order.
 */
#include "MatchSnapshot.h"

#include <cstring>

#include "engine/core/Fnv1a.h"

namespace GAME {

namespace {

// Every record is a whole number of 32-bit words (no padding, see the header).
uint64_t HashWords(uint64_t h, const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Bytes past the last whole word would be skipped; the static_asserts of the callers keep any
    // from being left over.
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        std::memcpy(&word, p + i, 4);
        h = Orvel::Fnv1a64Word(h, word);
    }
    return h;
}

template <typename T>
uint64_t HashOf(uint64_t h, const T& value) {
    static_assert(sizeof(T) % 4 == 0, "whole words");
    return HashWords(h, &value, sizeof value);
}

template <typename T>
uint64_t HashList(uint64_t h, const std::vector<T>& list) {
    static_assert(sizeof(T) % 4 == 0, "whole words");
    // The length goes in first, so lists of different lengths whose words would run together still
    // hash apart.
    h = Orvel::Fnv1a64Word(h, list.size());
    return HashWords(h, list.data(), list.size() * sizeof(T));
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
bool SameList(const std::vector<T>& a, const std::vector<T>& b) {
    // An empty list is not passed to memcmp, as data() of an empty vector may be null.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

uint64_t MatchSnapshot::Hash() const {
    uint64_t h = Orvel::kChecksumSeed;
    h = HashOf(h, match);
    h = HashOf(h, random);
    h = HashOf(h, world);
    h = HashOf(h, arena);
    h = HashOf(h, cells);
    h = HashOf(h, roster);
    h = HashOf(h, players);
    h = HashOf(h, sounds);
    h = HashList(h, objects);
    h = HashList(h, soundIds);
    return h;
}

bool MatchSnapshot::operator==(const MatchSnapshot& o) const {
    return SameBytes(match, o.match) && SameBytes(random, o.random) && SameBytes(world, o.world) &&
           SameBytes(arena, o.arena) && SameBytes(cells, o.cells) && SameBytes(roster, o.roster) &&
           SameBytes(players, o.players) && SameBytes(sounds, o.sounds) && SameList(objects, o.objects) &&
           SameList(soundIds, o.soundIds);
}

size_t MatchSnapshot::SizeBytes() const {
    // The lists count by their size, not by the capacity they hold reserved.
    return sizeof match + sizeof random + sizeof world + sizeof arena + sizeof cells + sizeof roster + sizeof players +
           sizeof sounds + objects.size() * sizeof(ObjectState) + soundIds.size() * sizeof(uint32_t);
}

}  // namespace GAME
