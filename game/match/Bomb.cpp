/*
 * Runs a bomb's life from placing to exploding. Init takes the flame length, jelly and trigger
 * state from the owner, and the kick and throw calls (SetMotion, Stop, Reverse, Throw) change the
 * motion fields. Each tick the playfield calls Update with a request. A resting bomb burns its
 * fuse and, when the fuse runs out or a flame shares its cell, writes an ExplodeBomb request
 * instead of exploding itself. A flying bomb moves its flight progress forward and calls Land when
 * it reaches 1.
 */
#include "Bomb.h"

#include "game/match/AnimTiming.h"
#include "game/match/Field.h"
#include "game/match/Player.h"
#include "game/match/Playfield.h"
#include "game/match/SfxManager.h"
#include "game/match/StateHash.h"

namespace GAME {

using Orvel::Fixed;

void Bomb::Init(int32_t cellX, int32_t cellY, Fixed newFuse, Player* newOwner, int32_t& triggerSerial) {
    kind = KindBomb;
    position.SetCell(cellX, cellY);
    animTime = Fixed();
    fuse = newFuse;
    owner = newOwner;
    // The ShortFlame disease sets the length to 2 whatever the owner's own flame length is.
    flameLength = owner->HasDisease(Disease::ShortFlame) ? 2 : owner->flameLength;
    kicker = nullptr;
    motionX = motionY = 0;
    flightProgress = Fixed();
    flightSpeed = Fixed();
    flightHeight = Fixed();
    jelly = owner->HasExtra(ExtraKind::Jelly);
    triggerId = 0;
    // Each trigger bomb takes the next serial number, so its id is never 0, but only while the
    // owner has trigger bombs left.
    if (owner->HasExtra(ExtraKind::Trigger) && owner->triggerBombsLeft != 0) triggerId = ++triggerSerial;
    // Jelly is checked first. A jelly bomb that also got a triggerId keeps its given fuse and the
    // jelly animation, and it does not use up a trigger bomb.
    if (jelly) {
        anim = AnimJellyBomb;
    } else if (triggerId != 0) {
        anim = AnimTriggerBomb;
        // This fuse runs until Defuse gives the bomb a normal one.
        fuse = kTriggerFuse;
        --owner->triggerBombsLeft;
    } else {
        anim = AnimBomb;
    }
}

Fixed Bomb::FuseFor(const Player* player, Fixed bombCountdown) {
    return player && player->HasDisease(Disease::ShortFuse) ? kShortFuse : bombCountdown;
}

bool Bomb::SetMotion(int32_t dx, int32_t dy, Player* newKicker) {
    // When the motion is unchanged the call changes nothing and keeps the earlier kicker.
    if (motionX == dx && motionY == dy) return false;
    kicker = newKicker;
    motionX = dx;
    motionY = dy;
    return true;
}

void Bomb::Stop() {
    motionX = motionY = 0;
    kicker = nullptr;
    if (kind == KindFlyingBomb) kind = KindBomb;
    // This snaps the position back to the centre of the cell it is in.
    position.SetCell(position.cellX, position.cellY);
}

void Bomb::Reverse() {
    motionX = -motionX;
    motionY = -motionY;
}

void Bomb::Throw(int32_t dx, int32_t dy) {
    Stop();
    kind = KindFlyingBomb;
    flightProgress = Fixed();
    flightSpeed = kThrowSpeed;
    flightHeight = Fixed::FromInt(3);
    // After Stop the motion is zero, so this sets a jump of three cells for any direction other
    // than (0, 0).
    SetMotion(3 * dx, 3 * dy, nullptr);
}

void Bomb::Defuse(Fixed bombCountdown) {
    // Only trigger bombs are affected. Once defused, the bomb counts down like a plain bomb, with
    // the short fuse if the owner has that disease.
    if (triggerId == 0) return;
    triggerId = 0;
    anim = AnimBomb;
    fuse = FuseFor(owner, bombCountdown);
    animTime = Fixed();
}

void Bomb::Update(Fixed dt, DockableRequest& request) {
    // This runs before the playfield check, so a bomb that is carried still animates.
    if (request.timing && anim >= 0 && anim < AnimCount) request.timing->player[anim].Advance(animTime, dt);
    Playfield* pf = request.playfield;
    if (!pf) return;  // carried: animates only

    if (kind == KindFlyingBomb) {
        flightProgress += dt * flightSpeed;
        if (flightProgress >= Fixed::FromInt(1)) Land(request);
        return;
    }
    // Only a bomb lying still in a cell that is not Solid burns its fuse.
    if (kind != KindBomb || !request.cell || request.cell->kind == FieldKind::Solid) return;

    fuse -= dt;
    int32_t order = 0;
    if (fuse <= Fixed()) {
        order = 1;
    } else if (Dockable* flame = Find(KindFlame)) {
        order = static_cast<Explosion*>(flame)->owner == owner ? 1 : -1;
    }
    if (order != 0) {
        request.action = DockableRequest::ExplodeBomb;
        request.target = this;
        request.owner = owner;
        request.flameLength = flameLength;
        request.order = order;
    }
}

uint64_t Bomb::Hash(uint64_t h) const {
    h = HashMix(h, position.x);
    h = HashMix(h, position.y);
    h = HashMix(h, animTime);
    h = HashMix(h, fuse);
    h = HashMixInt(h, flameLength);
    h = HashMixInt(h, owner ? owner->index : -1);
    h = HashMixInt(h, kicker ? kicker->index : -1);
    h = HashMixInt(h, anim);
    h = HashMixInt(h, motionX);
    h = HashMixInt(h, motionY);
    h = HashMix(h, flightProgress);
    h = HashMix(h, flightSpeed);
    h = HashMix(h, flightHeight);
    h = HashMixInt(h, jelly);
    h = HashMixInt(h, triggerId);
    return h;
}

void Bomb::Land(DockableRequest& request) {
    Playfield& pf = *request.playfield;
    pf.PlaySound(SoundBounce);
    // For a throw the motion is 3, so a bomb in column 5 aims at column 8.
    int32_t x = position.cellX + motionX;
    int32_t y = position.cellY + motionY;
    // Over the edge of the arena and in again on the other side.
    while (x < 0) x += kGridWidth;
    while (x >= kGridWidth) x -= kGridWidth;
    while (y < 0) y += kGridHeight;
    while (y >= kGridHeight) y -= kGridHeight;
    position.SetCell(x, y);
    const Field& target = pf.Cell(x, y);
    // The bomb lands only on a cell that is not blocked and holds no other bomb. Otherwise it
    // bounces on.
    if (!pf.IsBlocked(target) && !target.objects.HasEither(KindBomb, KindFlyingBomb)) {
        Stop();
        return;
    }
    // Hop on, one cell at a time, until a free landing cell turns up.
    if (motionX != 0) {
        // Each bounce moves one cell along the main axis. At kBounceSpeed 4 a hop takes 0.25 s.
        motionX = motionX > 0 ? 1 : -1;
        motionY = 0;
    } else {
        motionY = motionY > 0 ? 1 : (motionY < 0 ? -1 : 0);
    }
    if (jelly) {
        static const int32_t kDX[4] = {1, -1, 0, 0};
        static const int32_t kDY[4] = {0, 0, 1, -1};
        // The playfield's random number picks one of four directions. A pick that would reverse
        // the bomb is ignored, and the bomb keeps its direction.
        const uint32_t r = pf.Rng().Next() & 3u;
        if (!(kDX[r] == -motionX && kDY[r] == -motionY)) {
            motionX = kDX[r];
            motionY = kDY[r];
        }
    }
    flightProgress = Fixed();
    flightSpeed = kBounceSpeed;
    // A bounce is drawn lower than the height of 3 a throw uses.
    flightHeight = Fixed::FromInt(1);
}

}  // namespace GAME
