#pragma once
// The GL side of an animation set: its two layers (base and player colour)
// packed into texture atlases, each picture pointing at its place in them.
// Loading an animation needs no GL (the headless simulation loads the same
// files), so the atlases are built here, once a GL context exists, before
// the animation is first drawn.
namespace GAME {

class Anim;

// Builds the atlas of every layer whose pictures are not all in one yet
// (both when the animation was just loaded). True when every layer that has
// pictures is built; a layer whose pictures do not fit into an atlas stays
// unbuilt and its pictures draw nothing.
bool BuildAnimAtlases(Anim& anim);

// True when every picture of the animation went into an atlas (built or not).
bool AnimAtlasesBuilt(const Anim& anim);

}  // namespace GAME
