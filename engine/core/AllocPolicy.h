#pragma once
// Heap storage shared by the engine's strings and arrays: a malloc'd buffer
// whose capacity is a multiple of Step elements and is never shrunk while its
// owner lives. It grows by half of what it holds (at least to the next step),
// so building a long text or list one piece at a time stays linear.
#include <cstdint>
#include <cstdlib>

namespace Orvel {

template <typename T, unsigned Step>
class AllocPolicy_Malloc {
public:
    static constexpr unsigned kStep = Step;

    AllocPolicy_Malloc() = default;
    AllocPolicy_Malloc(const AllocPolicy_Malloc&) = delete;
    AllocPolicy_Malloc& operator=(const AllocPolicy_Malloc&) = delete;
    ~AllocPolicy_Malloc() { FreeStorage(); }

    uint32_t Capacity() const { return capacity; }

    // The capacity to grow to when `needed` elements must fit: the next
    // multiple of Step above needed - 1, or 1.5 times the current capacity
    // (rounded up to a step) when that is more; 0 when it exceeds 32 bits.
    static uint64_t GrownCapacity(uint64_t current, uint64_t needed) {
        uint64_t want = current + current / 2;
        if (want < needed) want = needed;
        const uint64_t grown = (want + Step - 1) / Step * Step;
        if (grown <= 0xFFFFFFFFull) return grown;
        const uint64_t least = (needed + Step - 1) / Step * Step;
        return least <= 0xFFFFFFFFull ? 0xFFFFFFFFull / Step * Step : 0;
    }

protected:
    // Reallocates to exactly newCapacity elements; returns false (and keeps the
    // old buffer) when the heap refuses.
    bool Reallocate(uint32_t newCapacity) {
        if (newCapacity == 0) {
            FreeStorage();
            return true;
        }
        void* p =
            std::realloc(capacity ? static_cast<void*>(buffer) : nullptr, static_cast<size_t>(newCapacity) * sizeof(T));
        if (!p) return false;
        buffer = static_cast<T*>(p);
        capacity = newCapacity;
        return true;
    }

    void FreeStorage() {
        if (capacity) std::free(buffer);
        buffer = nullptr;
        capacity = 0;
    }

    T* buffer = nullptr;
    uint32_t capacity = 0;
};

}  // namespace Orvel
