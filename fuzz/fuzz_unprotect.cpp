// Arbitrary bytes as a protected text: Unprotect must never read outside the
// text, and whatever it accepts must survive Protect and Unprotect again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/core/ProtectedText.h"
#include "engine/core/TString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Orvel::StringDynA text;
    text.Set(data, static_cast<int>(size));
    const bool ok = Orvel::Unprotect(text);
    if (!ok) {
        // A refused envelope stays as it was.
        if (text.Length() != size || (size && std::memcmp(text.CStr(), data, size) != 0)) std::abort();
        return 0;
    }
    for (bool compress : {false, true}) {
        Orvel::StringDynA copy;
        copy.Set(text.CStr(), static_cast<int>(text.Length()));
        Orvel::Protect(copy, compress);
        if (!Orvel::Unprotect(copy)) std::abort();
        if (copy.Length() != text.Length() || std::memcmp(copy.CStr(), text.CStr(), text.Length()) != 0) std::abort();
    }
    return 0;
}
