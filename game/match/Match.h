#pragma once
// A match without any screen: rounds on one scheme under one set of rules,
// driven frame by frame with a 16.16 time step and ten inputs. The in-game
// screen, the network session and the headless simulation all run it.
#include <cstdint>
#include <memory>

#include "engine/core/Fixed.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchTypes.h"
#include "game/match/Playfield.h"

namespace GAME {

class MatchSnapshot;
class Players;
class Scheme;
class SfxManager;

// Where the worlds of the rounds come from.
class WorldSource {
public:
    virtual ~WorldSource() = default;
    // World index 0..10; false when it cannot be had (the round then waits).
    virtual bool LoadWorld(int32_t index, WorldInfo& out) = 0;
};

// Worlds from the world files (flags and arrows); the breaking brick takes
// the stand-in timing unless a timing is given for it.
class WorldFileSource : public WorldSource {
public:
    bool LoadWorld(int32_t index, WorldInfo& out) override;
};

enum class MatchPhase : int32_t {
    StartRound = 0,  // a round must be started
    Playing = 1,
    RoundDraw = 2,  // ended without a single surviving side
    RoundWon = 3,   // ended with a survivor
    Over = 4,       // the match is won
};

class Match {
public:
    // A time step above this counts as no step (as the frame loop publishes it).
    static constexpr Orvel::Fixed kMaxStep = Orvel::Fixed::FromRaw(6553);

    // All borrowed; they must outlive the match.
    Match(Players& players, Orvel::RandomGenerator& rng, SfxManager& sfx, const AnimTiming& timing,
          WorldSource& worlds);
    // The same with a generator of the match's own, seeded with `seed`: what
    // else in the program draws numbers (layouts, previews, salts) cannot
    // move it, so machines of a network game stay on one sequence.
    Match(Players& players, uint32_t seed, SfxManager& sfx, const AnimTiming& timing, WorldSource& worlds);
    ~Match();
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    // A new match: the rules (sanitised), the scheme of all its rounds (null
    // when the scheme list has no such entry: the match cannot start). The
    // players (scores, places, brains), the sound slots and the arena start
    // as in a fresh program, so that a match depends only on its rules,
    // scheme, worlds, seeds and inputs. False without a scheme.
    bool Begin(const MatchRules& rules, Scheme* scheme);
    // Builds the next round (phase StartRound); false when its world cannot
    // be loaded, and the phase then stays so that it is tried again. The
    // generator goes on from where it stands; where that is (RoundSeed,
    // RoundDraws) is kept, so that a replay can start the round from exactly
    // there whatever else drew from the generator between rounds.
    bool StartRound();
    // The same after bringing the generator to `draws` numbers past
    // Seed(seed) (re-seeding only when it is not on that sequence already).
    bool StartRound(uint32_t seed, uint64_t draws);
    // One frame while a round is played; inputs are the ten slots' inputs
    // (null: none). A step of 0 or above 0.1 s moves nothing.
    void Frame(Orvel::Fixed dt, const ProfileInput* inputs);
    // The round's outcome has been shown: the next round, or the match is over.
    void DismissResult();

    MatchPhase Phase() const { return phase; }
    Playfield* Arena() { return playfield.get(); }
    const Playfield* Arena() const { return playfield.get(); }
    Players& Roster() { return *players; }
    const MatchRules& Rules() const { return rules; }
    int32_t RoundsPlayed() const { return roundsPlayed; }
    // Where the generator stood when the last round started: the value it
    // was last seeded with, and the numbers drawn since.
    uint32_t RoundSeed() const { return roundSeed; }
    uint64_t RoundDraws() const { return roundDraws; }
    // The world index (0..10) of the last round started, -1 before the first.
    int32_t RoundWorld() const { return roundWorld; }

    // A checksum of the complete match state: arena, objects, players, brains,
    // scores, the generator and the sound slots.
    uint64_t StateHash() const;

    // Which match this is: its rules and its scheme (as a replay names it),
    // set by Begin; 0 before a match began. A snapshot belongs to the match
    // it was taken from and is restored into a match of the same identity
    // (the same object, normally: the worlds and the animation timing are
    // the match's own and are not compared).
    uint64_t Identity() const { return identity; }
    // Copies everything that decides the next frame into `out`, reusing its
    // storage (MatchSnapshot.h says what that is).
    void TakeSnapshot(MatchSnapshot& out) const;
    // Puts the match back into the state of the snapshot: the phase, the
    // round, the arena (made when the match has none, let go when the
    // snapshot has none), the players and their brains, the sound slots and
    // the generator. Refused (false, nothing changes) for a snapshot of
    // another match or one that is not whole and in range. False as well,
    // with everything else restored, when a sound slot's list could not grow
    // (no memory left).
    bool RestoreSnapshot(const MatchSnapshot& in);

    // The generator every draw of the match comes from.
    Orvel::RandomGenerator& Random() { return *rng; }
    // The sound slots it plays through.
    SfxManager& Sounds() { return *sfx; }

private:
    // Deletes the arena and forgets the bombs the players carry in it.
    void DiscardArena();

    Players* players;
    std::unique_ptr<Orvel::RandomGenerator> ownRng;  // null when the generator is borrowed
    Orvel::RandomGenerator* rng;
    SfxManager* sfx;
    const AnimTiming* timing;
    WorldSource* worlds;
    std::unique_ptr<Playfield> playfield;
    Scheme* scheme = nullptr;
    MatchRules rules;
    MatchPhase phase = MatchPhase::StartRound;
    int32_t roundsPlayed = 0;
    uint32_t roundSeed = 0;
    uint64_t roundDraws = 0;
    int32_t roundWorld = -1;
    uint64_t identity = 0;
};

}  // namespace GAME
