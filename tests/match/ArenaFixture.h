#pragma once
// A small arena for the match tests: a scheme drawn as text rows, the real
// playfield, players, sound slots and the stand-in animation timing.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/MatchRules.h"
#include "game/match/Player.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace matchtest {

using GAME::ExtraKind;
using GAME::FieldKind;
using Orvel::Fixed;

// 1/60 s, the usual frame.
inline Fixed Frame() { return Fixed::FromRaw(1092); }

struct Arena {
    Orvel::RandomGenerator rng{12345};
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::Players players;
    GAME::Scheme scheme;
    GAME::MatchRules rules;
    std::unique_ptr<GAME::Playfield> pf;

    Arena() {
        GAME::AnimTiming::MakeDefaults(timing);
        pf = std::make_unique<GAME::Playfield>(rng, sfx, timing);
        rules.matchTime = 0;  // no clock unless a test wants one
        rules.startPosition = 2;
        for (int i = 0; i < 10; ++i) scheme.startPositions[i] = {i, 0};
    }

    // Rows of the 15 x 11 area: '#' solid, ':' brick, anything else free.
    // Missing rows stay free.
    void Rows(std::initializer_list<const char*> rows) {
        int y = 0;
        for (const char* r : rows) {
            for (int x = 0; x < 15 && r[x]; ++x) {
                const char c = r[x];
                scheme.cells[y * 15 + x].kind = static_cast<uint8_t>(c == '#'   ? FieldKind::Solid
                                                                     : c == ':' ? FieldKind::Brick
                                                                                : FieldKind::Free);
            }
            ++y;
        }
        scheme.CountBricks();
    }

    // Activates the listed players (computer players by default: they take no
    // input), starts the round and builds the arena.
    void Build(std::initializer_list<int> active, GAME::PlayerMode mode = GAME::PlayerMode::Human) {
        for (int i = 0; i < 10; ++i) rules.playerModes[i] = 0;
        for (int i : active) rules.playerModes[i] = static_cast<int32_t>(mode);
        players.ApplyRules(rules);
        players.StartRound(scheme);
        pf->BuildRound(scheme, players, rules);
        players.ResetBrains();
    }

    GAME::Player& P(int i) { return players[i]; }
    GAME::Field& C(int x, int y) { return pf->Cell(x, y); }

    // Puts a player at a grid position (cell units).
    void Place(int i, Fixed x, Fixed y) { players[i].position.SetCoordinates(x, y); }
    void PlaceCell(int i, int x, int y) { players[i].position.SetCell(x, y); }

    // One frame of arena and players; inputs by slot or none.
    bool Step(const GAME::ProfileInput* inputs = nullptr, Fixed dt = Frame()) {
        if (!pf->Update(dt, players)) return false;
        players.UpdateAll(*pf, scheme, inputs);
        return true;
    }
    // Arena only (players stand still and are not updated).
    void StepArena(int frames, Fixed dt = Frame()) {
        for (int i = 0; i < frames; ++i) pf->Update(dt, players);
    }

    GAME::Bomb* FirstBomb(int x, int y) {
        for (GAME::Dockable* d = C(x, y).objects.next; d; d = d->next)
            if (d->kind == GAME::KindBomb || d->kind == GAME::KindFlyingBomb) return static_cast<GAME::Bomb*>(d);
        return nullptr;
    }
    int Count(int x, int y, GAME::DockableKind k) {
        int n = 0;
        for (GAME::Dockable* d = C(x, y).objects.next; d; d = d->next)
            if (d->kind == k) ++n;
        return n;
    }
    GAME::Explosion* FirstFlame(int x, int y) {
        for (GAME::Dockable* d = C(x, y).objects.next; d; d = d->next)
            if (d->kind == GAME::KindFlame) return static_cast<GAME::Explosion*>(d);
        return nullptr;
    }
    // Finds a bomb anywhere in the arena.
    GAME::Bomb* AnyBomb(int* outX = nullptr, int* outY = nullptr) {
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 19; ++x)
                if (GAME::Bomb* b = FirstBomb(x, y)) {
                    if (outX) *outX = x;
                    if (outY) *outY = y;
                    return b;
                }
        return nullptr;
    }
};

inline GAME::ProfileInput Input(int32_t bits, uint8_t verticalLast = 0) {
    GAME::ProfileInput in;
    in.bits = bits;
    in.verticalLast = verticalLast;
    return in;
}

}  // namespace matchtest
