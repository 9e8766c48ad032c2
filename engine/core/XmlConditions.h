#pragma once
// Conditional elements: "os" (active when its expression is true), "other_os"
// (when it is false) and "setting" (when the option named by "id" equals
// "value", ignoring case). One data file can then serve several platforms and
// screen classes.
#include <cstdint>

#include "NameId.h"
#include "TString.h"

namespace Orvel {

// Evaluates a condition expression: tokens, each optionally preceded by "!",
// joined left to right without precedence by "&"/"+" (and) or ","/"|" (or).
// Tokens read the display facts and the settings; an unknown token is false,
// unless the whole expression starts with a number N > 0, in which case it is
// true when the surface's longer side has at least N pixels.
bool EvaluateCondition(const char* expression);
// The token vocabulary, for tools and tests that list every name in use.
int ConditionTokenCount();
const char* ConditionTokenName(int i);

// The stack of nested conditional regions. Entry 0 is always active; each
// conditional element pushes (parent AND its own result).
class XmlConditionStack {
public:
    static constexpr int kDepth = 8;

    XmlConditionStack() { Reset(); }

    // For "os", "other_os" and "setting": pushes and returns true; an empty
    // value is transparent (keeps the parent's state). Other elements: false.
    bool Condition(NameId element, const StringDynA& value, const StringDynA& id);
    // Pops for the three conditional names (never below entry 0) and returns
    // true for them; false for any other element.
    bool EndCondition(NameId element);
    bool IsActive() const { return overflow == 0 && stack[top] != 0; }
    int Top() const { return top; }
    void Reset();

    static bool IsConditional(NameId element);

private:
    uint8_t stack[kDepth];
    int top = 0;
    // Conditional elements nested deeper than the stack holds; their regions
    // count as inactive, and the count keeps the ends balanced.
    uint32_t overflow = 0;
};

}  // namespace Orvel
