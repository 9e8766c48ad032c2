#pragma once
// The brain of a computer player: once per frame it looks at a copy of the
// arena, picks a goal (flee, an extra, a brick to blast, or an enemy), finds
// the first step towards it and writes the input a human would have given.
#include <cstdint>

#include "engine/core/Fixed.h"
#include "game/match/FieldTypes.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class Player;
class Playfield;
class Players;

struct AINode {
    FieldKind kind = FieldKind::Free;  // a cell with a bomb or a flame counts as solid
    Orvel::Fixed danger;
    Orvel::Fixed g, h, f;
    uint8_t inOpen = 0;
    uint8_t closed = 0;
    uint8_t flame = 0;
    uint8_t visited = 0;  // reachability flood
    int32_t parent = 0;
    Orvel::Fixed cornerX, cornerY;
    int32_t x = 0, y = 0;
    int32_t neighbours[4] = {};  // up, right, down, left
};

class AI {
public:
    static constexpr Orvel::Fixed kRetargetTime = Orvel::Fixed::FromInt(3);
    static constexpr Orvel::Fixed kSteerTolerance = Orvel::Fixed::FromRaw(6553);

    explicit AI(Player& owner);
    AI(const AI&) = delete;
    AI& operator=(const AI&) = delete;

    void Reset();
    void Decide(ProfileInput& input, Playfield& playfield, Players& players);

    uint64_t Hash(uint64_t h) const;

    enum Scorer : int32_t { FleeScore, FleeScoreAny, ExtraScore, BrickScore, EscapeScore };

    // Exposed for tests: the searches over the current node copy.
    void RefreshMap(const Playfield& playfield);
    int32_t Reachable(int32_t from, int32_t to);
    int32_t PathStep(int32_t start, int32_t goal);
    int32_t FindGoal(Scorer scorer, int32_t radius, int32_t current, bool excludeOwn);
    int32_t OwnCell() const;

    // Seconds until a blast reaches each cell, as the bombs lie now (chains
    // included); kNever for a cell no bomb reaches. Made by RefreshMap.
    static constexpr Orvel::Fixed kNever = Orvel::Fixed::FromInt(30000);
    Orvel::Fixed blast[kGridCells];
    // The cells a bomb laid here now would reach, with the others' blasts
    // (what the escape check sees): fills `into`. True when somebody else's
    // trigger bomb would set it off (then it may go off at any moment).
    bool BlastWithBombAt(int32_t cell, Orvel::Fixed* into) const;
    // The nearest cell no blast reaches that can be walked to before the
    // blasts of `map` catch the player; -1 when there is none. `step` gets
    // the first cell of the way (the own cell when already there). Not
    // timed, any way to such a cell counts.
    int32_t FindRefuge(const Orvel::Fixed* map, int32_t& step, bool timed = true, bool avoidEnemies = false);
    // Whether a player in `from` taking `stepTime` per cell can walk out of
    // every reach of `map` before the blasts come (bombs and enemies in the way).
    bool HasWayOut(const Orvel::Fixed* map, int32_t from, Orvel::Fixed stepTime);

    Player* target = nullptr;
    int32_t targetX = 0, targetY = 0;
    int32_t goal = -1;  // node index or -1
    int32_t brickGoal = -1;
    bool fleeing = false;
    int32_t rejected = -1;     // a cell to bomb from that had no way out, for a while
    Orvel::Fixed rejectTimer;  // goal is a way out of danger (flight or escape from a new bomb)
    Orvel::Fixed retargetTimer;
    ProfileInput lastInput;
    // Pressing to walk without moving: after a while the cell pressed
    // towards is avoided for a moment and another way is chosen.
    int32_t stuckFrames = 0;
    Orvel::Fixed idleTime;  // standing without pressing anything
    // Time since the number of living enemies last changed; past kCalmTime
    // the player goes for them more eagerly.
    static constexpr Orvel::Fixed kCalmTime = Orvel::Fixed::FromInt(45);
    Orvel::Fixed calmTime;
    int32_t calmEnemies = -1;
    bool slowEnemies = false;
    int32_t enemySlowness = 1;
    bool desperate = false;
    int32_t lastStep = -1;  // the cell steered towards last
    bool crossing = false;  // the walk steers through a cell a blast reaches later
    int32_t avoidCell = -1;
    Orvel::Fixed avoidTimer;
    Orvel::Fixed lastX, lastY;

private:
    // The steps of Decide, in its order.
    void CountDownTimers(Orvel::Fixed dt);
    void AvoidWhereStuck();
    // Keeps the calm's time; true once it makes the player eager.
    bool UpdateCalm(const Playfield& playfield);
    void Flee(ProfileInput& input, Playfield& playfield, int32_t own, bool canLay, bool eager);
    // Fires, bombs, kicks or punches from a safe cell; true when it did.
    bool ActWhereSafe(ProfileInput& input, Playfield& playfield, int32_t own, bool canLay, bool eager);
    void Walk(ProfileInput& input, Playfield& playfield, Players& players, int32_t own, bool canLay, bool eager);
    // The best goal of the safe cells in reach (-1: none); isSpot tells
    // whether it is a cell to bomb from.
    int32_t ChooseGoal(Playfield& playfield, bool canLay, bool& isSpot);
    void StepAwayFromEnemies(ProfileInput& input, int32_t own);
    void HeadForEnemy(ProfileInput& input, Playfield& playfield, Players& players, int32_t own, bool canLay,
                      bool eager);
    void FinishInput(ProfileInput& input, Orvel::Fixed dt, bool safeHere);
    Orvel::Fixed Score(Scorer scorer, int32_t node) const;
    bool Steer(ProfileInput& input, int32_t step);
    // Lays a bomb when there is a way out of its blast; with trapOnly only
    // when, besides, an enemy in its reach has none.
    bool TryBomb(ProfileInput& input, bool trapOnly = false);
    bool MayLay(Playfield& playfield);
    // Steers one step of a walk to a goal (not of a flight).
    void WalkTo(ProfileInput& input, int32_t step);
    // The blast map from the bombs in the arena plus, when extraCell >= 0,
    // one more bomb there with the player's fuse and flame. Kicked and
    // thrown bombs count along their way; coming hurry walls count as blasts.
    // True when the extra bomb is in a chain with somebody else's trigger bomb.
    // `latest`, when given, gets the time of the last blast in each cell (-1: none).
    bool ComputeBlast(const Playfield& playfield, int32_t extraCell, Orvel::Fixed* into,
                      Orvel::Fixed* latest = nullptr) const;
    void AddHurryWalls(const Playfield& playfield, Orvel::Fixed* into, Orvel::Fixed* latest) const;
    static Orvel::Fixed FlameSeconds(const Playfield& playfield);
    // A way out of every blast that may wait in a cell for a blast ahead to
    // burn out; the cell where the way ends (-1: none), `step` the first cell
    // (the own cell: wait).
    int32_t FindTimedWay(int32_t& step);
    static constexpr int32_t kWayLayers = 24;
    int16_t wayFrom[kWayLayers][kGridCells];
    Orvel::Fixed blastEnd[kGridCells];  // the last blast in each cell (-1: none)
    Orvel::Fixed flameTime;
    // The enemies of this frame: their cells and the time they take per cell.
    void FindEnemies(Players& players);
    bool EnemyAt(int32_t cell) const;
    // A disease to catch there: a disease extra, or a sick player.
    bool Infectious(int32_t cell) const;
    bool EnemyNear(int32_t cell, int32_t distance) const;
    // Cells reached by the arms of a bomb with flame length `length` in
    // `cell`, the centre first, into `out` (kMaxReach room); their number.
    static constexpr int32_t kMaxReach = 1 + 4 * kGridWidth;
    int32_t Reached(int32_t cell, int32_t length, int32_t* out) const;
    // Walks the safe cells (no blast within reach) from the own cell, steps
    // counted into `depth` (-1: not reached), `parent` for the way back.
    // Timed, it also crosses cells that are left well before their blast.
    void WalkSafe(bool timed = false);
    int32_t FirstStepTo(int32_t cell) const;
    // Number of enemies standing in the reach of a bomb laid in `cell`, and
    // of bricks it would break that no bomb reaches yet.
    int32_t EnemiesReached(int32_t cell) const;
    int32_t BricksReached(int32_t cell) const;
    // Both counts with one walk of the reach (either may be null).
    void CountReached(int32_t cell, int32_t* enemies, int32_t* bricks) const;
    bool CanLay() const;
    int32_t FlameOf() const;
    Orvel::Fixed StepSeconds() const;
    // Kicks or punches a bomb beside the player towards an enemy; true when
    // the input was set for that.
    bool KickOrPunch(ProfileInput& input);
    // Fires the oldest own trigger bomb when the player stands outside the
    // reach of the own trigger bombs.
    bool FireTriggers(ProfileInput& input);
    Player* NearestEnemy(Players& players) const;
    bool IsSolidOrBrick(int32_t node) const;
    // Marks (visited) every node Reachable(from, node) would find.
    void MarkReachable(int32_t from);

    Player* player;
    AINode nodes[kGridCells];
    int32_t openList[kGridCells];
    int32_t openCount = 0;
    int32_t floodStack[kGridCells * 4];
    uint8_t reach[kGridCells] = {};    // MarkReachable's result for the node reachFrom
    int32_t reachFrom = -1;            // -1: not known for the present map
    const Playfield* field = nullptr;  // the arena of the present Decide
    Orvel::Fixed scratch[kGridCells];
    int16_t depth[kGridCells];
    Orvel::Fixed slack[kGridCells];  // FindRefuge: time to spare on the way to each cell
    int8_t region[kGridCells];       // FindRefuge: size of the safe room round each cell
    static constexpr int32_t kRoomCap = 8;
    static constexpr int32_t kRefugeLook = 4;  // refuges this much further than the nearest still count
    static constexpr int32_t kKeepBonus = 25;  // the refuge already headed for
    int32_t RefugeScore(int32_t cell, Orvel::Fixed wayslack) const;
    int32_t parentOf[kGridCells];
    int32_t queue[kGridCells];
    int32_t enemyCell[10] = {};
    Orvel::Fixed enemyStep[10];
    int32_t enemyCount = 0;
    int32_t sickCell[10] = {};
    int32_t sickCount = 0;
};

}  // namespace GAME
