#include "Layout.h"

// The expression language of layout variables. The first character(s) of an
// expression say what is done with the variable's text v; what follows may be
// "$name" (another variable's text). Each form either gives v's new text
// (true, in out) or leaves v as it is (false).

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Locale.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Settings.h"
#include "engine/core/Utf8.h"

namespace Orvel {

namespace {

float ToF(const char* s) { return ParseFloat(s); }
long ToL(const char* s) { return std::strtol(s, nullptr, 10); }

bool Put(StringDynA& out, const char* s) {
    out.Set(s);
    return true;
}

bool PutFloat(StringDynA& out, float f) {
    FormatLayoutFloat(f, out);
    return true;
}

bool PutInt(StringDynA& out, long long n) {
    out.Format("%lld", n);
    return true;
}

}  // namespace

void FormatLayoutFloat(float value, StringDynA& out) { FormatFixed8(value, out); }

const char* Layout::ResolvedRest(const char* text) {
    restScratch.Set(Resolve(text));
    return restScratch.CStr();
}

bool Layout::Evaluate(const StringDynA& v, const char* text, StringDynA& out) {
    const char op = text[0];
    auto rest = [&](int skip) { return ResolvedRest(text + skip); };
    const float vf = v.ToFloat();
    switch (op) {
        case '=': return Put(out, rest(1));
        case '.': {
            StringDynA joined = v;
            joined.Append(rest(1));
            return Put(out, joined.CStr());
        }
        case '+': return PutFloat(out, vf + ToF(rest(1)));
        case '-': return PutFloat(out, vf - ToF(rest(1)));
        case '*': return PutFloat(out, vf * ToF(rest(1)));
        case '/': return PutFloat(out, vf / ToF(rest(1)));  // by 0: not finite, written as "0.0"
        case ':': {
            const float d = ToF(rest(1));
            const double q = d != 0.0f ? static_cast<double>(vf) / d : 0.0;
            // Out of range (or by 0) reads as 0 rather than an undefined conversion.
            const long long whole = std::isfinite(q) && std::fabs(q) < 2147483647.0 ? static_cast<long long>(q) : 0;
            return PutInt(out, whole);
        }
        case '%': {
            if (text[1] == '%') {
                StringDynA key("%");
                key.Append(rest(2));
                StringDynA translated(LocaleManager::Instance().Translate(key));
                return Put(out, translated.CStr());
            }
            const long d = ToL(rest(1));
            const long a = ToL(v.CStr());
            // Modulo 0 gives 0; so does modulo -1, which the processor would
            // trap on for the smallest number.
            return PutInt(out, d != 0 && d != -1 ? static_cast<long long>(a % d) : 0);
        }
        case '!': return PutInt(out, ToF(rest(1)) == 0.0f ? 1 : 0);
        case '>': {
            const char* r = rest(1);
            return ToF(r) > vf ? Put(out, r) : false;
        }
        case '<': {
            const char* r = rest(1);
            return ToF(r) < vf ? Put(out, r) : false;
        }
        case '~': return PutFloat(out, 1.0f - ToF(rest(1)));
        case '?': return EvaluateQuery(v, text, out);
        default: return Put(out, rest(0));
    }
}

// The "?" forms: t is what follows the "?".
bool Layout::EvaluateQuery(const StringDynA& v, const char* text, StringDynA& out) {
    const char* t = text + 1;
    auto rest = [&](int skip) { return ResolvedRest(text + skip); };
    const float vf = v.ToFloat();
    switch (t[0]) {
        case '+': return PutFloat(out, std::fabs(vf));
        case '<': {
            StringDynA s = Settings::Instance().Get(rest(2));
            return Put(out, s.CStr());
        }
        case '>':
            // Writes a setting; the variable stays.
            Settings::Instance().Set(rest(2), v.CStr());
            return false;
        case '?': {
            StringDynA s = LocaleManager::Instance().GetByKey(rest(2));
            return Put(out, s.CStr());
        }
        case '=': {
            StringDynA s = GetVariable(HashName(rest(2)));
            return Put(out, s.CStr());
        }
        case 'c': return vf <= 0.0f ? Put(out, "0") : (vf > 1.0f ? Put(out, "1") : false);
        case 'g':
            if (t[1] == 'l') return PutInt(out, static_cast<long long>(std::strlen(rest(3))));
            break;
        case 'i': {
            const double r = std::round(static_cast<double>(vf));  // halves away from zero
            const long long n = std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<long long>(r) : 0;
            return PutInt(out, n);
        }
        case 'l': {
            // Whole characters: a cut inside one would leave broken UTF-8.
            const long n = ToL(rest(2));
            uint32_t chars = 0;
            if (n >= 1) chars = static_cast<unsigned long>(n) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
            out.Set(v.CStr());
            out.SetLength(Utf8BytesOfChars(v.CStr(), v.Length(), chars));
            return true;
        }
        case 'r': {
            const char* r = rest(2);
            if (!*r) return PutFloat(out, RandomFloat::Instance().Next());
            const long n = ToL(r);
            // Modulo 0 (or a negative bound) gives 0. In 64 bits: a bound past
            // 32 bits must not wrap to 0.
            if (n <= 0) return PutInt(out, 0);
            const uint64_t drawn = RandomGenerator::Instance().Next();
            return PutInt(out, static_cast<long long>(drawn % static_cast<uint64_t>(n)));
        }
        case 's': {
            const int axis = t[1] == 'y' ? 1 : 0;
            const float lo = std::fmin(viewRect[axis], viewRect[axis + 2]);
            const float hi = std::fmax(viewRect[axis], viewRect[axis + 2]);
            if (vf < lo) return PutFloat(out, lo);
            if (vf > hi) return PutFloat(out, hi);
            return false;
        }
        case 't': return PutFloat(out, keyFraction);
        case '_': {
            const float g = std::fmin(1.0f, 7.0f * frameStep);
            if (t[1] == '_') {
                const long double target = static_cast<long double>(ToL(rest(3)));
                const long double cur = std::strtold(v.CStr(), nullptr);
                out.Format("%Lf", cur + (target - cur) * g);
                return true;
            }
            return PutFloat(out, vf + (ToF(rest(2)) - vf) * g);
        }
        case 'a': return PutFloat(out, frameStep);
        case 'x':
        case 'y': {
            const char m = (t[1] == 'd' || t[1] == 'l' || t[1] == 'r') ? t[1] : 0;
            return PutFloat(out, PointerValue(t[0], m));
        }
        default: break;
    }
    return Put(out, rest(0));
}

}  // namespace Orvel
