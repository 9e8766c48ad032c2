#include "Layout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Locale.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Settings.h"
#include "engine/core/Utf8.h"

namespace Orvel {

namespace {
const StringDynA kEmpty;
Layout::Factory g_factory = nullptr;

float ToF(const char* s) { return ParseFloat(s); }
long ToL(const char* s) { return std::strtol(s, nullptr, 10); }
}  // namespace

void FormatLayoutFloat(float value, StringDynA& out) { FormatFixed8(value, out); }

Layout::Layout() = default;
Layout::~Layout() = default;

Layout* Layout::Create() { return g_factory ? g_factory() : new Layout; }
void Layout::SetFactory(Factory factory) { g_factory = factory; }

void Layout::ResetBase() {
    variables.Clear();
    lastFound = 0;
    variablesChanged = true;
    loaded = started = finished = false;
    clock = 0.0f;
    loadError.Clear();
}

bool Layout::Load(const char* n, int root) {
    ResetBase();
    fileName.Set(n);
    fileRoot = root;
    if (!n || !*n) {
        loadError.Set("no file is named");
        return false;
    }
    std::vector<uint8_t> bytes;
    StringDynA path(PathBuilder::Instance().Build(n, root));
    if (!ReadFileExplained(path.CStr(), bytes, kMaxFileSize, loadError)) return false;
    // The plain layout reads no items: a readable file gives a loaded layout
    // with nothing to run.
    loaded = true;
    return true;
}

void Layout::CopyBaseState(Layout& fresh, bool keepState) const {
    fresh.screenFormat = screenFormat;
    fresh.scratch = scratch;
    fresh.callback = callback;
    if (!keepState) return;
    for (uint32_t i = 0; i < variables.Count(); ++i) {
        const Layout_Variable* v = variables[i];
        if (!v->keepOnReload) continue;
        Layout_Variable* copy = fresh.FindOrCreate(v->id, v->name.IsEmpty() ? nullptr : v->name.CStr());
        if (copy) copy->value = v->value;
    }
    fresh.clock = clock;
    fresh.fade = fade;
    fresh.timeScale = timeScale;
    fresh.keyFraction = keyFraction;
    fresh.acceptInput = acceptInput;
    fresh.frameStep = frameStep;
    fresh.started = started;
}

Layout* Layout::Reload(bool keepState) const {
    Layout* fresh = new Layout;
    fresh->Load(fileName.CStr(), fileRoot);
    CopyBaseState(*fresh, keepState);
    if (keepState) fresh->Update(0.0f);
    return fresh;
}

void Layout::Start() {
    started = true;
    clock = 0.0f;
}

void Layout::Update(float dt, LayoutInput*) {
    if (finished) return;
    frameStep = timeScale * dt;
    // With no running section there is nothing to advance.
}

bool Layout::Draw() { return finished; }

void Layout::SetCoordsRect(float x0, float y0, float x1, float y1) {
    coordsRect[0] = viewRect[0] = x0;
    coordsRect[1] = viewRect[1] = y0;
    coordsRect[2] = viewRect[2] = x1;
    coordsRect[3] = viewRect[3] = y1;
}

Layout_Variable* Layout::Find(NameId id) const {
    const uint32_t n = variables.Count();
    if (lastFound < n && variables[lastFound]->id == id) return variables[lastFound];
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const NameId m = variables[mid]->id;
        if (m == id) {
            lastFound = mid;
            return variables[mid];
        }
        if (m < id) lo = mid + 1; else hi = mid;
    }
    return nullptr;
}

Layout_Variable* Layout::FindOrCreate(NameId id, const char* n) {
    if (Layout_Variable* v = Find(id)) {
        if (n && v->name.IsEmpty()) v->name.Set(n);
        return v;
    }
    if (variables.Count() >= kMaxVariables) return nullptr;
    // The sorted place, by halving like the search.
    uint32_t lo = 0, hi = variables.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (variables[mid]->id < id) lo = mid + 1; else hi = mid;
    }
    Layout_Variable* v = new Layout_Variable;
    v->id = id;
    if (n) v->name.Set(n);
    if (!variables.InsertAt(lo, v)) {
        delete v;
        return nullptr;
    }
    lastFound = lo;
    variablesChanged = true;
    return v;
}

const StringDynA& Layout::GetVariable(NameId id) {
    Layout_Variable* v = FindOrCreate(id, nullptr);
    return v ? v->value : kEmpty;
}

const StringDynA& Layout::GetVariable(const char* n) {
    Layout_Variable* v = FindOrCreate(HashName(n), n);
    return v ? v->value : kEmpty;
}

bool Layout::SetVariableText(NameId id, const char* text) {
    Layout_Variable* v = FindOrCreate(id, nullptr);
    if (!v) return false;
    v->value.Set(text);
    return true;
}

bool Layout::SetVariableText(const char* n, const char* text) {
    Layout_Variable* v = FindOrCreate(HashName(n), n);
    if (!v) return false;
    v->value.Set(text);
    return true;
}

bool Layout::SetVariableNumber(const char* n, int value) {
    Layout_Variable* v = FindOrCreate(HashName(n), n);
    if (!v) return false;
    v->value.Format("%d", value);
    return true;
}

int Layout::VariableInt(NameId id) const {
    const Layout_Variable* v = Find(id);
    return v ? v->value.ToInt() : 0;
}

const char* Layout::Resolve(const char* text) {
    if (!text || text[0] != '$') return text ? text : "";
    // Copied: the lookup may insert into the table.
    resolveScratch = GetVariable(HashName(text + 1));
    return resolveScratch.CStr();
}

bool Layout::SetVariable(const char* n, const char* text) {
    if (!n) return false;
    FindOrCreate(HashName(n), n);
    return SetVariable(HashName(n), text);
}

// The expression language: the first character(s) of the text say what is
// done with the variable v; "rest" is what follows and may be "$name".
bool Layout::SetVariable(NameId id, const char* text) {
    if (!text) text = "";
    if (!FindOrCreate(id, nullptr)) return false;
    // Everything below may insert variables (a "$name" of a new name), which
    // moves the table: take v's text as a copy and look v up again to store.
    StringDynA v = GetVariable(id);
    StringDynA& out = exprScratch;
    out.Clear();
    const char op = text[0];
    auto rest = [&](int skip) -> const char* {
        restScratch.Set(Resolve(text + skip));
        return restScratch.CStr();
    };
    auto store = [&](const char* s) {
        Layout_Variable* var = Find(id);
        if (var) var->value.Set(s);
        return var != nullptr;
    };
    auto storeFloat = [&](float f) {
        FormatLayoutFloat(f, out);
        return store(out.CStr());
    };
    auto storeInt = [&](long long n, const char* fmt) {
        out.Format(fmt, n);
        return store(out.CStr());
    };
    const float vf = v.ToFloat();
    switch (op) {
        case '=': return store(rest(1));
        case '.': {
            StringDynA joined = v;
            joined.Append(rest(1));
            return store(joined.CStr());
        }
        case '+': return storeFloat(vf + ToF(rest(1)));
        case '-': return storeFloat(vf - ToF(rest(1)));
        case '*': return storeFloat(vf * ToF(rest(1)));
        case '/': return storeFloat(vf / ToF(rest(1)));  // by 0: not finite, written as "0.0"
        case ':': {
            const float d = ToF(rest(1));
            const double q = d != 0.0f ? static_cast<double>(vf) / d : 0.0;
            // Out of range (or by 0) reads as 0 rather than an undefined conversion.
            const long long whole = std::isfinite(q) && std::fabs(q) < 2147483647.0 ? static_cast<long long>(q) : 0;
            return storeInt(whole, "%lld");
        }
        case '%': {
            if (text[1] == '%') {
                StringDynA key("%");
                key.Append(rest(2));
                StringDynA translated(LocaleManager::Instance().Translate(key));
                return store(translated.CStr());
            }
            const long d = ToL(rest(1));
            const long a = ToL(v.CStr());
            // Modulo 0 gives 0; so does modulo -1, which the processor would
            // trap on for the smallest number.
            return storeInt(d != 0 && d != -1 ? static_cast<long long>(a % d) : 0, "%lld");
        }
        case '!': return storeInt(ToF(rest(1)) == 0.0f ? 1 : 0, "%lld");
        case '>': {
            const char* r = rest(1);
            return ToF(r) > vf ? store(r) : true;
        }
        case '<': {
            const char* r = rest(1);
            return ToF(r) < vf ? store(r) : true;
        }
        case '~': return storeFloat(1.0f - ToF(rest(1)));
        case '?': break;
        default: return store(rest(0));
    }
    // The "?" forms.
    const char* t = text + 1;
    switch (t[0]) {
        case '+': return storeFloat(std::fabs(vf));
        case '<': {
            StringDynA s = Settings::Instance().Get(rest(2));
            return store(s.CStr());
        }
        case '>': return Settings::Instance().Set(rest(2), v.CStr()) || true;
        case '?': {
            StringDynA s = LocaleManager::Instance().GetByKey(rest(2));
            return store(s.CStr());
        }
        case '=': {
            StringDynA s = GetVariable(HashName(rest(2)));
            return store(s.CStr());
        }
        case 'c': return vf <= 0.0f ? store("0") : (vf > 1.0f ? store("1") : true);
        case 'g':
            if (t[1] == 'l') return storeInt(static_cast<long long>(std::strlen(rest(3))), "%lld");
            break;
        case 'i': {
            const double r = std::round(static_cast<double>(vf));  // halves away from zero
            const long long n = std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<long long>(r) : 0;
            return storeInt(n, "%lld");
        }
        case 'l': {
            // Whole characters: a cut inside one would leave broken UTF-8.
            const long n = ToL(rest(2));
            uint32_t chars = 0;
            if (n >= 1) chars = static_cast<unsigned long>(n) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
            v.SetLength(Utf8BytesOfChars(v.CStr(), v.Length(), chars));
            return store(v.CStr());
        }
        case 'r': {
            const char* r = rest(2);
            if (!*r) return storeFloat(RandomFloat::Instance().Next());
            const long n = ToL(r);
            // Modulo 0 (or a negative bound) gives 0. In 64 bits: a bound past
            // 32 bits must not wrap to 0.
            if (n <= 0) return storeInt(0, "%lld");
            const uint64_t drawn = RandomGenerator::Instance().Next();
            return storeInt(static_cast<long long>(drawn % static_cast<uint64_t>(n)), "%lld");
        }
        case 's': {
            const int axis = t[1] == 'y' ? 1 : 0;
            const float lo = std::fmin(viewRect[axis], viewRect[axis + 2]);
            const float hi = std::fmax(viewRect[axis], viewRect[axis + 2]);
            if (vf < lo) return storeFloat(lo);
            if (vf > hi) return storeFloat(hi);
            return true;
        }
        case 't': return storeFloat(keyFraction);
        case '_': {
            const float g = std::fmin(1.0f, 7.0f * frameStep);
            if (t[1] == '_') {
                const long double target = static_cast<long double>(ToL(rest(3)));
                const long double cur = std::strtold(v.CStr(), nullptr);
                out.Format("%Lf", cur + (target - cur) * g);
                return store(out.CStr());
            }
            return storeFloat(vf + (ToF(rest(2)) - vf) * g);
        }
        case 'a': return storeFloat(frameStep);
        case 'x':
        case 'y': {
            const char m = (t[1] == 'd' || t[1] == 'l' || t[1] == 'r') ? t[1] : 0;
            return storeFloat(PointerValue(t[0], m));
        }
        default: break;
    }
    return store(rest(0));
}

}  // namespace Orvel
