#pragma once
// The previews of every world the level selection offers: world files are
// read from number 0 upwards until one is missing or broken, so a gap in the
// numbering ends the list.
#include <cstdint>

#include "WorldPreview.h"
#include "engine/core/Array.h"

namespace GAME {

class WorldPreviews {
public:
    // "world00.xml" to "world99.xml" at most.
    static constexpr uint32_t kMaxWorlds = 100;

    WorldPreviews() = default;
    WorldPreviews(const WorldPreviews&) = delete;
    WorldPreviews& operator=(const WorldPreviews&) = delete;

    // Reads the world files anew; returns how many loaded.
    uint32_t LoadAll();
    // Deletes the previews, the last first.
    void Clear();
    uint32_t Count() const { return list.Count(); }
    // Null outside the list.
    WorldPreview* Get(uint32_t index) const { return index < list.Count() ? list[index] : nullptr; }

private:
    Orvel::Array<WorldPreview*, Orvel::DeletePolicy_Delete> list;
};

}  // namespace GAME
