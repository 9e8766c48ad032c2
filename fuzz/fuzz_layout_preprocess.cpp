// Arbitrary bytes as a layout text through includes, definitions and macro
// expansion. Includes resolve against a small in-memory folder in which
// "self.xml" is the input itself (so a text can include itself, once or many
// times), "half.xml" its first half, "prot.xml" the input in a protected
// envelope and "bad.xml" a damaged one. Limits are smaller than the program's
// so every run stays short; the checks: a refused text is left unchanged, an
// accepted one stays within the size cap, and the same seed gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/ProtectedText.h"
#include "engine/core/RandomGenerator.h"
#include "engine/layout/LayoutPreprocessor.h"

namespace {

class MemoryFolder : public Orvel::LayoutIncludeSource {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;

    Result Read(const char* name, size_t maxSize, Orvel::StringDynA& out) override {
        out.Clear();
        if (std::strcmp(name, "self.xml") == 0) {
            out.Set(data, static_cast<int>(size));
        } else if (std::strcmp(name, "half.xml") == 0) {
            out.Set(data, static_cast<int>(size / 2));
        } else if (std::strcmp(name, "prot.xml") == 0 || std::strcmp(name, "bad.xml") == 0) {
            out.Set(data, static_cast<int>(size));
            Orvel::Protect(out, (size & 1) != 0);
            if (name[0] == 'b' && out.Length() > 9) out.Data()[out.Length() - 9] ^= 0x01;
        } else if (std::strcmp(name, "leaf.xml") == 0) {
            out.Set("<leaf/>");
        } else if (std::strcmp(name, "sub/defs.xml") == 0) {
            out.Set("#define ITEM\n<item id=\"$0\" value='$1'/>$#defnr $#rnd 7\n#enddef\n");
        } else {
            return NotFound;
        }
        if (out.Length() > maxSize) {
            out.Clear();
            return TooLarge;
        }
        return out.IsEmpty() ? NotFound : Found;
    }
};

// As large as a hostile layout file may be (run with -max_len to get there).
constexpr size_t kMaxInput = size_t(1) << 20;

Orvel::LayoutTextLimits FuzzLimits() {
    Orvel::LayoutTextLimits limits;
    limits.maxTextSize = 1u << 20;
    limits.maxIncludes = 64;
    limits.maxPasses = 32;
    limits.maxExpansions = 1u << 16;
    limits.maxWork = 64u << 20;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    MemoryFolder folder;
    folder.data = data;
    folder.size = size;
    Orvel::RandomGenerator random(static_cast<uint32_t>(size) * 2654435761u);
    Orvel::LayoutPreprocessor pre;
    pre.SetIncludeSource(&folder);
    pre.SetRandom(&random);
    pre.SetLimits(FuzzLimits());

    Orvel::StringDynA text;
    text.Set(data, static_cast<int>(size));
    const Orvel::LayoutTextStatus status = pre.Preprocess(text);
    if (status != Orvel::LayoutTextStatus::Ok) {
        if (text.Length() != size || (size && std::memcmp(text.CStr(), data, size) != 0)) std::abort();
        return 0;
    }
    if (text.Length() > pre.Limits().maxTextSize) std::abort();
    if (pre.IncludeCount() > pre.Limits().maxIncludes || pre.PassCount() > pre.Limits().maxPasses) std::abort();

    // The same input with the same seed expands to the same text.
    Orvel::RandomGenerator again(static_cast<uint32_t>(size) * 2654435761u);
    pre.SetRandom(&again);
    Orvel::StringDynA second;
    second.Set(data, static_cast<int>(size));
    if (pre.Preprocess(second) != Orvel::LayoutTextStatus::Ok || !(second == text)) std::abort();
    return 0;
}
