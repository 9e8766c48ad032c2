#include "ExtrasInfo.h"

#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "game/match/MatchTypes.h"

namespace GAME {

const char* const ExtrasInfo::kPictureNames[kPictureCount] = {"BOMB",  "FLAME", "GOLD", "SKATE", "PUNCH",
                                                              "GRAB",  "KICK",  "SPOOG", "TRIG", "JELLY",
                                                              "DISEA", "EBOLA", "SLOW", "RAND"};

ExtrasInfo::ExtrasInfo() : InfoScreen(StateExtrasInfo, "layout_extrasinfo.xml") {}

bool ExtrasInfo::Enter() {
    // The idle chain (menu -> extras -> player selection) may have cleared it.
    flags |= Orvel::StateKeepMedia;
    static const Orvel::NameId kFilter = Orvel::HashName("filter");
    Orvel::Resources& resources = Orvel::Resources::Instance();
    Orvel::StringDynA name, file;
    for (uint32_t n = 0; n < kPictureCount; ++n) {
        name.Format("extra%u", n);
        file.Format("RES/POW%s.PCX", kPictureNames[n]);
        // A missing picture is not registered and simply not shown.
        const Orvel::StringDynA path(Orvel::PathBuilder::Instance().BuildData(file.CStr()));
        Orvel::Resource* r = resources.Register(name.CStr(), path.CStr(), Orvel::ResourceTexture);
        // The small pictures are drawn enlarged: smooth them, doubled first.
        if (r) Orvel::Resource::SetParameter(r->parameters, kFilter, "bilinear_x2");
    }
    return InfoScreen::Enter();
}

}  // namespace GAME
