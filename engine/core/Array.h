#pragma once
// The engine's growable array. The delete policy decides what happens to the
// elements when the array is cleared or destroyed (last element first).
#include <cstdint>
#include <memory>
#include <type_traits>

#include "AllocPolicy.h"

namespace Orvel {

struct DeletePolicy_Delete {
    template <typename T>
    static void Dispose(T* p) {
        delete p;
    }
};

struct DeletePolicy_Release {
    template <typename T>
    static void Dispose(T* p) {
        if (p) p->Release();
    }
};

struct DeletePolicy_NoDelete {
    template <typename T>
    static void Dispose(const T&) {}
};

// Add accepts duplicates and never searches.
struct UniquePolicy_UniqueDontCare {};

template <typename T, typename DeletePolicy = DeletePolicy_NoDelete,
          typename UniquePolicy = UniquePolicy_UniqueDontCare, typename Alloc = AllocPolicy_Malloc<T, 32>>
class Array : public Alloc {
    static_assert(std::is_trivially_copyable<T>::value, "Array holds pointers and plain values only");

public:
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    virtual ~Array() { Clear(); }

    // Appends and returns the new count (the 1-based position), or 0 when the
    // buffer could not grow.
    uint32_t Add(T value) {
        if (count >= this->capacity) {
            const uint64_t grown = Alloc::GrownCapacity(this->capacity, uint64_t(count) + 1);
            if (grown == 0 || !this->Reallocate(static_cast<uint32_t>(grown))) return 0;
        }
        this->buffer[count++] = value;
        return count;
    }

    // Inserts at index (clamped to count); returns the new count or 0.
    uint32_t InsertAt(uint32_t index, T value) {
        if (index > count) index = count;
        if (!Add(value)) return 0;
        for (uint32_t i = count - 1; i > index; --i) this->buffer[i] = this->buffer[i - 1];
        this->buffer[index] = value;
        return count;
    }

    // An array that deletes its elements takes new ones as owning pointers, so
    // the hand-over shows at the call: on success the array owns the element,
    // and when the buffer could not grow (0) it is freed here, never leaked.
    template <typename U, typename P = DeletePolicy,
              typename = std::enable_if_t<std::is_same<P, DeletePolicy_Delete>::value>>
    uint32_t Add(std::unique_ptr<U> owned) {
        const uint32_t n = Add(static_cast<T>(owned.get()));
        if (n) owned.release();
        return n;
    }
    template <typename U, typename P = DeletePolicy,
              typename = std::enable_if_t<std::is_same<P, DeletePolicy_Delete>::value>>
    uint32_t InsertAt(uint32_t index, std::unique_ptr<U> owned) {
        const uint32_t n = InsertAt(index, static_cast<T>(owned.get()));
        if (n) owned.release();
        return n;
    }

    // Takes the element out without applying the delete policy.
    T DetachAt(uint32_t index) {
        T value = this->buffer[index];
        for (uint32_t i = index + 1; i < count; ++i) this->buffer[i - 1] = this->buffer[i];
        --count;
        return value;
    }

    // Removes the element and applies the delete policy to it.
    void RemoveAt(uint32_t index) {
        if (index >= count) return;
        DisposeOne(DetachAt(index));
    }

    // Applies the delete policy from the last element to the first and frees the buffer.
    void Clear() {
        while (count > 0) {
            --count;
            DisposeOne(this->buffer[count]);
        }
        this->FreeStorage();
    }

    uint32_t Count() const { return count; }
    T& operator[](uint32_t i) { return this->buffer[i]; }
    const T& operator[](uint32_t i) const { return this->buffer[i]; }
    T* Data() { return this->buffer; }
    const T* Data() const { return this->buffer; }
    T* begin() { return this->buffer; }
    T* end() { return this->buffer + count; }
    const T* begin() const { return this->buffer; }
    const T* end() const { return this->buffer + count; }

    // Index of the first element equal to value, or -1.
    int IndexOf(const T& value) const {
        for (uint32_t i = 0; i < count; ++i)
            if (this->buffer[i] == value) return static_cast<int>(i);
        return -1;
    }

private:
    template <typename U>
    static void DisposeOne(U* p) {
        DeletePolicy::Dispose(p);
    }
    template <typename U>
    static void DisposeOne(const U&) {}

    uint32_t count = 0;
};

}  // namespace Orvel
