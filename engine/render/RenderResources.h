#pragma once
// Makes the render layer's objects for the resource registry: textures and
// both font kinds.
namespace Orvel {

// Sets the registry's factories of the kinds whose objects the render layer
// owns. Safe to call more than once.
void RegisterRenderResourceKinds();

}  // namespace Orvel
