#pragma once
// Heap storage shared by the engine's strings and arrays: a malloc'd buffer
// that grows in steps of Step elements and is never shrunk while its owner lives.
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

protected:
    // Reallocates to exactly newCapacity elements; returns false (and keeps the
    // old buffer) when the heap refuses.
    bool Reallocate(uint32_t newCapacity) {
        if (newCapacity == 0) {
            FreeStorage();
            return true;
        }
        void* p = std::realloc(capacity ? static_cast<void*>(buffer) : nullptr,
                               static_cast<size_t>(newCapacity) * sizeof(T));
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
