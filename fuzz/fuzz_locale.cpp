// Arbitrary bytes as a language file, the first half joined with the second
// as its patch section ("concat" groups and all). The table stays bounded,
// and lookups and translation never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/Locale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t half = size / 2;
    Orvel::StringDynA text;
    text.Set(data, static_cast<int>(half));
    Orvel::StringDynA patch;
    patch.Set(data + half, static_cast<int>(size - half));
    Orvel::LocaleManager& m = Orvel::LocaleManager::Instance();
    m.ParseLanguage(text, (size & 1) ? &patch : nullptr);
    if (m.Count() > Orvel::LocaleManager::kMaxStrings) std::abort();
    Orvel::StringDynA all;
    m.AllTexts(all);
    Orvel::StringDynA probe;
    probe.Set(data, static_cast<int>(size < 64 ? size : 64));
    (void)m.Translate(probe);
    (void)m.Translate(probe.CStr());
    m.Clear();
    return 0;
}
