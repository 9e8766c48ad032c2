#pragma once
// One of the ten players of a match: walks the arena, lays, kicks, punches and
// throws bombs, takes extras, catches diseases, dies.
#include <cstdint>
#include <memory>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class AI;
class Bomb;
class Playfield;
class Players;
class Scheme;

enum class PlayerState : int32_t {
    Alive = 0,
    Dead = 1,
    Trapped = 2,  // all four neighbours blocked and no input
    WarpSink = 3,
    WarpRise = 4,
    JumpUp = 5,
    JumpDown = 6,
};

class Player {
public:
    static constexpr Orvel::Fixed kBaseSpeed = Orvel::Fixed::FromInt(4);
    static constexpr Orvel::Fixed kTopSpeed = Orvel::Fixed::FromInt(12);
    static constexpr Orvel::Fixed kSlowSpeed = Orvel::Fixed::FromRaw(98304);  // 1.5
    static constexpr Orvel::Fixed kSleepPeriod = Orvel::Fixed::FromInt(15);
    static constexpr Orvel::Fixed kAutofirePeriod = Orvel::Fixed::FromRaw(3275);
    static constexpr Orvel::Fixed kLungeSpeed = Orvel::Fixed::FromRaw(209714);
    static constexpr Orvel::Fixed kLungeTime = Orvel::Fixed::FromRaw(29493);
    static constexpr Orvel::Fixed kCarryLift = Orvel::Fixed::FromRaw(19659);
    static constexpr Orvel::Fixed kWalkAnimFactor = Orvel::Fixed::FromRaw(26855);
    static constexpr Orvel::Fixed kTauntDelay = Orvel::Fixed::FromRaw(111407);
    static constexpr Orvel::Fixed kSpecialHalfTime = Orvel::Fixed::FromRaw(32768);
    static constexpr Orvel::Fixed kKillFade = Orvel::Fixed::FromRaw(49152);  // 0.75 per second

    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int32_t mode = static_cast<int32_t>(PlayerMode::Off);
    int32_t profileIndex = -1;
    int32_t index = 0;  // 0..9, also the colour slot

    Orvel::Fixed animTimes[AnimCount];  // each animation's own running time
    int32_t animIndex = AnimWalkDown;

    int32_t flameLength = 3;
    int32_t bombCapacity = 1;
    int32_t bombsInPlay = 0;

    PlayerState state = PlayerState::Alive;
    Orvel::Fixed specialTimer;
    Orvel::Fixed sleepTimer = kSleepPeriod;
    bool finished = false;

    Orvel::Fixed speed = kBaseSpeed;
    Orvel::Fixed lungeTimer;
    int32_t lungeDirection = 0;
    uint32_t blockedDirections = 0;  // direction bits, bit 31 flips the axis preference

    ProfileInput lastInput;

    uint32_t diseases = 0;
    Orvel::Fixed diseaseTimer = Orvel::Fixed::FromInt(-1);

    uint32_t extras = 0;
    int32_t extraCounts[kExtraKindCount] = {};

    Bomb* heldBomb = nullptr;
    bool layRetry = false;

    std::unique_ptr<AI> ai;

    // Drawing values, kept in 16.16 so that they follow the rules exactly.
    Orvel::Fixed alpha = Orvel::Fixed::FromInt(1);
    Orvel::Fixed rotation;  // degrees
    Orvel::Fixed shadowAlpha = Orvel::Fixed::FromInt(1);

    Orvel::Fixed tauntTimer = Orvel::Fixed::FromInt(-1);
    bool annihilation = false;
    Orvel::Fixed autofireTimer;
    Orvel::Fixed slideX;  // ice momentum
    Orvel::Fixed slideY;

    int32_t wins = 0;
    int32_t kills = 0;
    // Own bombs that killed this player (each also took a kill away). Only
    // shown at the match's end: no rule reads it, so the state hash leaves it out.
    int32_t selfKills = 0;
    int32_t triggerBombsLeft = 0;
    GridPosition position;

    bool IsActive() const { return mode != static_cast<int32_t>(PlayerMode::Off); }
    bool IsAlive() const { return state == PlayerState::Alive || state == PlayerState::Trapped; }
    bool IsDead() const { return state == PlayerState::Dead; }
    int32_t Team() const { return index & 1; }
    bool HasExtra(ExtraKind k) const { return (extras >> static_cast<int32_t>(k)) & 1u; }
    bool HasDisease(Disease d) const { return (diseases >> static_cast<int32_t>(d)) & 1u; }
    void RemoveExtra(ExtraKind k) { extras &= ~(1u << static_cast<int32_t>(k)); }

    // Facing from the current animation: false when it has none.
    bool Facing(int32_t& dx, int32_t& dy) const;
    // The facing as a direction bit (up 1, right 2, down 4, left 8), or 0.
    int32_t FacingBit() const;
    // Only when the index changes: sets it and rewinds that animation.
    void SetAnimation(int32_t newIndex);

    // Start of a round: everything but the scores back to the start values,
    // then the scheme's starting extras. A carried bomb is forgotten (the
    // playfield frees every object when it builds the round). The brain is
    // left alone: it starts from the player's place, which the arena gives
    // later (Players::ResetBrains).
    void Reset(const Scheme& scheme, bool annihilationMode);
    // Start of a match: everything a new player has (mode off, no scores, no
    // place, a fresh brain), whatever earlier matches left; the slot index
    // and the profile stay.
    void ResetForMatch();

    // One frame. input is null for computer players.
    void Update(const ProfileInput* input, Playfield& playfield, Players& players, const Scheme& scheme);

    // Catches a disease (9 = a random one). soundMode 3 plays the ebola sound, a
    // positive value the disease's own; sounds play only with a playfield.
    // True when the disease was new.
    bool Infect(int32_t disease, Orvel::Fixed factor, int32_t soundMode, Playfield* playfield, Players& players,
                Orvel::RandomGenerator& rng);

    // Applies the effect of a taken extra (counting is done by the caller).
    void ApplyExtra(ExtraKind kind, Playfield& playfield, Players& players);

    uint64_t Hash(uint64_t h) const;

private:
    // What the steps of one Update hand on to each other.
    struct Frame {
        ProfileInput input;              // this frame's input, as the steps change it
        int32_t startX = 0, startY = 0;  // the cell the frame began in
        int32_t moves = 0;               // the directions (Dir bits) the player moves in
        Orvel::Fixed speed;              // this frame's speed (a disease may change it)
        Orvel::Fixed animStep;           // how far the animation goes on
        bool sleepyPress = false;        // the sleep timer pressed the primary button
    };

    // The steps of Update, in its order.
    void CountDownTaunt(Playfield& playfield, Orvel::Fixed dt);
    ProfileInput TakeInput(const ProfileInput* input, Orvel::Fixed dt);
    bool PressWhenSleepy(const Players& players, ProfileInput& input, Orvel::Fixed dt);
    void DieOrGetTrapped(Playfield& playfield, Players& players, const ProfileInput& input);
    void FadeShadow(Orvel::Fixed dt);
    void PlayDeath(Playfield& playfield, Players& players, Orvel::Fixed dt);
    void Think(Playfield& playfield, Players& players, Frame& frame);
    Orvel::Fixed SufferDiseases(Playfield& playfield, Players& players, Orvel::Fixed dt);
    int32_t WantedDirections(const ProfileInput& input);
    void UsePrimaryButton(Playfield& playfield, Players& players, const Frame& frame);
    void UseSecondaryButton(Playfield& playfield, Frame& frame);
    void ThrowCarriedBomb(Playfield& playfield, const Frame& frame);
    int32_t PreferredAxis(const ProfileInput* input) const;
    void Lunge(Playfield& playfield, Frame& frame, Orvel::Fixed dt);
    void CarryBomb(const AnimTiming& timing, Orvel::Fixed dt);
    void Move(Playfield& playfield, Players& players, Frame& frame, int32_t preferred, Orvel::Fixed dt);
    void Animate(const AnimTiming& timing, const Frame& frame);
    void TakeExtra(Playfield& playfield, Players& players, const Scheme& scheme);
    void EnterSpecial(Playfield& playfield, const Frame& frame);

    // The start values Reset and ResetForMatch share.
    void ResetRoundState();
    void Die(Playfield& playfield, Players& players);
    bool AdvanceAnimation(const AnimTiming& timing, Orvel::Fixed dt);
    void UpdateSpecials(Playfield& playfield);
};

// Index of a group of four (up, down, left, right) for a direction bit; the
// current index when the bits are not a single direction.
int32_t AnimIndexForDirection(int32_t groupBase, int32_t directionBits, int32_t current);

}  // namespace GAME
