/*
 * Lets flame pieces and breaking bricks remove themselves. Each update advances the animation and,
 * once Advance returns false, asks the playfield through the request to remove the object.
 */
#include "Explosion.h"

#include "game/match/AnimTiming.h"

namespace GAME {

void Explosion::Init(const GridPosition& at, Player* newOwner, int32_t newPiece) {
    kind = KindFlame;
    position = at;
    animTime = Orvel::Fixed();
    owner = newOwner;
    piece = newPiece;
}

void Explosion::Update(Orvel::Fixed dt, DockableRequest& request) {
    const bool running =
        request.timing && piece >= 0 && piece < AnimCount ? request.timing->player[piece].Advance(animTime, dt) : false;
    if (!running) {
        request.action = DockableRequest::RemoveFlame;
        request.target = this;
        request.owner = owner;
    }
}

void DesintegratingWall::Init(const GridPosition& at, const AnimClip* clip) {
    kind = KindWall;
    position = at;
    animTime = Orvel::Fixed();
    anim = clip;
}

void DesintegratingWall::Update(Orvel::Fixed dt, DockableRequest& request) {
    // Without an animation the brick is gone at its first update.
    const bool running = anim ? anim->Advance(animTime, dt) : false;
    if (!running) {
        // No owner is set here, unlike a flame, so the request's owner stays as the caller left
        // it.
        request.action = DockableRequest::FinishWall;
        request.target = this;
    }
}

}  // namespace GAME
