#pragma once
// Types shared by the whole match simulation and the screens around it.
// The enums are scoped so that short names such as None, Bomb or Free do not
// collide with classes and other enums of the game (there is a GAME::Bomb);
// code that indexes tables casts with static_cast<int>.
#include <cstdint>

#include "engine/core/Fixed.h"

namespace GAME {

// What a brick may hide and a player may pick up. 0..12 are real kinds (they
// index the scheme's rules and the players' counters); None means no extra.
enum class ExtraKind : int32_t {
    Bomb = 0,
    Flame = 1,
    DiseaseExtra = 2,
    Kick = 3,
    Skate = 4,
    Punch = 5,
    Grab = 6,
    Spooge = 7,
    Gold = 8,
    Trigger = 9,
    Jelly = 10,
    Ebola = 11,
    Random = 12,
    None = 13,
};
constexpr int kExtraKindCount = 13;  // Bomb..Random

enum class Disease : int32_t {
    AutoLay = 0,
    ShortFuse = 1,
    ShortFlame = 2,
    Reversed = 3,
    Slow = 4,
    Fast = 5,
    NoBombs = 6,
    SwapPlaces = 7,
    Invisible = 8,
};
constexpr int kDiseaseCount = 9;

// Setting "player_%u_mode".
enum class PlayerMode : int32_t {
    Off = 0,
    Computer = 1,
    Human = 2,
};

// The state of one arena cell. Schemes store only Free, Solid and Brick.
enum class FieldKind : int32_t {
    Free = 0,
    Solid = 1,
    Brick = 2,
    BrickBurning = 3,
    ExtraShown = 4,    // an extra lies open on the floor
    ExtraBurning = 5,  // an extra a flame destroyed this frame
};

// A place on the 19 x 15 arena: the cell and the position in cell units (the
// centre of cell (c, r) is (c + 0.5, r + 0.5)).
struct GridPosition {
    int32_t cellX = 0;
    int32_t cellY = 0;
    Orvel::Fixed x;
    Orvel::Fixed y;

    // Negative coordinates become 0; the cell follows the integer parts.
    void SetCoordinates(Orvel::Fixed newX, Orvel::Fixed newY) {
        x = newX < Orvel::Fixed() ? Orvel::Fixed() : newX;
        y = newY < Orvel::Fixed() ? Orvel::Fixed() : newY;
        cellX = x.Floor();
        cellY = y.Floor();
    }
    // The centre of the cell.
    void SetCell(int32_t column, int32_t row) {
        SetCoordinates(Orvel::Fixed::FromInt(column) + Orvel::Fixed::FromRatio(1, 2),
                       Orvel::Fixed::FromInt(row) + Orvel::Fixed::FromRatio(1, 2));
    }
};

// Bits of one player's input for one frame.
enum InputBits : int32_t {
    InputUp = 0x01,
    InputDown = 0x02,
    InputLeft = 0x04,
    InputRight = 0x08,
    InputPrimary = 0x10,    // pressed this frame
    InputSecondary = 0x20,  // pressed this frame
    InputPrimaryHeld = 0x80,
};

struct ProfileInput {
    int32_t bits = 0;
    // 1 when the vertical direction was pressed more recently than the horizontal one.
    uint8_t verticalLast = 0;

    bool IsEmpty() const { return bits == 0; }
    static bool Differs(const ProfileInput& a, const ProfileInput& b) {
        return a.bits != b.bits || a.verticalLast != b.verticalLast;
    }
};

// The ids of the game's screens (the state machine switches by these numbers).
enum StateId : int32_t {
    StateIntro = 0,
    StateMenu = 1,
    StatePlayerSelect = 2,
    StateHostNetGame = 3,  // start a network game as host
    StateNetLobby = 4,     // network lobby
    StateColorSelect = 5,  // colour selection of a network game
    StateLevelSelect = 6,
    StateInGame = 7,  // the match
    StateDraw = 8,    // draw message (below the match only)
    StateResult = 9,  // result message (below the match only)
    StateVictory = 10,
    StateOptions = 11,
    StateControls = 12,
    StateBye = 13,    // farewell
    StateSetup = 14,  // asset preparation
    StateError = 15,
    StateExtrasInfo = 16,
    StateCredits = 17,
    StateJoinNetGame = 18,  // join a network game
};
constexpr int kStateIdCount = 19;

}  // namespace GAME
