#include "NetLimits.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Orvel {
namespace NetLimits {

namespace {

// Values set in this process; 0 when none is.
std::atomic<uint32_t> silenceSet{0};
std::atomic<uint32_t> webSet{0};

uint32_t FromEnvironment(const char* variable, uint32_t fallback) {
    StringDynA error;
    const uint32_t ms = ParseLimitMs(variable, std::getenv(variable), fallback, error);
    if (!error.IsEmpty()) std::fprintf(stderr, "detonaut: %s\n", error.CStr());
    return ms;
}

// Read once: the limits must not change under a running session.
uint32_t EnvironmentSilence() {
    static const uint32_t ms = FromEnvironment(kSilenceVariable, kDefaultSilentPeerLimitMs);
    return ms;
}

uint32_t EnvironmentWeb() {
    static const uint32_t ms = FromEnvironment(kWebVariable, kDefaultWebTimeoutMs);
    return ms;
}

bool InRange(uint32_t ms) { return ms >= kMinLimitMs && ms <= kMaxLimitMs; }

bool Store(std::atomic<uint32_t>& to, uint32_t ms) {
    if (ms != 0 && !InRange(ms)) return false;
    to = ms;
    return true;
}

}  // namespace

uint32_t SilentPeerLimitMs() {
    const uint32_t set = silenceSet;
    return set ? set : EnvironmentSilence();
}

uint32_t AnswerLimitMs() { return SilentPeerLimitMs() / 2; }

uint32_t WebTimeoutMs() {
    const uint32_t set = webSet;
    return set ? set : EnvironmentWeb();
}

bool SetSilentPeerLimitMs(uint32_t ms) { return Store(silenceSet, ms); }

bool SetWebTimeoutMs(uint32_t ms) { return Store(webSet, ms); }

uint32_t ParseLimitMs(const char* name, const char* text, uint32_t fallback, StringDynA& error) {
    error.Set("");
    if (!text || !*text) return fallback;
    // Digits only: no sign, blanks or unit.
    bool number = true;
    uint64_t value = 0;
    for (const char* p = text; *p && number; ++p) {
        number = *p >= '0' && *p <= '9';
        // Past the range, the value only needs to stay past it.
        if (number && value <= kMaxLimitMs) value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (number && value >= kMinLimitMs && value <= kMaxLimitMs) return static_cast<uint32_t>(value);
    // The text came from outside: shown cut short and without control characters.
    StringDynA shown;
    for (const char* p = text; *p && shown.Length() < 32; ++p)
        shown.AppendChar(static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p);
    if (number)
        error.Format("%s=%s is outside %u..%u milliseconds; %u is used", name, shown.CStr(), kMinLimitMs, kMaxLimitMs,
                     fallback);
    else
        error.Format("%s=%s is not a whole number of milliseconds; %u is used", name, shown.CStr(), fallback);
    return fallback;
}

}  // namespace NetLimits
}  // namespace Orvel
