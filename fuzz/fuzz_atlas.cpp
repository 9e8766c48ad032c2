// Compiled atlas files come from the user's data folder: read any bytes, and
// when they are accepted, check what the atlas relies on and that writing the
// result back gives a file that reads the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/AtlasPacker.h"
#include "engine/render/CompiledAtlasFile.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Orvel::CompiledAtlasRecord> records;
    size_t pngSize = 0;
    const bool tableOk = Orvel::ParseCompiledAtlasTable(data, size, records, pngSize);
    if (tableOk) {
        Check(pngSize + 8 + records.size() * Orvel::kCompiledAtlasRecordSize == size);
    } else {
        Check(records.empty());
    }

    Orvel::CompiledAtlasImage image;
    if (!Orvel::ReadCompiledAtlas(data, size, image)) {
        Check(image.pixels.empty() && image.records.empty());
        return 0;
    }
    Check(tableOk);
    Check(image.width >= 1 && image.width <= Orvel::kMaxAtlasSide);
    Check(image.height >= 1 && image.height <= Orvel::kMaxAtlasSide);
    Check(image.pixels.size() == size_t(image.width) * image.height * 4);
    for (const Orvel::CompiledAtlasRecord& r : image.records) {
        Check(uint32_t(r.x) + r.width <= image.width && uint32_t(r.y) + r.height <= image.height);
        Check(std::isfinite(r.u) && std::isfinite(r.v) && std::isfinite(r.du) && std::isfinite(r.dv));
    }

    std::vector<uint8_t> again;
    Check(Orvel::WriteCompiledAtlas(image.pixels.data(), image.width, image.height, 1, image.records.data(),
                                    static_cast<uint32_t>(image.records.size()), again));
    Orvel::CompiledAtlasImage back;
    Check(Orvel::ReadCompiledAtlas(again.data(), again.size(), back));
    Check(back.pixels == image.pixels && back.records.size() == image.records.size());
    return 0;
}
