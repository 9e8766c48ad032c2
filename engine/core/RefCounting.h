#pragma once
// Intrusive reference count. An object is born with one reference, held by
// its creator; Release deletes it when the count falls below 1.
#include <cstdint>
#include <utility>

namespace Orvel {

class RefCounting {
public:
    RefCounting() = default;
    RefCounting(const RefCounting&) = delete;
    RefCounting& operator=(const RefCounting&) = delete;
    virtual ~RefCounting() = default;

    RefCounting* AddRef() {
        ++refCount;
        return this;
    }
    void Release() {
        if (--refCount < 1) delete this;
    }
    int32_t RefCount() const { return refCount; }

private:
    int32_t refCount = 1;
};

template <typename T>
class SmartPointer {
public:
    SmartPointer() = default;
    explicit SmartPointer(T* p) { *this = p; }
    SmartPointer(const SmartPointer& other) { *this = other.object; }
    ~SmartPointer() { Reset(); }

    // Stores p and adds a reference to it; the caller keeps its own reference.
    SmartPointer& operator=(T* p) {
        if (p == object) return *this;
        if (object) object->Release();
        object = p;
        if (object) object->AddRef();
        return *this;
    }
    SmartPointer& operator=(const SmartPointer& other) { return *this = other.object; }

    void Reset() {
        if (object) object->Release();
        object = nullptr;
    }
    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

// A new object held by a smart pointer that has its only reference (the one
// it was born with), so nobody releases it by hand.
template <typename T, typename... Args>
SmartPointer<T> MakeRefCounted(Args&&... args) {
    T* made = new T(std::forward<Args>(args)...);
    SmartPointer<T> held(made);
    made->Release();
    return held;
}

}  // namespace Orvel
