/*
 * Runs a match through its phases. Begin fixes the rules, the scheme and an identity hash, and
 * resets the borrowed players and sound slots. StartRound builds or reuses the arena and records
 * where the generator stood. Frame advances a round until it is decided, and DismissResult chooses
 * the next phase. The arena is owned here, but players can hold a pointer into its storage, so
 * every release goes through DiscardArena. StateHash, TakeSnapshot and RestoreSnapshot expose the
 * whole state; RestoreSnapshot checks everything before it changes anything.
 */
#include "Match.h"

#include <memory>
#include <utility>

#include "game/match/MatchSnapshot.h"
#include "game/match/Players.h"
#include "game/match/Replay.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"
#include "game/match/StateHash.h"
#include "game/match/WorldFile.h"

namespace GAME {

using Orvel::Fixed;

bool WorldFileSource::LoadWorld(int32_t index, WorldInfo& out) {
    WorldFile file;
    if (!file.Load(index)) return false;
    out.flags = file.flags;
    out.arrowVariant = file.arrowVariant;
    // The breaking-brick timing always comes from the default here; only the flags and the arrow
    // variant come from the file.
    AnimTiming::MakeDefaultBrick(out.brickBreak);
    return true;
}

Match::Match(Players& p, Orvel::RandomGenerator& r, SfxManager& s, const AnimTiming& t, WorldSource& w)
    : players(&p), rng(&r), sfx(&s), timing(&t), worlds(&w) {}

// ownRng is declared before rng, so it is built first and rng receives a generator that already
// exists.
Match::Match(Players& p, uint32_t seed, SfxManager& s, const AnimTiming& t, WorldSource& w)
    : players(&p),
      ownRng(std::make_unique<Orvel::RandomGenerator>(seed)),
      rng(ownRng.get()),
      sfx(&s),
      timing(&t),
      worlds(&w) {}

// Releasing through DiscardArena clears the players' held-bomb pointers before the arena's storage
// goes.
Match::~Match() { DiscardArena(); }

void Match::DiscardArena() {
    if (!playfield) return;
    // A carried bomb belongs to the arena's storage: the players outlive the
    // arena and must not keep pointing into it.
    for (int i = 0; i < Players::kCount; ++i) (*players)[i].heldBomb = nullptr;
    playfield.reset();
}

bool Match::Begin(const MatchRules& newRules, Scheme* newScheme) {
    rules = newRules;
    rules.Sanitize();
    scheme = newScheme;
    identity = 0;
    if (scheme) {
        // The identity mixes the scheme's hash into the rules' hash. 0 is reserved for "no match",
        // so a hash that comes out as 0 is moved to 1.
        identity = rules.Hash(HashMix(kHashSeed, Replay::SchemeHash(*scheme)));
        if (identity == 0) identity = 1;  // 0 stands for no match
    }
    // The players and the sound slots outlive matches (the game keeps one
    // set for the whole run): nothing of an earlier match may reach this one.
    DiscardArena();
    players->ResetForMatch();
    players->ApplyRules(rules);
    sfx->ResetForMatch();
    phase = MatchPhase::StartRound;
    roundsPlayed = 0;
    roundSeed = 0;
    roundDraws = 0;
    roundWorld = -1;
    return scheme != nullptr;
}

bool Match::StartRound(uint32_t seed, uint64_t draws) {
    if (phase != MatchPhase::StartRound || !scheme) return false;
    // The generator is reseeded only when it is on another seed or already past `draws`. Example:
    // for seed 7 and 100 draws, a generator at seed 7 with 40 draws skips 60, while one at 120
    // draws is reseeded and skips 100.
    if (rng->LastSeed() != seed || rng->Draws() > draws) rng->Seed(seed);
    rng->Skip(draws - rng->Draws());
    return StartRound();
}

bool Match::StartRound() {
    if (phase != MatchPhase::StartRound || !scheme) return false;
    // The position is read before this round draws anything, so RoundSeed and RoundDraws name the
    // exact starting point.
    const uint32_t seed = rng->LastSeed();
    const uint64_t draws = rng->Draws();
    int32_t w = rules.worldIndex;
    // A random world for every round: the arena of the last one goes.
    if (w > 10) DiscardArena();
    if (!playfield) {
        playfield = std::make_unique<Playfield>(*rng, *sfx, *timing);
        // The world draw comes after the start position was captured, so replaying from that
        // position draws the same world. The modulo maps the draw onto worlds 0 to 10.
        if (w > 10) w = static_cast<int32_t>(rng->Next() % 11);
        WorldInfo world;
        if (!worlds->LoadWorld(w, world)) {
            // The half-made arena goes and the phase stays StartRound, so the next attempt builds
            // a fresh one.
            DiscardArena();
            return false;
        }
        playfield->SetWorld(world);
        roundWorld = w;
    }
    players->StartRound(*scheme);
    playfield->BuildRound(*scheme, *players, rules);
    // Only now do the players stand where the round starts them.
    players->ResetBrains();
    phase = MatchPhase::Playing;
    ++roundsPlayed;
    roundSeed = seed;
    roundDraws = draws;
    return true;
}

void Match::Frame(Fixed dt, const ProfileInput* inputs) {
    if (phase != MatchPhase::Playing || !playfield) return;
    // Steps that are not positive, or are larger than kMaxStep, leave the state untouched.
    if (dt <= Fixed() || dt > kMaxStep) return;
    // Players move only on frames for which the arena's Update returns true.
    if (playfield->Update(dt, *players)) players->UpdateAll(*playfield, *scheme, inputs);
    if (playfield->RoundDecided()) phase = players->LastSide() ? MatchPhase::RoundWon : MatchPhase::RoundDraw;
}

void Match::DismissResult() {
    if (phase != MatchPhase::RoundDraw && phase != MatchPhase::RoundWon) return;
    // MatchWon decides between ending the match and starting another round.
    phase = players->MatchWon() ? MatchPhase::Over : MatchPhase::StartRound;
}

uint64_t Match::StateHash() const {
    uint64_t h = kHashSeed;
    h = HashMixInt(h, static_cast<int32_t>(phase));
    h = HashMixInt(h, roundsPlayed);
    if (playfield) h = playfield->Hash(h);
    h = players->Hash(h);
    // Both the generator's internal state and its position are mixed in, so two machines on the
    // same numbers but at different positions still hash differently.
    h = HashMix(h, rng->StateHash());
    // Where the sequence stands decides how a round start that names a seed
    // and a count of draws moves it on (StartRound(seed, draws)).
    h = HashMix(h, rng->LastSeed());
    h = HashMix(h, rng->Draws());
    h = sfx->Hash(h);
    return h;
}

void Match::TakeSnapshot(MatchSnapshot& out) const {
    MatchSnapshot::MatchState& m = out.match;
    m.identity = identity;
    m.roundDraws = roundDraws;
    m.roundSeed = roundSeed;
    m.phase = static_cast<int32_t>(phase);
    m.roundsPlayed = roundsPlayed;
    m.roundWorld = roundWorld;
    m.hasArena = playfield ? 1 : 0;
    m.reserved = 0;
    rng->SaveState(out.random);
    players->TakeSnapshot(out);
    sfx->TakeSnapshot(out);
    if (playfield) {
        playfield->TakeSnapshot(out, *players);
        return;
    }
    // With no arena, the arena parts are reset, so a reused snapshot carries nothing over from an
    // earlier arena.
    out.world = MatchSnapshot::WorldState();
    out.arena = MatchSnapshot::ArenaState();
    for (MatchSnapshot::CellState& c : out.cells) c = MatchSnapshot::CellState();
    out.objects.clear();
}

bool Match::RestoreSnapshot(const MatchSnapshot& in) {
    const MatchSnapshot::MatchState& m = in.match;
    // A match that never began has identity 0, so it refuses every snapshot.
    if (identity == 0 || m.identity != identity) return false;
    if (m.phase < static_cast<int32_t>(MatchPhase::StartRound) || m.phase > static_cast<int32_t>(MatchPhase::Over))
        return false;
    if (m.roundWorld < -1 || m.roundWorld > 10 || (m.hasArena != 0 && m.hasArena != 1)) return false;
    if (in.random.remaining < 0 || in.random.remaining > Orvel::RandomGenerator::kWords) return false;
    if (!Players::SnapshotValid(in) || !sfx->SnapshotFits(in)) return false;
    if (m.hasArena) {
        if (!Playfield::SnapshotValid(in)) return false;
    } else {
        // Without an arena, a snapshot may hold no objects and no carried bombs, since there would
        // be nothing for them to refer to.
        if (!in.objects.empty()) return false;
        for (const MatchSnapshot::PlayerState& p : in.players)
            if (p.heldBomb != -1) return false;
    }
    // Room for the arena's objects before anything changes.
    std::unique_ptr<Playfield> made;
    if (m.hasArena) {
        if (!playfield) made = std::make_unique<Playfield>(*rng, *sfx, *timing);
        if (!(made ? *made : *playfield).ReserveFor(in)) return false;
    }

    phase = static_cast<MatchPhase>(m.phase);
    roundsPlayed = m.roundsPlayed;
    roundSeed = m.roundSeed;
    roundDraws = m.roundDraws;
    roundWorld = m.roundWorld;
    rng->LoadState(in.random);
    players->RestoreSnapshot(in);
    const bool sounds = sfx->RestoreSnapshot(in);
    if (m.hasArena) {
        if (made) playfield = std::move(made);
        playfield->RestoreSnapshot(in, *players);
    } else {
        DiscardArena();
    }
    // The sound result is returned only after everything else has been restored.
    return sounds;
}

}  // namespace GAME
