#pragma once
// The match rules as options of --simulate and of a hosting --net-peer: each
// sets one of the match settings the level selection leaves (in memory only).
#include <cstdint>
#include <vector>

#include "OptionTable.h"

namespace Orvel {
class Settings;
}

namespace MatchRuleOptions {

struct Rule {
    const char* option;
    const char* key;        // the settings key
    bool flag;              // 0 or 1 only
    const char* valueName;  // in --help
};

// In the order --help lists them: the numbers, then the switches.
constexpr int kCount = 13;
extern const Rule kRules[kCount];

// The rules given on the command line.
struct Values {
    bool given[kCount] = {};
    int32_t value[kCount] = {};
};

// The rule of that option; -1 when none.
int IndexOf(const char* option);

// The match settings with their defaults, registered in memory (never
// saved), and the given rules on top.
void StoreSettings(const Values& values, Orvel::Settings& settings);

template <auto M>
bool Store(typename OptionTable::MemberOf<decltype(M)>::Class& o, const OptionTable::Value& v, Orvel::StringDynA&) {
    const int r = IndexOf(v.name);
    if (r < 0) return false;
    (o.*M).given[r] = true;
    (o.*M).value[r] = static_cast<int32_t>(v.number);
    return true;
}

// Adds a row for every rule, storing into the Values member M; the words
// say what a good value of a switch and of a number rule is (null: the
// mode's words for a number).
template <auto M>
void AddTo(std::vector<OptionTable::Option<typename OptionTable::MemberOf<decltype(M)>::Class>>& options, uint8_t roles,
           const char* flagWords, const char* numberWords) {
    using O = typename OptionTable::MemberOf<decltype(M)>::Class;
    for (const Rule& r : kRules)
        options.push_back(OptionTable::Number<O>(r.option, r.flag ? 0 : INT32_MIN, r.flag ? 1 : INT32_MAX, &Store<M>,
                                                 nullptr, nullptr)
                              .For(roles)
                              .Expecting(r.flag ? flagWords : numberWords));
}

}  // namespace MatchRuleOptions
