#pragma once
// The engine's byte string. Capacity grows to the next multiple of 32 strictly
// above length + 1; an empty string owns no buffer and points at a shared "".
#include <cstdarg>
#include <cstdint>

#include "AllocPolicy.h"

namespace Orvel {

template <typename C, typename Alloc>
class TString;

using StringDynA = TString<char, AllocPolicy_Malloc<char, 32>>;

template <>
class TString<char, AllocPolicy_Malloc<char, 32>> : public AllocPolicy_Malloc<char, 32> {
public:
    using SearchFunction = const char* (*)(const char* haystack, const char* needle);

    TString();
    TString(const char* text);  // NOLINT: implicit on purpose, like the C string it wraps
    TString(const TString& other);
    TString(TString&& other) noexcept;
    virtual ~TString();

    TString& operator=(const TString& other);
    TString& operator=(TString&& other) noexcept;
    TString& operator=(const char* text) {
        Set(text);
        return *this;
    }

    void Set(const char* text);
    void Set(const void* data, int n);
    void Append(const char* text);
    void Append(const TString& other);
    void Append(const char* text, int n);
    void AppendChar(char c);
    void AppendCharUnlessLastIn(char c, const char* set);
    void Insert(unsigned pos, const char* text, unsigned n = 0);
    unsigned RemoveRange(unsigned from, unsigned to);
    unsigned ReplaceAll(const char* find, const char* with, SearchFunction search);
    unsigned ReplaceAll(const char* find, const char* with);
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* fmt, va_list args);
    void AppendFormatV(const char* fmt, va_list args);
    void Clear();
    void FreeBuffer();
    void SetLength(unsigned n);
    unsigned RemoveFromEnd(unsigned n);
    void SyncLength();
    void TrimLeft();
    void TrimRight();
    void Trim() {
        TrimRight();
        TrimLeft();
    }

    bool StartsWith(const char* prefix) const;
    bool EndsWith(const char* suffix) const;
    bool EndsWithNoCase(const char* suffix) const;
    bool Equals(const char* text) const;
    bool EqualsNoCase(const char* text) const;
    bool Equals(const TString& other) const;
    bool EqualsNoCase(const TString& other) const;
    int Compare(const TString& other) const;
    int CompareNoCase(const TString& other) const;
    bool Contains(char c) const;
    bool CutAtFirst(char c);
    bool CutAtLast(char c);
    bool KeepAfterFirst(char c);
    bool KeepThroughLast(char c);

    int ToInt() const;
    unsigned ToUInt() const;
    float ToFloat() const;
    bool ToBool() const;

    bool LoadFromFile(const char* path);
    // Written whole or not at all (WriteFileAtomic).
    bool SaveToFile(const char* path) const;

    const char* CStr() const { return capacity ? buffer : ""; }
    uint32_t Length() const { return length; }
    bool IsEmpty() const { return length == 0; }
    char operator[](unsigned i) const { return CStr()[i]; }
    // Writable access for platform calls that fill the buffer; call SyncLength after.
    char* Data() { return capacity ? buffer : nullptr; }
    // Makes room for n characters plus the terminator; false when the heap refused.
    bool Reserve(unsigned n);

    bool operator==(const TString& other) const { return Equals(other); }
    bool operator!=(const TString& other) const { return !Equals(other); }

private:
    uint32_t length = 0;
};

// The number at the start of text as the C library reads it (strtod), made a
// float without leaving float's range: what lies beyond it is an infinity of
// its sign (a plain conversion of such a double is undefined). end, when
// given, receives where the reading stopped.
float ParseFloat(const char* text, char** end = nullptr);

}  // namespace Orvel
