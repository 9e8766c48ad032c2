#include "WorldPreviews.h"

#include <memory>

namespace GAME {

uint32_t WorldPreviews::LoadAll() {
    Clear();
    for (uint32_t n = 0; n < kMaxWorlds; ++n) {
        auto preview = std::make_unique<WorldPreview>();
        if (!preview->LoadNumber(n) || !list.Add(preview.get())) break;
        preview.release();  // the list owns it now
    }
    return list.Count();
}

void WorldPreviews::Clear() { list.Clear(); }

}  // namespace GAME
