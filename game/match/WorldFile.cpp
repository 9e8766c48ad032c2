/*
 * Maps the elements of a world file onto a WorldFile. Load turns an index into a file name and
 * hands the file to the shared XML reader, which calls OnRoot for the first element and OnValue
 * for every element with its value. OnRoot accepts only a "world" root and clears the flags unless
 * picturesOnly is set; OnValue takes the picture names in every case and the other properties only
 * while picturesOnly is clear.
 */
#include "WorldFile.h"

#include <cstdio>

#include "game/match/FieldTypes.h"

namespace GAME {

namespace {

// Element name ids, hashed once on the first use of TheIds rather than at every value.
struct Ids {
    Orvel::NameId world = Orvel::HashName("world");
    Orvel::NameId background = Orvel::HashName("background");
    Orvel::NameId name = Orvel::HashName("name");
    Orvel::NameId solid = Orvel::HashName("solid");
    Orvel::NameId destructable = Orvel::HashName("destructable");
    Orvel::NameId destructAnim = Orvel::HashName("destruct_anim");
    Orvel::NameId trampolines = Orvel::HashName("trampolines");
    Orvel::NameId teleporters = Orvel::HashName("teleporters");
    Orvel::NameId arrows = Orvel::HashName("arrows");
    Orvel::NameId conveyors = Orvel::HashName("conveyors");
    Orvel::NameId slippery = Orvel::HashName("slippery");
    Orvel::NameId music = Orvel::HashName("music");
};

const Ids& TheIds() {
    static const Ids ids;
    return ids;
}

}  // namespace

bool WorldFile::Load(int32_t index) {
    if (index < 0 || index >= kWorldCount) return false;
    char file[32];
    // Index 3 gives "world03.xml"; the range check above keeps the name well inside the buffer.
    std::snprintf(file, sizeof file, "world%02u.xml", static_cast<unsigned>(index));
    return XML::Instance().Load(file, this);
}

bool WorldFile::LoadText(const char* text) { return XML::Instance().LoadText(text, this); }

bool WorldFile::OnRoot(Orvel::NameId id) {
    if (id != TheIds().world) return false;
    // With picturesOnly set the flags of an earlier read stay, as the elements that set them are
    // skipped below as well.
    if (!picturesOnly) flags = 0;
    return true;
}

bool WorldFile::OnValue(Orvel::NameId id, const Orvel::StringDynA& value) {
    const Ids& ids = TheIds();
    // The four picture elements are tested before picturesOnly, so a pictures-only read still
    // takes them.
    if (id == ids.background)
        background = value;
    else if (id == ids.solid)
        solid = value;
    else if (id == ids.destructable)
        brick = value;
    else if (id == ids.destructAnim)
        brickAnimation = value;
    else if (picturesOnly)
        return true;
    else if (id == ids.name)
        name = value;
    else if (id == ids.trampolines)
        flags |= WorldTrampolines;
    else if (id == ids.teleporters)
        flags |= WorldTeleporters;
    else if (id == ids.arrows) {
        flags |= WorldArrows;
        // The element's presence sets WorldArrows; its value, as an integer, picks the variant.
        arrowVariant = value.ToInt();
    } else if (id == ids.conveyors)
        flags |= WorldConveyors;
    else if (id == ids.slippery)
        flags |= WorldIce;
    else if (id == ids.music) {
        music = value;
        // For example "theme.mod" is kept as "theme".
        music.CutAtLast('.');
    }
    // Unknown elements, and the root element's own value, match nothing here and are ignored
    // without failing the load.
    return true;
}

}  // namespace GAME
