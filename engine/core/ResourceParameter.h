#pragma once
// One named parameter of a resource entry, as the resource registry hands it
// to the object it loads (textures, fonts, sounds): ids of the name and of
// the value text, and the text as written.
#include "engine/core/NameId.h"
#include "engine/core/TString.h"

namespace Orvel {

struct ResourceParameter {
    NameId id = 0;  // 0: empty slot
    NameId valueId = 0;
    StringDynA text;
};

}  // namespace Orvel
