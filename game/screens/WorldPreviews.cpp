/*
 * Fills the owning list with previews of worlds 0 upwards, stopping at the first one that fails to
 * load or cannot be added.
 */
#include "WorldPreviews.h"

#include <memory>

namespace GAME {

uint32_t WorldPreviews::LoadAll() {
    Clear();
    for (uint32_t n = 0; n < kMaxWorlds; ++n) {
        auto preview = std::make_unique<WorldPreview>();
        if (!preview->LoadNumber(n) || !list.Add(std::move(preview))) break;
    }
    return list.Count();
}

void WorldPreviews::Clear() { list.Clear(); }

}  // namespace GAME
