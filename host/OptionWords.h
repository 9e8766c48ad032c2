#pragma once
// Small readers of command-line and environment values, for the option
// tables (OptionTable.h) and the environment variables the program reads.
#include <cstdint>

#include "engine/core/TString.h"

namespace OptionWords {

bool IsFolder(const char* path);
// A whole decimal number within [lo, hi].
bool ParseNumber(const char* text, int64_t lo, int64_t hi, int64_t& out);
// Each option once: a repeated one is more likely a mistake than a wish.
// True (with the message) when the option was seen before; notes it otherwise.
bool Repeated(const char* arg, Orvel::StringDynA& seen, Orvel::StringDynA& error);
// The resource and data folders the command line names (empty: unchanged).
void ApplyFolders(const Orvel::StringDynA& resourceFolder, const Orvel::StringDynA& dataFolder);

}  // namespace OptionWords
