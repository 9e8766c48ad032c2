#pragma once
// A whole file in memory, shared by reference count (pictures, sounds, texts).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FileSystem.h"
#include "RefCounting.h"
#include "TString.h"

namespace Orvel {

class FileData : public RefCounting {
public:
    // Reads root + name at once (ReadFile); an empty `data` means failure.
    FileData(const char* name, int root, size_t maxSize = kMaxReadSize);

    // The file's bytes followed by two zero bytes, so text parsers can rely on
    // a terminator; empty when the file could not be read.
    std::vector<uint8_t> data;
    StringDynA name;  // as passed
    StringDynA path;  // the full path that was read
    int kind = 0;     // FileKind of the name

    bool IsLoaded() const { return !data.empty(); }
    // The file size, without the two zero bytes.
    size_t Size() const { return data.empty() ? 0 : data.size() - 2; }
    const uint8_t* Bytes() const { return data.empty() ? nullptr : data.data(); }
    // The contents as a terminated text ("" when not loaded).
    const char* Text() const { return data.empty() ? "" : reinterpret_cast<const char*>(data.data()); }
};

}  // namespace Orvel
