/*
 * Lets the resource registry build Sound objects by setting a factory for their kind.
 */
#include "AudioResources.h"

#include "Sound.h"
#include "engine/core/Resources.h"

namespace Orvel {

void RegisterAudioResourceKinds() {
    Resources::SetFactory(Sound::kResourceKind, []() -> ResourceObject* { return new Sound; });
}

}  // namespace Orvel
