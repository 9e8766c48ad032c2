#pragma once
// The attributes of one XML start tag, in document order. Lookups return a
// shared empty string for a missing name, so "missing" and "empty" read alike.
#include <cstring>
#include <memory>

#include "Array.h"
#include "TString.h"

namespace Orvel {

class StringPairs_Entry {
public:
    StringDynA name;
    StringDynA value;
};

class StringPairs : public Array<StringPairs_Entry*, DeletePolicy_Delete> {
public:
    // Appends a copy of the pair; false when memory ran out.
    bool Append(const StringDynA& name, const StringDynA& value) {
        auto e = std::make_unique<StringPairs_Entry>();
        e->name = name;
        e->value = value;
        return Add(std::move(e)) != 0;
    }

    // Value of the first attribute whose name equals name exactly (case and length).
    const StringDynA& Get(const char* name) const {
        if (name) {
            const uint32_t n = static_cast<uint32_t>(std::strlen(name));
            for (uint32_t i = 0; i < Count(); ++i) {
                const StringDynA& k = (*this)[i]->name;
                if (k.Length() == n && std::memcmp(k.CStr(), name, n) == 0) return (*this)[i]->value;
            }
        }
        return Empty();
    }

    bool Has(const char* name) const { return &Get(name) != &Empty(); }

    static const StringDynA& Empty() {
        static const StringDynA empty;
        return empty;
    }
};

}  // namespace Orvel
