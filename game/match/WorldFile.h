#pragma once
// Reads what a world file "world%02u.xml" says about the arena: its flags,
// arrow layout, music and the names of its pictures. The pictures themselves
// are loaded by the drawing side; the simulation needs only the rest.
#include <cstdint>

#include "engine/core/TString.h"
#include "game/match/XML.h"

namespace GAME {

class WorldFile : public XMLInterface {
public:
    static constexpr int32_t kWorldCount = 11;

    uint32_t flags = 0;  // WorldFlag bits
    int32_t arrowVariant = 0;
    Orvel::StringDynA name;
    Orvel::StringDynA background;  // without ".PCX"
    Orvel::StringDynA solid;
    Orvel::StringDynA brick;
    Orvel::StringDynA brickAnimation;  // animation file of a breaking brick
    Orvel::StringDynA music;           // cut at its last "."
    // While set only the picture elements take effect.
    bool picturesOnly = false;

    // Reads "world%02u.xml" through the game's XML reader; false for an index
    // outside 0..10 or a file that does not load.
    bool Load(int32_t index);
    // The same from a text (tests).
    bool LoadText(const char* text);

    bool OnRoot(Orvel::NameId id) override;
    bool OnValue(Orvel::NameId id, const Orvel::StringDynA& value) override;
};

}  // namespace GAME
