#include "WorldPreviews.h"

namespace GAME {

uint32_t WorldPreviews::LoadAll() {
    Clear();
    for (uint32_t n = 0; n < kMaxWorlds; ++n) {
        WorldPreview* preview = new WorldPreview;
        if (!preview->LoadNumber(n) || !list.Add(preview)) {
            delete preview;
            break;
        }
    }
    return list.Count();
}

void WorldPreviews::Clear() { list.Clear(); }

}  // namespace GAME
