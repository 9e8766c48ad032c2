#include "RenderResources.h"

#include "Texture.h"
#include "engine/core/Resources.h"

namespace Orvel {

void RegisterRenderResourceKinds() {
    Resources::SetFactory(ResourceTexture, []() -> ResourceObject* { return new Texture2D; });
}

}  // namespace Orvel
