#pragma once
// A bomb: lies in a cell ticking, slides when kicked, flies when punched or
// thrown, or is carried by a player (then it is in no cell's list).
#include <cstdint>

#include "engine/core/Fixed.h"
#include "game/match/Dockable.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class Bomb : public Dockable {
public:
    static constexpr Orvel::Fixed kTriggerFuse = Orvel::Fixed::FromInt(10000);
    static constexpr Orvel::Fixed kShortFuse = Orvel::Fixed::FromInt(1);
    static constexpr Orvel::Fixed kThrowSpeed = Orvel::Fixed::FromRaw(180197);  // 2.75 per second
    static constexpr Orvel::Fixed kBounceSpeed = Orvel::Fixed::FromInt(4);

    GridPosition position;
    Orvel::Fixed animTime;
    Orvel::Fixed fuse;
    int32_t flameLength = 0;
    Player* owner = nullptr;
    Player* kicker = nullptr;
    int32_t anim = 33;  // "bomb", "jelly_bomb" or "trigger_bomb"
    int32_t motionX = 0;
    int32_t motionY = 0;
    Orvel::Fixed flightProgress;
    Orvel::Fixed flightSpeed;
    Orvel::Fixed flightHeight;  // drawn height of the arc, cells
    bool jelly = false;
    int32_t triggerId = 0;

    Bomb() { objectClass = ClassBomb; }

    // A new bomb at the centre of the cell (cellX, cellY). triggerSerial is the
    // playfield's count of trigger bombs made.
    void Init(int32_t cellX, int32_t cellY, Orvel::Fixed newFuse, Player* newOwner, int32_t& triggerSerial);

    // The fuse a player's next bomb gets.
    static Orvel::Fixed FuseFor(const Player* player, Orvel::Fixed bombCountdown);

    bool SetMotion(int32_t dx, int32_t dy, Player* newKicker);
    void Stop();
    void Reverse();
    void Throw(int32_t dx, int32_t dy);
    void Defuse(Orvel::Fixed bombCountdown);
    bool IsMoving() const { return motionX != 0 || motionY != 0; }

    void Update(Orvel::Fixed dt, DockableRequest& request) override;

    // Mixes the bomb's state into h (in a cell or carried).
    uint64_t Hash(uint64_t h) const;

private:
    void Land(DockableRequest& request);
};

}  // namespace GAME
