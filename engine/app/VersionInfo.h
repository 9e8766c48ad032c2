#pragma once
// The program's name and version number, read from "version.xml" in the
// resource folder (elements "name" and "ver", text in "value").
#include <cstdint>

#include "engine/core/TString.h"

namespace Orvel {

class VersionInfo {
public:
    static constexpr const char* kFileName = "version.xml";
    static constexpr size_t kMaxFileSize = 64u << 10;

    // True when the file was read and gives a name and a version number other than 0.
    bool Load();
    // The same from a text (tests).
    bool Parse(const char* text);
    // "major.minor.patch" from ver (major * 10000 + minor * 100 + patch).
    void FormatNumber(StringDynA& out) const;

    StringDynA name;
    uint32_t ver = 0;
};

}  // namespace Orvel
