#include "InputBinding.h"

#include <cstdio>
#include <cstring>

#include "KeyTable.h"

namespace Orvel {

namespace {

constexpr uint32_t kAllDirections = 1u | 2u | 4u | 8u;

bool IsSingleBit(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// One decimal field of at most ten digits that fits 32 bits, ended by '-'.
bool ReadField(const char*& p, uint32_t& out) {
    uint64_t value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 10) return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (digits == 0 || value > 0xFFFFFFFFull || *p != '-') return false;
    ++p;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

void InputBinding::Clear() { *this = InputBinding(); }

void InputBinding::SetKey(uint32_t scancode) {
    Clear();
    code = scancode;
    source = InputSourceKey;
}

void InputBinding::SetName(const char* text) {
    if (!text) text = "";
    std::snprintf(name, sizeof(name), "%s", text);
}

void InputBinding::Format(StringDynA& out) const {
    if (IsEmpty()) {
        out.Clear();
        return;
    }
    out.Format("%u-%u-%u-%u-%s", code, source, deviceId, reserved, name);
}

bool InputBinding::Parse(const char* text) {
    Clear();
    if (!text) return false;
    const char* p = text;
    InputBinding b;
    if (!ReadField(p, b.code) || !ReadField(p, b.source) || !ReadField(p, b.deviceId) || !ReadField(p, b.reserved))
        return false;
    b.SetName(p);
    bool valid = b.reserved == 0;
    switch (b.source) {
        case InputSourceKey:
            // Keys are the same on every keyboard: no device id.
            valid = valid && b.code >= 1 && b.code <= 255 && b.deviceId == 0;
            break;
        case InputSourceDirection: valid = valid && IsSingleBit(b.code) && (b.code & kAllDirections) != 0; break;
        case InputSourceButton: valid = valid && IsSingleBit(b.code); break;
        default: valid = false;
    }
    if (!valid) return false;
    *this = b;
    return true;
}

void InputBinding::DisplayName(char* out) const {
    out[0] = 0;
    // A key is named from its code, in the player's language; the name kept
    // with the binding is the one of the language it was learned in.
    if (source == InputSourceKey && code >= 1 && code <= 255) {
        KeyDisplayName(code, out, kNameSize);
    } else if (name[0]) {
        std::snprintf(out, kNameSize, "%s", name);
    }
}

}  // namespace Orvel
