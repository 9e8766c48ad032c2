#pragma once
// A flame piece and a brick breaking: both live as long as their animation.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "game/match/Dockable.h"
#include "game/match/MatchTypes.h"

namespace GAME {

struct AnimClip;

class Explosion : public Dockable {
public:
    GridPosition position;
    Orvel::Fixed animTime;
    Player* owner = nullptr;
    int32_t piece = 36;  // "exp_center" .. "exp_right_end"

    Explosion() { objectClass = ClassExplosion; }
    void Init(const GridPosition& at, Player* newOwner, int32_t newPiece);
    void Update(Orvel::Fixed dt, DockableRequest& request) override;
};

class DesintegratingWall : public Dockable {
public:
    GridPosition position;
    Orvel::Fixed animTime;
    const AnimClip* anim = nullptr;  // the world's brick animation

    DesintegratingWall() { objectClass = ClassWall; }
    void Init(const GridPosition& at, const AnimClip* clip);
    void Update(Orvel::Fixed dt, DockableRequest& request) override;
};

}  // namespace GAME
