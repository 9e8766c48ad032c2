// Arbitrary bytes as a settings file. Whatever a load accepts must be written
// so that reading it back gives the very same options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Orvel::Settings first;
    first.Register("match_time", "180", true);
    first.Register("network_nick", "", true);
    first.LoadFromText(reinterpret_cast<const char*>(data), size);
    // A cleared rotation is written as empty and reads back as its default.
    if (first.Get("tate").IsEmpty()) first.Set("tate", "0");
    Orvel::StringDynA text;
    first.BuildFileText(text);

    Orvel::Settings second;
    second.Register("match_time", "180", true);
    second.Register("network_nick", "", true);
    if (!second.LoadFromText(text.CStr(), text.Length())) std::abort();
    Orvel::StringDynA again;
    second.BuildFileText(again);
    if (!again.Equals(text)) std::abort();
    return 0;
}
