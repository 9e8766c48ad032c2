/*
 * Implements the char string on malloc-style storage: a buffer of capacity bytes holding length
 * characters plus a terminating NUL once allocated. A capacity of 0 means nothing is allocated
 * yet. Every growth goes through Reserve, which rounds up in 32-byte steps and grows existing
 * buffers geometrically. Set, Append and Insert copy first when the source lies in the string's
 * own buffer, because growing may move that buffer. When allocation fails, Set, Append and Insert
 * leave the string as it was, while AppendFormatV keeps what fitted. Helpers read numbers and
 * flags from the text and move the whole string to and from files.
 */
#include "TString.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "FileSystem.h"

namespace Orvel {

TString<char, AllocPolicy_Malloc<char, 32>>::TString() = default;

TString<char, AllocPolicy_Malloc<char, 32>>::TString(const char* t) { Set(t); }

TString<char, AllocPolicy_Malloc<char, 32>>::TString(const TString& other) {
    // Copies by length, not up to the first NUL, so embedded NUL bytes survive.
    Set(other.CStr(), static_cast<int>(other.length));
}

// Takes over the other's buffer and leaves the other empty, with no storage.
TString<char, AllocPolicy_Malloc<char, 32>>::TString(TString&& other) noexcept {
    buffer = other.buffer;
    capacity = other.capacity;
    length = other.length;
    other.buffer = nullptr;
    other.capacity = 0;
    other.length = 0;
}

TString<char, AllocPolicy_Malloc<char, 32>>::~TString() = default;

StringDynA& StringDynA::operator=(const TString& other) {
    if (this != &other) Set(other.CStr(), static_cast<int>(other.length));
    return *this;
}

StringDynA& StringDynA::operator=(TString&& other) noexcept {
    if (this != &other) {
        // The current buffer is released before the other's is taken; the self check keeps it from
        // freeing the very buffer it would take.
        FreeStorage();
        buffer = other.buffer;
        capacity = other.capacity;
        length = other.length;
        other.buffer = nullptr;
        other.capacity = 0;
        other.length = 0;
    }
    return *this;
}

bool StringDynA::Reserve(unsigned n) {
    // needed counts the NUL. It is 64-bit so that n = UINT_MAX does not wrap.
    uint64_t needed = static_cast<uint64_t>(n) + 1;
    if (needed <= capacity) return true;
    // A fresh buffer is exactly the next step above n; a growing one takes
    // half again what it had, so appending piece by piece stays linear.
    uint64_t newCapacity = (needed - needed % 32) + 32;
    if (capacity != 0) newCapacity = GrownCapacity(capacity, newCapacity);
    // A result past 32 bits fails rather than being truncated.
    if (newCapacity == 0 || newCapacity > 0xFFFFFFFFull) return false;
    bool fresh = capacity == 0;
    if (!Reallocate(static_cast<uint32_t>(newCapacity))) return false;
    // A first allocation is made a terminated empty string; a grown buffer keeps its text.
    if (fresh) {
        buffer[0] = 0;
        length = 0;
    }
    return true;
}

void StringDynA::Set(const char* t) {
    if (!t || !*t) {
        Clear();
        return;
    }
    Set(t, static_cast<int>(std::strlen(t)));
}

void StringDynA::Set(const void* data, int n) {
    if (n <= 0 || !data) {
        Clear();
        return;
    }
    // The source may be a part of our own buffer.
    if (capacity && data >= buffer && data < buffer + capacity) {
        std::memmove(buffer, data, static_cast<size_t>(n));
        length = static_cast<uint32_t>(n);
        buffer[length] = 0;
        return;
    }
    if (!Reserve(static_cast<unsigned>(n))) return;
    std::memcpy(buffer, data, static_cast<size_t>(n));
    length = static_cast<uint32_t>(n);
    buffer[length] = 0;
}

void StringDynA::Append(const char* t) {
    if (!t) return;
    Append(t, static_cast<int>(std::strlen(t)));
}

void StringDynA::Append(const TString& other) {
    if (&other == this) {
        // Appending a string to itself copies it first, since growing may move the buffer being
        // read.
        TString copy(other);
        Append(copy.CStr(), static_cast<int>(copy.length));
        return;
    }
    Append(other.CStr(), static_cast<int>(other.length));
}

void StringDynA::Append(const char* t, int n) {
    if (!t || n <= 0) return;
    if (capacity && t >= buffer && t < buffer + capacity) {
        TString copy;
        copy.Set(t, n);
        Append(copy.CStr(), static_cast<int>(copy.length));
        return;
    }
    // A failed Reserve leaves the string unchanged.
    if (!Reserve(length + static_cast<unsigned>(n))) return;
    std::memcpy(buffer + length, t, static_cast<size_t>(n));
    length += static_cast<uint32_t>(n);
    buffer[length] = 0;
}

void StringDynA::AppendChar(char c) {
    // The readers build their texts a character at a time: no detour while there is room.
    if (length + 1 < capacity) {
        buffer[length++] = c;
        buffer[length] = 0;
        return;
    }
    Append(&c, 1);
}

void StringDynA::AppendCharUnlessLastIn(char c, const char* set) {
    if (length > 0) {
        char last = buffer[length - 1];
        // With a set, c is skipped when the last character is any member of the set, and c itself
        // is not looked at. Without a set, only a repeat of c is skipped. The last != 0 test keeps
        // strchr from matching the set's terminator.
        if (set ? (last != 0 && std::strchr(set, last) != nullptr) : last == c) return;
    }
    AppendChar(c);
}

void StringDynA::Insert(unsigned pos, const char* t, unsigned n) {
    if (!t) return;
    // n = 0 means the text up to its NUL.
    if (n == 0) n = static_cast<unsigned>(std::strlen(t));
    if (n == 0) return;
    if (pos >= length) {
        Append(t, static_cast<int>(n));
        return;
    }
    TString copy;
    copy.Set(t, static_cast<int>(n));  // the text may come from our own buffer
    if (!Reserve(length + n)) return;
    // Moves the tail together with its NUL, so the string stays terminated.
    std::memmove(buffer + pos + n, buffer + pos, length - pos + 1);
    std::memcpy(buffer + pos, copy.CStr(), n);
    length += n;
}

// Takes the half-open range [from, to). Reversed bounds are swapped and to is clamped to the
// length; the result is the number of characters removed. Example: "abcdef" with (4, 1) becomes
// "aef" and returns 3.
unsigned StringDynA::RemoveRange(unsigned from, unsigned to) {
    if (from > to) {
        unsigned t = from;
        from = to;
        to = t;
    }
    if (from >= length) return 0;
    if (to > length) to = length;
    unsigned removed = to - from;
    std::memmove(buffer + from, buffer + to, length - to + 1);
    length -= removed;
    return removed;
}

unsigned StringDynA::ReplaceAll(const char* find, const char* with) {
    return ReplaceAll(find, with, [](const char* h, const char* n) -> const char* { return std::strstr(h, n); });
}

unsigned StringDynA::ReplaceAll(const char* find, const char* with, SearchFunction search) {
    if (!find || !*find || !search || length == 0) return 0;
    if (!with) with = "";
    // The pattern and replacement are copied because they may point into this string, which
    // RemoveRange and Insert change.
    TString pattern(find);
    TString replacement(with);
    unsigned findLength = pattern.length;
    unsigned count = 0;
    unsigned pos = 0;
    // Searching resumes past the inserted replacement, so text it contains is not searched again.
    while (pos <= length) {
        const char* hit = search(CStr() + pos, pattern.CStr());
        if (!hit) break;
        unsigned at = static_cast<unsigned>(hit - CStr());
        RemoveRange(at, at + findLength);
        Insert(at, replacement.CStr(), replacement.length);
        ++count;
        pos = at + replacement.length + 1;
    }
    return count;
}

void StringDynA::FormatV(const char* fmt, va_list args) {
    Clear();
    AppendFormatV(fmt, args);
}

void StringDynA::AppendFormatV(const char* fmt, va_list args) {
    if (!fmt) {
        Clear();
        return;
    }
    for (;;) {
        // A string with no buffer first gets the smallest one, so vsnprintf always has somewhere
        // to write.
        if (capacity == 0 && !Reserve(0)) return;
        uint32_t free = capacity - length;
        va_list copy;
        // args is copied for each attempt, because vsnprintf consumes the list and the loop may
        // format again.
        va_copy(copy, args);
        int written = std::vsnprintf(buffer + length, free, fmt, copy);
        va_end(copy);
        if (written < 0) {
            // The C library could not format into the room given: try with more room.
            if (!Reallocate(capacity + 32)) {
                buffer[length] = 0;
                return;
            }
            continue;
        }
        // written counts the characters wanted, without the NUL; less than free means everything
        // fit. Example: with 10 bytes free and 12 wanted, the buffer grows to hold length + 12 and
        // the text is formatted again.
        if (static_cast<uint32_t>(written) < free) {
            length += static_cast<uint32_t>(written);
            return;
        }
        if (!Reserve(length + static_cast<unsigned>(written))) {
            // Could not grow: keep what fitted, truncated to capacity - 1.
            length = capacity - 1;
            buffer[length] = 0;
            return;
        }
    }
}

void StringDynA::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void StringDynA::AppendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    AppendFormatV(fmt, args);
    va_end(args);
}

void StringDynA::Clear() {
    length = 0;
    if (capacity) buffer[0] = 0;
}

void StringDynA::FreeBuffer() {
    FreeStorage();
    length = 0;
}

void StringDynA::SetLength(unsigned n) {
    // n must be below capacity; otherwise nothing changes.
    if (n < capacity) {
        length = n;
        buffer[n] = 0;
    }
}

unsigned StringDynA::RemoveFromEnd(unsigned n) {
    if (n >= length) {
        Clear();
    } else {
        length -= n;
        buffer[length] = 0;
    }
    return length;
}

void StringDynA::SyncLength() {
    if (capacity) {
        // Meant for text written into the buffer directly. The last byte is forced to NUL so that
        // strlen stops inside the buffer.
        buffer[capacity - 1] = 0;
        length = static_cast<uint32_t>(std::strlen(buffer));
    }
}

static bool IsBlank(char c) {
    // Space and every control character from 1 to 32 count as blank. Bytes above 127 are negative
    // as a signed char and are kept.
    signed char s = static_cast<signed char>(c);
    return s >= 1 && s <= 32;
}

void StringDynA::TrimLeft() {
    unsigned i = 0;
    while (i < length && IsBlank(buffer[i])) ++i;
    if (i) RemoveRange(0, i);
}

void StringDynA::TrimRight() {
    while (length > 0 && IsBlank(buffer[length - 1])) --length;
    if (capacity) buffer[length] = 0;
}

bool StringDynA::StartsWith(const char* prefix) const {
    if (!prefix) return false;
    size_t n = std::strlen(prefix);
    return n <= length && std::memcmp(CStr(), prefix, n) == 0;
}

bool StringDynA::EndsWith(const char* suffix) const {
    if (!suffix) return false;
    size_t n = std::strlen(suffix);
    return n <= length && std::memcmp(CStr() + length - n, suffix, n) == 0;
}

bool StringDynA::EndsWithNoCase(const char* suffix) const {
    if (!suffix) return false;
    size_t n = std::strlen(suffix);
    return n <= length && strncasecmp(CStr() + length - n, suffix, n) == 0;
}

bool StringDynA::Equals(const char* t) const { return t && std::strcmp(CStr(), t) == 0; }

bool StringDynA::EqualsNoCase(const char* t) const { return t && strcasecmp(CStr(), t) == 0; }

bool StringDynA::Equals(const TString& other) const {
    // Compares length and bytes, so embedded NULs take part, unlike the const char* overload,
    // which stops at the first NUL.
    return length == other.length && std::memcmp(CStr(), other.CStr(), length) == 0;
}

bool StringDynA::EqualsNoCase(const TString& other) const {
    return length == other.length && strncasecmp(CStr(), other.CStr(), length) == 0;
}

// strcoll orders by the current locale, not by byte values.
int StringDynA::Compare(const TString& other) const { return std::strcoll(CStr(), other.CStr()); }

int StringDynA::CompareNoCase(const TString& other) const { return strcasecmp(CStr(), other.CStr()); }

bool StringDynA::Contains(char c) const { return length && std::memchr(CStr(), c, length) != nullptr; }

bool StringDynA::CutAtFirst(char c) {
    if (!length) return false;
    const void* p = std::memchr(buffer, c, length);
    if (!p) return false;
    SetLength(static_cast<unsigned>(static_cast<const char*>(p) - buffer));
    return true;
}

bool StringDynA::CutAtLast(char c) {
    for (unsigned i = length; i > 0; --i) {
        if (buffer[i - 1] == c) {
            SetLength(i - 1);
            return true;
        }
    }
    return false;
}

bool StringDynA::KeepAfterFirst(char c) {
    if (!length) return false;
    const void* p = std::memchr(buffer, c, length);
    if (!p) return false;
    // Removes everything through the first c, c included: "key=value" with '=' keeps "value".
    RemoveRange(0, static_cast<unsigned>(static_cast<const char*>(p) - buffer) + 1);
    return true;
}

// Keeps c itself, unlike CutAtLast: "a/b/c" with '/' gives "a/b/", where CutAtLast gives "a/b".
bool StringDynA::KeepThroughLast(char c) {
    for (unsigned i = length; i > 0; --i) {
        if (buffer[i - 1] == c) {
            SetLength(i);
            return true;
        }
    }
    return false;
}

// strtol stops at the first non-digit and gives 0 when there is no number; a long outside int
// range is narrowed.
int StringDynA::ToInt() const { return static_cast<int>(std::strtol(CStr(), nullptr, 10)); }

unsigned StringDynA::ToUInt() const { return static_cast<unsigned>(std::strtoul(CStr(), nullptr, 10)); }

float ParseFloat(const char* text, char** end) {
    char* stop = nullptr;
    const double d = std::strtod(text ? text : "", &stop);
    if (end) *end = stop;
    // Values beyond float range become infinity of their sign, since converting such a double to
    // float would be undefined.
    if (d > static_cast<double>(FLT_MAX)) return HUGE_VALF;
    if (d < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
    return static_cast<float>(d);
}

float StringDynA::ToFloat() const { return ParseFloat(CStr()); }

bool StringDynA::ToBool() const {
    if (length == 0) return false;
    // The first character decides: "1", "yes", "Ja" and "t" read true, "0" reads false. Others
    // such as "no" or "2" read false.
    switch (buffer[0]) {
        case '0': return false;
        case '1':
        case 'J':
        case 'T':
        case 'Y':
        case 'j':
        case 't':
        case 'y': return true;
        default: return length == 4 && strncasecmp(buffer, "true", 4) == 0;
    }
}

bool StringDynA::LoadFromFile(const char* path) {
    Clear();
    if (!path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        // Files larger than the string can address are refused, not truncated.
        if (size > 0 && size < 0x7FFFFFFFL && std::fseek(f, 0, SEEK_SET) == 0 && Reserve(static_cast<unsigned>(size))) {
            if (std::fread(buffer, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)) {
                length = static_cast<uint32_t>(size);
                buffer[length] = 0;
                ok = true;
            }
        }
    }
    std::fclose(f);
    // On any failure the string is left empty, even after a partial read.
    if (!ok) Clear();
    return ok;
}

// Writes exactly length bytes, embedded NULs included.
bool StringDynA::SaveToFile(const char* path) const { return WriteFileAtomic(path, CStr(), length); }

}  // namespace Orvel
