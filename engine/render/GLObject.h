#pragma once
// Base of the reference-counted objects that own something on the GL side.
#include <cstdint>

#include "ResourceParameter.h"
#include "engine/core/RefCounting.h"

namespace Orvel {

class GLObject : public RefCounting {
public:
    ~GLObject() override = default;
    // Frees the GL object (the context is going, or the object is unused).
    virtual void ReleaseGL() {}
    virtual void ResetGL() { ReleaseGL(); }
    virtual bool IsCreated() const { return handle != nullptr; }
    virtual bool CreateGL() { return false; }
    // True when something was bound that can be drawn from.
    virtual bool Bind() { return false; }
    virtual void SetOptions(const ResourceParameter* parameters, uint32_t count) {
        (void)parameters;
        (void)count;
    }

protected:
    void* handle = nullptr;  // the GL-side object, null until created
};

}  // namespace Orvel
