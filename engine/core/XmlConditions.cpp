/*
 * Decides which conditional XML elements are active. EvaluateCondition reads token names joined by
 * and/or operators from left to right. For each name, EvaluateToken asks DisplayFacts or Settings
 * whether it holds. XmlConditionStack keeps one flag per nesting level saying whether every
 * enclosing conditional element holds, so content inside a false one stays false. Reset makes the
 * root level the only, active level; each Condition that returns true is matched by an
 * EndCondition.
 */
#include "XmlConditions.h"

#include "DisplayFacts.h"
#include "Settings.h"

namespace Orvel {

namespace {

enum TokenKind {
    TokAlways,  // this desktop build: "win32", "windows", "desktop", "linux"
    TokLdpi,
    TokMdpi,
    TokHdpi,
    TokXhdpi,
    TokSmallScreen,
    TokMediumScreen,
    TokLargeScreen,
    TokXlargeScreen,
    // Kinds from TokAspect0 up to TokWide stand for DisplayFacts' aspect classes, so the later
    // kinds shift with kAspectCount.
    TokAspect0,  // TokAspect0 + i for aspect class i
    TokWide = TokAspect0 + DisplayFacts::kAspectCount,
    TokTate,
    TokTate1,
    TokTate2,
    TokShowFps,
    TokGlCaps,
    TokResFlag,
};

struct Token {
    const char* name;
    int kind;
};

// ConditionTokenName indexes this table, so its order is visible outside the file.
const Token kTokens[] = {
    {"win32", TokAlways},
    {"windows", TokAlways},
    {"desktop", TokAlways},
    {"linux", TokAlways},
    {"ldpi", TokLdpi},
    {"mdpi", TokMdpi},
    {"hdpi", TokHdpi},
    {"xhdpi", TokXhdpi},
    {"small_screen", TokSmallScreen},
    {"medium_screen", TokMediumScreen},
    {"large_screen", TokLargeScreen},
    {"xlarge_screen", TokXlargeScreen},
    {"aspect_4_3", TokAspect0 + 0},
    {"aspect_3_4", TokAspect0 + 1},
    {"aspect_3_2", TokAspect0 + 2},
    {"aspect_2_3", TokAspect0 + 3},
    {"aspect_16_9", TokAspect0 + 4},
    {"aspect_9_16", TokAspect0 + 5},
    {"aspect_16_10", TokAspect0 + 6},
    {"aspect_10_16", TokAspect0 + 7},
    {"wide", TokWide},
    {"tate", TokTate},
    {"tate1", TokTate1},
    {"tate2", TokTate2},
    {"show_fps", TokShowFps},
    {"gl_caps_1000", TokGlCaps},
    {"res_flag", TokResFlag},
};
constexpr int kTokenCount = static_cast<int>(sizeof(kTokens) / sizeof(kTokens[0]));

// Ids of the token names, hashed once.
struct TokenIdTable {
    NameId ids[kTokenCount];
    TokenIdTable() {
        for (int i = 0; i < kTokenCount; ++i) ids[i] = HashName(kTokens[i].name);
    }
};

// The table is built on the first call and reused afterwards.
const NameId* TokenIds() {
    static const TokenIdTable table;
    return table.ids;
}

// Matches by hash only; a name not in the table gives -1, which EvaluateToken handles in its
// default case.
int TokenKindOf(const char* text, uint32_t n) {
    const NameId id = HashName(text, n);
    const NameId* ids = TokenIds();
    for (int i = 0; i < kTokenCount; ++i)
        if (ids[i] == id) return kTokens[i].kind;
    return -1;
}

int RotationSetting() { return Settings::Instance().Get("tate").ToInt(); }

bool EvaluateToken(const char* text, uint32_t n, uint32_t leadingNumber) {
    const DisplayFacts& f = DisplayFacts::Instance();
    const int longer = f.LongerSide();
    const int kind = TokenKindOf(text, n);
    if (kind >= TokAspect0 && kind < TokAspect0 + DisplayFacts::kAspectCount)
        return f.AspectClass() == kind - TokAspect0;
    switch (kind) {
        case TokAlways: return true;
        // The density bands don't overlap and leave no gap: up to 130, 131 to 200, 201 to 260,
        // above 260; the screen bands on the longer side split the same way at 480, 800 and 1024.
        case TokLdpi: return f.density <= 130;
        case TokMdpi: return f.density >= 131 && f.density <= 200;
        case TokHdpi: return f.density >= 201 && f.density <= 260;
        case TokXhdpi: return f.density > 260;
        case TokSmallScreen: return longer <= 480;
        case TokMediumScreen: return longer >= 481 && longer <= 800;
        case TokLargeScreen: return longer >= 801 && longer <= 1024;
        case TokXlargeScreen: return longer > 1024;
        // Aspect classes above 3, which in the table are aspect_16_9 and those after it.
        case TokWide: return f.AspectClass() > 3;
        case TokTate: return RotationSetting() != 0;
        case TokTate1: return RotationSetting() == 1;
        case TokTate2: return RotationSetting() == 2;
        case TokShowFps: return Settings::Instance().Get("show_fps").ToBool();
        case TokGlCaps: return (f.rendererCaps & DisplayFacts::kRendererCapability1000) != 0;
        case TokResFlag: return f.resourceRegistryFlag;
        // Any other name, unknown ones included, holds when the expression begins with a positive
        // number and the longer side reaches it; that number comes from the whole expression, not
        // from this name. Example: "800" holds when the longer side is 1024.
        default: return leadingNumber > 0 && static_cast<uint32_t>(longer < 0 ? 0 : longer) >= leadingNumber;
    }
}

bool IsSeparator(char c) {
    return c == '&' || c == '+' || c == ',' || c == '|' || c == '!' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The number an expression starts with (0 when it does not start with a digit).
// Saturates instead of wrapping, so a huge number can never come out small.
uint32_t LeadingNumber(const char* p) {
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint32_t d = static_cast<uint32_t>(*p - '0');
        // Example: "4294967296" reaches n = 429496729 with d = 6; the limit (4294967295 - 6) / 10
        // is 429496728, so n saturates at 0xFFFFFFFF rather than wrapping.
        n = n > (0xFFFFFFFFu - d) / 10u ? 0xFFFFFFFFu : n * 10u + d;
    }
    return n;
}

// Hashed on first use, so no other file's start-up code can see them unset.
NameId OsId() {
    static const NameId id = HashName("os");
    return id;
}
NameId OtherOsId() {
    static const NameId id = HashName("other_os");
    return id;
}
NameId SettingId() {
    static const NameId id = HashName("setting");
    return id;
}

}  // namespace

int ConditionTokenCount() { return kTokenCount; }

const char* ConditionTokenName(int i) { return i >= 0 && i < kTokenCount ? kTokens[i].name : nullptr; }

// No precedence: each name joins the running result with the last operator seen, starting from
// true under and. Example: "a,b&c" gives (a || b) && c, and "!wide hdpi" gives !wide && hdpi,
// because a blank keeps the previous operator. A null or empty expression holds.
bool EvaluateCondition(const char* expression) {
    if (!expression) return true;
    const uint32_t leadingNumber = LeadingNumber(expression);
    bool result = true;
    bool pendingAnd = true;
    bool negate = false;
    const char* p = expression;
    while (*p) {
        const char c = *p;
        if (c == '&' || c == '+') {
            pendingAnd = true;
            ++p;
        } else if (c == ',' || c == '|') {
            pendingAnd = false;
            ++p;
        } else if (c == '!') {
            // Each '!' flips, so "!!wide" equals "wide"; the flip is cleared once a name has used
            // it.
            negate = !negate;
            ++p;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++p;
        } else {
            const char* start = p;
            while (*p && !IsSeparator(*p)) ++p;
            const bool value = EvaluateToken(start, static_cast<uint32_t>(p - start), leadingNumber) != negate;
            result = pendingAnd ? (result && value) : (result || value);
            negate = false;
        }
    }
    return result;
}

bool XmlConditionStack::IsConditional(NameId element) {
    return element == OsId() || element == OtherOsId() || element == SettingId();
}

void XmlConditionStack::Reset() {
    for (int i = 0; i < kDepth; ++i) stack[i] = 0;
    // Level 0 is the root and counts as active.
    stack[0] = 1;
    top = 0;
    overflow = 0;
}

bool XmlConditionStack::Condition(NameId element, const StringDynA& value, const StringDynA& id) {
    if (!IsConditional(element)) return false;
    // At the last usable level the element is counted instead of pushed, so its content takes the
    // enclosing level's state, and EndCondition unwinds the count first.
    if (top >= kDepth - 1) {
        ++overflow;
        return true;
    }
    const uint8_t parent = stack[top];
    bool own = true;
    // An empty value leaves the element true; a "setting" element compares the setting named by id
    // with value, ignoring case.
    if (!value.IsEmpty()) {
        if (element == OsId()) {
            own = EvaluateCondition(value.CStr());
        } else if (element == OtherOsId()) {
            own = !EvaluateCondition(value.CStr());
        } else {
            own = Settings::Instance().Get(id.CStr()).EqualsNoCase(value);
        }
    }
    // Example: a true os element inside a false setting element still pushes 0.
    stack[++top] = (parent && own) ? 1 : 0;
    return true;
}

bool XmlConditionStack::EndCondition(NameId element) {
    if (!IsConditional(element)) return false;
    if (overflow > 0) {
        --overflow;
    } else if (top > 0) {
        --top;
    }
    return true;
}

}  // namespace Orvel
