#pragma once
// The arena of one round: 19 x 15 cells (the inner 15 x 11 are played on) with
// their walls, bricks, specials and objects, the round's clock and the hurry
// walls. Everything here is deterministic 16.16 arithmetic and draws from one
// random generator in a fixed order.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Bomb.h"
#include "game/match/Explosion.h"
#include "game/match/Field.h"
#include "game/match/ObjectPool.h"

namespace GAME {

class MatchSnapshot;
class Player;
class Players;
class Scheme;
class SfxManager;
struct MatchRules;

// What the simulation needs of a world: its flags, its arrow layout and how
// long its bricks take to break.
struct WorldInfo {
    uint32_t flags = 0;
    int32_t arrowVariant = 0;
    AnimClip brickBreak;
};

class Playfield {
public:
    static constexpr Orvel::Fixed kHurryStep = Orvel::Fixed::FromRaw(16384);   // 0.25 s
    static constexpr Orvel::Fixed kKickSpeed = Orvel::Fixed::FromRaw(229376);  // 3.5 cells/s
    static constexpr Orvel::Fixed kCentring = Orvel::Fixed::FromInt(8);

    // The generator, sound slots and animation timing are borrowed and must
    // outlive the playfield.
    Playfield(Orvel::RandomGenerator& rng, SfxManager& sfx, const AnimTiming& timing);
    ~Playfield();
    Playfield(const Playfield&) = delete;
    Playfield& operator=(const Playfield&) = delete;

    // The world of the following rounds (copied).
    void SetWorld(const WorldInfo& world);
    const WorldInfo& World() const { return world; }

    // Builds a round: sounds, clock, extras, cells, specials, start positions.
    void BuildRound(Scheme& scheme, Players& players, const MatchRules& rules);
    // One frame of the arena; false while the get-ready pause runs.
    bool Update(Orvel::Fixed dt, Players& players);
    void PlaceHurryWall();
    void EndRound(Players& players);
    bool RoundDecided() const { return roundDecided; }
    // Drawing: the strength of the "get ready" overlay, 0..1.
    float GetReadyFade() const;

    // Cells.
    Field& Cell(int32_t x, int32_t y);  // clamped into the grid
    const Field& Cell(int32_t x, int32_t y) const;
    Field& CellAt(const GridPosition& p) { return Cell(p.cellX, p.cellY); }
    const Field& CellAt(const GridPosition& p) const { return Cell(p.cellX, p.cellY); }
    Field& CellByIndex(int32_t i) { return cells[i]; }
    const Field& CellByIndex(int32_t i) const { return cells[i]; }
    bool IsBlocked(const Field& f) const;
    int32_t BlockedAround(int32_t column, int32_t row) const;
    bool IsTrapped(const GridPosition& p) const;
    bool IsJumpTarget(const GridPosition& p) const;
    bool IceActive() const;
    // The centre of the cell a player leaves a teleporter at.
    GridPosition WarpTarget(int32_t teleporter) const;

    // Players moving (returns the direction bits used; bit 31 when a diagonal
    // request was blocked on both axes).
    uint32_t MovePlayer(Player& player, int32_t dir, int32_t pref, Orvel::Fixed step, Orvel::Fixed pushX,
                        Orvel::Fixed pushY, bool slide);
    bool ConveyorPush(const GridPosition& p, Orvel::Fixed& pushX, Orvel::Fixed& pushY) const;

    // Bombs and flames.
    bool LayBomb(Player& player);
    bool LayBombAt(Field& cell, Player& player);
    bool KickBomb(Player& player, int32_t dx, int32_t dy, const Players& players);
    bool PunchBomb(Player& player, int32_t dx, int32_t dy);
    void StopKickedBombs(const Player& player);
    void FireTriggerBomb(const Player& player);
    void DefuseTriggerBombs(const Player& player);
    // Takes the first ground bomb of the cell out of its list (grabbing).
    Bomb* TakeBomb(Field& cell);
    // Puts a carried bomb back into a cell (front or end of the list).
    void DropBomb(Bomb* bomb, Field& cell, bool atFront);
    void Explode(Field& cell, int32_t range, int32_t direction, int32_t order, Player* owner);
    void ApplyRequest(DockableRequest& request);
    void UpdateCell(Field& cell, Orvel::Fixed dt);
    void MoveBombs(const Players& players);
    // Deletes every object of a cell.
    void DestroyObjects(Field& cell);

    // Extras.
    ExtraKind PickUpExtra(Player& player, const Scheme& scheme);
    void RevealExtra(Field& cell);
    void ReturnExtra(Player& player, Players& players, ExtraKind kind);
    void ScatterExtras(Player& player, Players& players);
    void PlayerDied(Player& player);

    // Computer players' view (refreshed once per frame).
    void UpdateDangerMap();

    void PlaySound(int32_t slot);
    Orvel::RandomGenerator& Rng() { return *rng; }
    SfxManager& Sfx() { return *sfx; }
    const AnimTiming& Timing() const { return *timing; }

    // Mixes the arena's complete state into h.
    uint64_t Hash(uint64_t h) const;

    // The arena in a match snapshot: the world, the round values, the cells
    // with their objects in list order, then the bombs the players carry
    // (each carrier's record gets its bomb's index).
    void TakeSnapshot(MatchSnapshot& out, const Players& players) const;
    // Whether the snapshot's arena is whole and in range: counts that add
    // up, kinds and indices that exist, each carried bomb held once.
    static bool SnapshotValid(const MatchSnapshot& in);
    // Grows the object storage to hold the snapshot's objects; false when it
    // cannot. Nothing else changes.
    bool ReserveFor(const MatchSnapshot& in);
    // Restores what TakeSnapshot took (SnapshotValid and ReserveFor first):
    // every object of the arena is replaced, and the carriers hold theirs.
    void RestoreSnapshot(const MatchSnapshot& in, Players& players);

    // Objects alive in the pools (tests: nothing leaks).
    uint32_t LiveObjects() const { return bombPool.Live() + flamePool.Live() + wallPool.Live(); }

    // Round state.
    Orvel::Fixed timeLeft;
    Orvel::Fixed roundEndCountdown;
    bool hurryStopped = false;
    bool roundDecided = false;
    bool hurryStarted = false;
    bool hurryTextShown = false;
    Orvel::Fixed hurryTimer;
    Orvel::Fixed getReadyCountdown;
    Orvel::Fixed powerfulExtrasDelay;
    Orvel::Fixed teamColourTimer;
    int32_t matchTime = 0;
    int32_t hurryRings = 0;
    int32_t iceSlide = 0;
    int32_t hurryX = 0;
    int32_t hurryY = 0;
    int32_t hurryDX = 1;
    int32_t hurryDY = 0;
    int32_t wallsPlaced = 0;  // hurry walls of this round
    Orvel::Fixed conveyorPhase;
    Orvel::Fixed stepTime;
    Orvel::Fixed bombCountdown = Orvel::Fixed::FromInt(2);
    int32_t triggerSerial = 0;

private:
    void PlaceSpecials();
    void PlaceStartPositions(const Scheme& scheme, Players& players, int32_t startPosition);
    void ExplodeBombNow(Field& cell, Bomb* bomb);
    void MergeFlame(Field& cell, Explosion* fresh);
    void MoveOneBomb(Bomb& bomb, const Players& players);
    void RelinkBombs();
    void FreeObject(Dockable* d);
    static uint64_t ClipHash(const AnimClip& clip);

    Orvel::RandomGenerator* rng;
    SfxManager* sfx;
    const AnimTiming* timing;
    WorldInfo world;
    uint64_t brickTiming = 0;  // ClipHash of the world's brick timing (it decides when a brick is gone)
    Field cells[kGridCells];
    ObjectPool<Bomb> bombPool;
    ObjectPool<Explosion> flamePool;
    ObjectPool<DesintegratingWall> wallPool;
    DockableRequest request;
};

}  // namespace GAME
