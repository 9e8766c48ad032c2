#include "AnimAtlas.h"

#include "Anim.h"

namespace GAME {

namespace {

bool LayerBuilt(const AnimLayer& layer) {
    for (uint32_t i = 0; i < layer.Count(); ++i)
        if (!layer.At(i)->texture) return false;
    return true;
}

bool BuildLayer(AnimLayer& layer, int mode) {
    if (layer.Count() == 0 || LayerBuilt(layer)) return true;
    layer.atlas = Orvel::MakeRefCounted<TextureCollection>(mode);
    TextureCollection* atlas = layer.atlas.Get();
    atlas->Open();
    // Pictures of a doubled layer were enlarged when they were split, so
    // they go in as they are.
    atlas->doubleSize = false;
    for (uint32_t i = 0; i < layer.Count(); ++i) {
        AnimPicture* p = layer.At(i);
        p->texture = atlas->AddPixels(p->pixels.data(), p->width, p->height);
    }
    // A layer that does not fit keeps its (unbuilt) atlas: its pictures bind
    // nothing, and the packing is not tried again every frame.
    return atlas->Finish();
}

}  // namespace

bool BuildAnimAtlases(Anim& anim) {
    bool ok = true;
    for (AnimLayer& layer : anim.layers)
        if (!BuildLayer(layer, anim.mode)) ok = false;
    return ok;
}

bool AnimAtlasesBuilt(const Anim& anim) {
    for (const AnimLayer& layer : anim.layers)
        if (!LayerBuilt(layer)) return false;
    return true;
}

}  // namespace GAME
