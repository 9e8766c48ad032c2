#pragma once
// The match as a value: everything that decides its next frame, copied into
// plain numbers (object links become indices, so nothing points into the
// live match). A snapshot is taken from a match and restored into the same
// match (Match::TakeSnapshot, Match::RestoreSnapshot): what is constant for
// a match (its scheme, rules, world source and animation timing) is not
// copied, and a snapshot carries the identity of the match it came from
// (Match::Identity) so that restoring it into another is refused. A restored
// match plays on exactly as the original did.
//
// Taking a snapshot into one taken before reuses its storage: once it has
// grown to a busy round, taking another allocates nothing (a ring of recent
// frames keeps a few dozen of them).
//
// What is left out because the next frames never read it before writing it:
// the computer players' search tables and the enemies they list each frame,
// the arena's per-update request, the scheme's extras under the bricks
// (dealt anew at every round start). Drawing-only values of the screens are
// outside the match anyway.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/FieldTypes.h"
#include "game/match/MatchTypes.h"
#include "game/match/SfxManager.h"

namespace GAME {

class MatchSnapshot {
public:
    static constexpr int kPlayers = 10;

    // The match around the round.
    struct MatchState {
        uint64_t identity = 0;  // Match::Identity of the match it was taken from
        uint64_t roundDraws = 0;
        uint32_t roundSeed = 0;
        int32_t phase = 0;  // MatchPhase
        int32_t roundsPlayed = 0;
        int32_t roundWorld = -1;
        int32_t hasArena = 0;  // 1: the arena below is there
        int32_t reserved = 0;  // keeps the record free of padding
    };

    // The world of the arena's rounds (the brick timing is read by the
    // simulation: a brick burns as long as its animation).
    struct WorldState {
        uint32_t flags = 0;
        int32_t arrowVariant = 0;
        int32_t brickFrames = 0;
        int32_t brickLoop = 0;
        Orvel::Fixed brickSpeed[AnimClip::kMaxFrames];
    };

    // The arena's round values (Playfield's public fields).
    struct ArenaState {
        Orvel::Fixed timeLeft, roundEndCountdown, hurryTimer, getReadyCountdown, powerfulExtrasDelay, teamColourTimer,
            conveyorPhase, stepTime, bombCountdown;
        int32_t hurryStopped = 0, roundDecided = 0, hurryStarted = 0, hurryTextShown = 0;
        int32_t matchTime = 0, hurryRings = 0, iceSlide = 0, hurryX = 0, hurryY = 0, hurryDX = 0, hurryDY = 0;
        int32_t wallsPlaced = 0, triggerSerial = 0;
    };

    // One cell; its objects are the next `objectCount` entries of `objects`.
    struct CellState {
        int32_t kind = 0;   // FieldKind
        int32_t extra = 0;  // ExtraKind
        int32_t special = 0;
        int32_t specialParam = 0;
        Orvel::Fixed danger;
        int32_t objectCount = 0;
    };

    // A bomb, flame piece or breaking brick. The fields after animTime
    // belong to bombs (a flame keeps its piece in `anim`; a breaking brick
    // keeps 1 there when it burns with the world's brick timing).
    struct ObjectState {
        int32_t objectClass = 0;  // Dockable::ObjectClass
        int32_t kind = 0;         // DockableKind
        GridPosition position;
        Orvel::Fixed animTime;
        int32_t owner = -1;  // player index, -1 none
        int32_t anim = 0;
        Orvel::Fixed fuse;
        int32_t flameLength = 0;
        int32_t kicker = -1;
        int32_t motionX = 0, motionY = 0;
        Orvel::Fixed flightProgress, flightSpeed, flightHeight;
        int32_t jelly = 0;
        int32_t triggerId = 0;
    };

    // A computer player's brain: what it carries from one frame to the next.
    struct BrainState {
        int32_t target = -1;  // player index, -1 none
        int32_t targetX = 0, targetY = 0, goal = -1, brickGoal = -1, fleeing = 0, rejected = -1;
        Orvel::Fixed rejectTimer, retargetTimer;
        int32_t lastInputBits = 0, lastInputVertical = 0;
        int32_t stuckFrames = 0;
        Orvel::Fixed idleTime, calmTime;
        int32_t calmEnemies = -1, lastStep = -1, crossing = 0, avoidCell = -1;
        Orvel::Fixed avoidTimer, lastX, lastY;
    };

    struct PlayerState {
        int32_t mode = 0;
        Orvel::Fixed animTimes[AnimCount];
        int32_t animIndex = 0, flameLength = 0, bombCapacity = 0, bombsInPlay = 0;
        int32_t state = 0;  // PlayerState
        Orvel::Fixed specialTimer, sleepTimer;
        int32_t finished = 0;
        Orvel::Fixed speed, lungeTimer;
        int32_t lungeDirection = 0;
        uint32_t blockedDirections = 0;
        int32_t lastInputBits = 0, lastInputVertical = 0;
        uint32_t diseases = 0;
        Orvel::Fixed diseaseTimer;
        uint32_t extras = 0;
        int32_t extraCounts[kExtraKindCount] = {};
        int32_t heldBomb = -1;  // index in `objects` (after the cells' objects), -1 none
        int32_t layRetry = 0;
        Orvel::Fixed alpha, rotation, shadowAlpha, tauntTimer;
        int32_t annihilation = 0;
        Orvel::Fixed autofireTimer, slideX, slideY;
        int32_t wins = 0, kills = 0, selfKills = 0, triggerBombsLeft = 0;
        GridPosition position;
        BrainState brain;
    };

    // The match values of the players (Players' public fields).
    struct RosterState {
        int32_t teamWins[2] = {};
        int32_t teamKills[2] = {};
        int32_t teamMode = 0, killsWin = 0, gamesToWin = 0, annihilation = 0, noSleepyPlayers = 0;
        Orvel::Fixed bombCountdown;
        int32_t teamColours = 0;
    };

    // A sound slot's turn; its lists are the next activeLength and then
    // variantLength entries of `soundIds`.
    struct SoundSlotState {
        uint32_t cursor = 0;
        uint32_t activeCount = 0;
        uint32_t activeLength = 0;
        uint32_t variantLength = 0;
    };

    MatchState match;
    Orvel::RandomGenerator::State random = {};
    WorldState world;
    ArenaState arena;
    CellState cells[kGridCells];
    RosterState roster;
    PlayerState players[kPlayers];
    SoundSlotState sounds[SoundSlotCount];
    // The cells' objects, cell by cell in list order, then the carried bombs.
    std::vector<ObjectState> objects;
    std::vector<uint32_t> soundIds;

    // A checksum of everything above (two snapshots that compare equal hash alike).
    uint64_t Hash() const;
    bool operator==(const MatchSnapshot& other) const;
    bool operator!=(const MatchSnapshot& other) const { return !(*this == other); }
    // The bytes of state it holds (the fixed part and the lists as long as they are).
    size_t SizeBytes() const;
};

// The records are compared and hashed byte by byte: no padding may hide in them.
static_assert(std::has_unique_object_representations_v<MatchSnapshot::MatchState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::WorldState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::ArenaState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::CellState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::ObjectState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::PlayerState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::RosterState>, "no padding");
static_assert(std::has_unique_object_representations_v<MatchSnapshot::SoundSlotState>, "no padding");
static_assert(std::has_unique_object_representations_v<Orvel::RandomGenerator::State>, "no padding");

}  // namespace GAME
