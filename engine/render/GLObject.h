#pragma once
// Base of the reference-counted objects that own something on the GL side.
#include <cstdint>

#include "engine/core/ResourceObject.h"

namespace Orvel {

class GLObject : public ResourceObject {
public:
    ~GLObject() override = default;
    // Frees the GL object (the context is going, or the object is unused).
    virtual void ReleaseGL() {}
    virtual void ResetGL() { ReleaseGL(); }
    virtual bool IsCreated() const { return handle != nullptr; }
    virtual bool CreateGL() { return false; }
    // True when something was bound that can be drawn from.
    virtual bool Bind() { return false; }
    // As a resource: loading is the subclass's; a lost context loses the GL
    // object, and the object is intact while it has one.
    bool LoadResource(const FileData&) override { return false; }
    void ResetResource() override { ResetGL(); }
    bool IsIntact() const override { return IsCreated(); }

protected:
    void* handle = nullptr;  // the GL-side object, null until created
};

}  // namespace Orvel
