// Moving a player: diagonal requests resolved onto one axis, locked axes
// pulled onto the cell's centre line (which is what lets a player slide round
// a corner into a side passage), conveyor pushes and ice momentum.
#include "Playfield.h"

#include "game/match/Player.h"

namespace GAME {

using Orvel::Fixed;

namespace {

constexpr uint32_t kBlockedBoth = 0x80000000u;

int32_t BitCount(int32_t v) {
    int32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

}  // namespace

uint32_t Playfield::MovePlayer(Player& player, int32_t dir, int32_t pref, Fixed step, Fixed pushX, Fixed pushY,
                               bool slide) {
    const Fixed half = kHalf;
    const Fixed px = player.position.x, py = player.position.y;
    const int32_t cx0 = player.position.cellX, cy0 = player.position.cellY;
    auto cellAt = [this](Fixed x, Fixed y) -> const Field& { return Cell(x.Floor(), y.Floor()); };

    // The velocity the request asks for.
    Fixed vx, vy;
    if (dir & DirUp)
        vy = -step;
    else if (dir & DirDown)
        vy = step;
    if (dir & DirLeft)
        vx = -step;
    else if (dir & DirRight)
        vx = step;

    // A diagonal request moves along one axis: the preferred one unless it is blocked.
    uint32_t result = 0;
    if (BitCount(dir & 15) > 1) {
        bool onY = (pref & (DirUp | DirDown)) != 0;
        auto probeBlocked = [&](bool yAxis) {
            Fixed c = ClampF(yAxis ? vy : vx, -half, half);
            if (c < Fixed())
                c -= half;
            else if (c > Fixed())
                c += half;
            return IsBlocked(yAxis ? cellAt(px, py + c) : cellAt(px + c, py));
        };
        if (probeBlocked(onY)) {
            onY = !onY;
            if (probeBlocked(onY)) result |= kBlockedBoth;
        }
        if (onY) {
            vx = Fixed();
            dir &= DirUp | DirDown;
        } else {
            vy = Fixed();
            dir &= DirLeft | DirRight;
        }
    }

    // Displacement: the push and the velocity, with the ice's momentum.
    Fixed tx = pushX + vx, ty = pushY + vy;
    if (slide && IceActive()) {
        const Fixed k = Fixed::FromInt(iceSlide) / 2;
        player.slideX += tx * k;
        player.slideY += ty * k;
        player.slideX -= player.slideX * (stepTime / 2);
        player.slideY -= player.slideY * (stepTime / 2);
        tx += player.slideX * stepTime;
        ty += player.slideY * stepTime;
    }
    // At most one cell a frame, whatever pushes.
    const Fixed one = Fixed::FromInt(1);
    tx = ClampF(tx, -one, one);
    ty = ClampF(ty, -one, one);

    // Locked axes: no input on the axis, or a wall ahead on it.
    bool lockX = false, lockY = false;
    if (dir != 0) {
        lockX = vx == Fixed();
        lockY = vy == Fixed();
    }
    if (tx != Fixed()) {
        const Field& f = cellAt(px + (tx < Fixed() ? -half : half), py);
        if ((f.position.cellX != cx0 || f.position.cellY != cy0) && IsBlocked(f)) lockX = true;
    }
    if (ty != Fixed()) {
        const Field& f = cellAt(px, py + (ty < Fixed() ? -half : half));
        if ((f.position.cellX != cx0 || f.position.cellY != cy0) && IsBlocked(f)) lockY = true;
    }

    // The new place, never beyond the arena's top or left edge; a locked
    // axis is pulled towards the cell's centre line instead.
    Fixed nx = px + tx, ny = py + ty;
    if (nx < Fixed()) nx = Fixed();
    if (ny < Fixed()) ny = Fixed();
    if (lockX) nx = px + (CentreOf(px) - px) * kCentring * stepTime;
    if (lockY) ny = py + (CentreOf(py) - py) * kCentring * stepTime;

    // Taken unless it ends in another cell that is blocked.
    const Field& target = cellAt(nx, ny);
    if (!((target.position.cellX != cx0 || target.position.cellY != cy0) && IsBlocked(target)))
        player.position.SetCoordinates(nx, ny);
    return static_cast<uint32_t>(dir) | result;
}

}  // namespace GAME
