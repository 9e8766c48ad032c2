#pragma once
// What the option parsers of the program's modes (the game, --simulate,
// --replay, --net-peer) share.
#include <cstdint>
#include <initializer_list>

#include "engine/core/TString.h"

namespace OptionWords {

// Whether arg is one of the names.
bool IsOneOf(const char* arg, std::initializer_list<const char*> names);
bool IsFolder(const char* path);
// A whole decimal number within [lo, hi].
bool ParseNumber(const char* text, int64_t lo, int64_t hi, int64_t& out);
// Each option once: a repeated one is more likely a mistake than a wish.
// True (with the message) when the option was seen before; notes it otherwise.
bool Repeated(const char* arg, Orvel::StringDynA& seen, Orvel::StringDynA& error);
// The resource and data folders the command line names (empty: unchanged).
void ApplyFolders(const Orvel::StringDynA& resourceFolder, const Orvel::StringDynA& dataFolder);

}  // namespace OptionWords
