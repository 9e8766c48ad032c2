// Feeds arbitrary bytes through the XML reader in both conditional-element
// styles (layout, and locale/resource) with and without whitespace keeping.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/NameId.h"
#include "engine/core/SimpleXML.h"

namespace {

// Adds the lengths of names, attributes and text into sum, so every piece the parser hands over
// gets read.
class Reader : public Orvel::SimpleXML {
public:
    explicit Reader(bool layoutStyle) : layoutStyle(layoutStyle) {}
    uint64_t sum = 0;

    bool OnElementStart(const Orvel::StringDynA& name, const Orvel::StringPairs& attributes) override {
        const Orvel::NameId id = Orvel::HashName(name.CStr());
        // The layout style offers each element to Condition before checking IsActive; the other
        // style skips inactive elements before Condition sees them.
        if (layoutStyle) {
            if (Condition(id, attributes)) return true;
            if (!IsActive()) return true;
        } else {
            if (!IsActive()) return true;
            if (Condition(id, attributes)) return true;
        }
        sum += id + attributes.Count() + attributes.Get("value").Length() + attributes.Get("id").Length();
        for (uint32_t i = 0; i < attributes.Count(); ++i) sum += attributes[i]->value.Length();
        return true;
    }
    bool OnElementEnd(const Orvel::StringDynA& name) override {
        // EndCondition gets every end tag, including tags of elements that were skipped at their
        // start.
        EndCondition(Orvel::HashName(name.CStr()));
        sum += name.Length();
        return true;
    }
    bool OnText(const Orvel::StringDynA& text) override {
        sum += text.Length();
        return true;
    }

private:
    bool layoutStyle;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Parse takes a zero-terminated string, so the input is copied and a terminator is appended.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    // Bit 0 picks the style and bit 1 keeps whitespace; entity decoding is off only in mode 3, for
    // example mode 2 gives the other style, keeps whitespace and decodes entities.
    for (int mode = 0; mode < 4; ++mode) {
        Reader r(mode & 1);
        r.keepWhitespace = (mode & 2) != 0;
        r.decodeEntities = mode != 3;
        r.Parse(text.data());
        // Reuse the reader: a second parse must start from a clean state.
        r.Parse(text.data());
        r.Reset();
    }
    return 0;
}
