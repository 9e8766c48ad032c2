#pragma once
// Makes the audio layer's objects for the resource registry.
namespace Orvel {

// Sets the registry's factory of sounds (kind 3). Safe to call more than once.
void RegisterAudioResourceKinds();

}  // namespace Orvel
