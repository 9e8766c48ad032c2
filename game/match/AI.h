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

    Player* target = nullptr;
    int32_t targetX = 0, targetY = 0;
    int32_t goal = -1;       // node index or -1
    int32_t brickGoal = -1;
    bool fleeing = false;    // goal is a way out of danger (flight or escape from a new bomb)
    Orvel::Fixed retargetTimer;
    ProfileInput lastInput;

private:
    Orvel::Fixed Score(Scorer scorer, int32_t node) const;
    bool Steer(ProfileInput& input, int32_t step) const;
    void TryBomb(ProfileInput& input);
    Player* NearestEnemy(Players& players) const;
    bool IsSolidOrBrick(int32_t node) const;
    // Marks (visited) every node Reachable(from, node) would find.
    void MarkReachable(int32_t from);

    Player* player;
    AINode nodes[kGridCells];
    int32_t openList[kGridCells];
    int32_t openCount = 0;
    int32_t floodStack[kGridCells * 4];
    uint8_t reach[kGridCells] = {};  // MarkReachable's result for the node reachFrom
    int32_t reachFrom = -1;          // -1: not known for the present map
};

}  // namespace GAME
