#pragma once
// Pieces the replay tests share: a scheme of our own free set, worlds made in
// the test, sound slots with variants, a match kit (generator, players, sound
// slots, timing, worlds and the match over them), and a replay's text sealed
// again after an edit.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fnv1a.h"
#include "engine/core/NameId.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/FieldTypes.h"
#include "game/match/InputScript.h"
#include "game/match/Match.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"

namespace replaytest {

// The classic layout of the free scheme set: pillars, bricks, ten starts.
inline const char* SchemeText() {
    return "-V,2\n-N,Classic Battle\n-B,90\n"
           "-R, 0,..::::...::::..\n-R, 1,.#:#:#:#:#:#:#.\n-R, 2,:::::::::::::::\n"
           "-R, 3,:#:#.#:#:#:#:#:\n-R, 4,.::...::::::::.\n-R, 5,.#:#.#:#:#.#:#.\n"
           "-R, 6,.::::::::...::.\n-R, 7,:#:#:#:#:#.#:#:\n-R, 8,:::::::::::::::\n"
           "-R, 9,.#:#:#:#:#:#:#.\n-R,10,..::::...::::..\n"
           "-S,0,0,0\n-S,1,14,10\n-S,2,14,0\n-S,3,0,10\n-S,4,7,0\n"
           "-S,5,7,10\n-S,6,0,5\n-S,7,14,5\n-S,8,4,4\n-S,9,10,6\n";
}

// World index 0 plain, 1 every special, the rest one special each.
class KitWorlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t index, GAME::WorldInfo& out) override {
        static const uint32_t kFlags[] = {GAME::WorldTrampolines, GAME::WorldTeleporters, GAME::WorldArrows,
                                          GAME::WorldConveyors, GAME::WorldIce};
        if (index < 0 || index > 10) return false;
        out.flags = index == 0   ? 0u
                    : index == 1 ? (GAME::WorldTrampolines | GAME::WorldTeleporters | GAME::WorldArrows |
                                    GAME::WorldConveyors | GAME::WorldIce)
                                 : kFlags[index % 5];
        out.arrowVariant = index % 2;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return true;
    }
};

// Sound slots with a few variants each (names only: nothing is heard), so
// that the slots' draws and shuffles take part in the match.
inline void FillSounds(GAME::SfxManager& sfx) {
    for (int32_t slot = 0; slot < GAME::SoundSlotCount; ++slot)
        for (int v = 0; v < 1 + slot % 5; ++v) {
            char name[32];
            std::snprintf(name, sizeof name, "kit_sound_%d_%d", static_cast<int>(slot), v);
            sfx.AddVariant(slot, Orvel::HashName(name));
        }
}

struct Kit {
    Orvel::RandomGenerator rng{1};
    GAME::SfxManager sfx;
    GAME::Players players;
    GAME::AnimTiming timing;
    KitWorlds worlds;
    GAME::Scheme scheme;
    std::unique_ptr<GAME::Match> match;

    Kit() {
        GAME::AnimTiming::MakeDefaults(timing);
        FillSounds(sfx);
        scheme.Parse(SchemeText());
        scheme.fileName = "CLASSIC";
        match = std::make_unique<GAME::Match>(players, rng, sfx, timing, worlds);
    }
};

// The steps of a frame loop: mostly 1/60 s, now and then a longer or a
// shorter frame, and a step too long to count, as a real frame loop gives.
inline Orvel::Fixed StepOf(int32_t frame) {
    if (frame % 97 == 13) return Orvel::Fixed::FromRaw(2184);
    if (frame % 131 == 7) return Orvel::Fixed::FromRaw(800);
    if (frame % 389 == 200) return Orvel::Fixed::FromRaw(9000);  // above the step cap: nothing moves
    return Orvel::Fixed::FromRaw(1092);
}

// Inputs of people in `slots`: walking about in runs, laying a bomb now and
// then (pressed for one frame), for `frames` frames.
inline GAME::InputScript Walkers(std::initializer_list<int> slots, int32_t frames, uint32_t seed) {
    Orvel::RandomGenerator r(seed);
    static const int32_t kWays[] = {GAME::InputUp, GAME::InputDown, GAME::InputLeft, GAME::InputRight, 0};
    GAME::ProfileInput held[GAME::InputScript::kSlots];
    GAME::InputScript script;
    for (int32_t f = 0; f < frames; ++f) {
        GAME::ProfileInput in[GAME::InputScript::kSlots];
        for (int slot : slots) {
            if (r.Next() % 20 == 0) {
                held[slot].bits = kWays[r.Next() % 5];
                held[slot].verticalLast = (held[slot].bits & (GAME::InputUp | GAME::InputDown)) ? 1 : 0;
            }
            in[slot] = held[slot];
            if (r.Next() % 45 == 0) in[slot].bits |= GAME::InputPrimary;
        }
        script.Record(f, in);
    }
    return script;
}

// A replay's text with its checksum line made right again after an edit:
// what a careless editor or a bad writer makes.
inline std::string Resealed(std::string text) {
    text.resize(text.rfind("checksum "));
    char line[40];
    std::snprintf(line, sizeof line, "checksum %016llx\n",
                  static_cast<unsigned long long>(Orvel::Fnv1a64(text.data(), text.size(), Orvel::kChecksumSeed)));
    return text + line;
}

}  // namespace replaytest
