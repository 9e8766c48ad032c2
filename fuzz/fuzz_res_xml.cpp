// Arbitrary bytes as "res.xml": declarations, parameters, aliases, nested
// conditions and the identifier list. Items name files that may or may not
// exist; nothing may crash and the registry must stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/DisplayFacts.h"
#include "engine/core/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Orvel::DisplayFacts::Instance().surfaceWidth = 640;
    Orvel::DisplayFacts::Instance().surfaceHeight = 480;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Orvel::Resources& r = Orvel::Resources::Instance();
    r.Clear();
    r.ParseDefinitions(text.c_str());
    if (r.Count() > Orvel::Resources::kMaxResources) std::abort();
    for (uint32_t i = 0; i < r.Count(); ++i) {
        Orvel::Resource* entry = r.At(i);
        // Without factories nothing loads; lookups and purges must hold.
        if (r.GetObject(entry->id, entry->Kind()) != nullptr) std::abort();
        (void)r.GetFileName(entry->id);
    }
    r.ReleaseUnused();
    r.Clear();
    return 0;
}
