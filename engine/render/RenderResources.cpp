/*
 * Registers one factory per render-side resource kind with the resource registry: textures, fonts,
 * canvas fonts, particle effects and sprite animations. Each factory is a capture-less lambda that
 * returns a newly allocated object of the matching class, as a ResourceObject pointer.
 */
#include "RenderResources.h"

#include "CanvasFont.h"
#include "Font.h"
#include "ParticleEffect_Combi.h"
#include "SpriteAnimation.h"
#include "Texture.h"
#include "engine/core/Resources.h"

namespace Orvel {

void RegisterRenderResourceKinds() {
    Resources::SetFactory(ResourceTexture, []() -> ResourceObject* { return new Texture2D; });
    Resources::SetFactory(ResourceFont, []() -> ResourceObject* { return new Font; });
    Resources::SetFactory(ResourceCanvasFont, []() -> ResourceObject* { return new CanvasFont; });
    Resources::SetFactory(ResourceParticles, []() -> ResourceObject* { return new ParticleEffect_Combi; });
    Resources::SetFactory(ResourceSpriteAnimation, []() -> ResourceObject* { return new SpriteAnimation; });
}

}  // namespace Orvel
