/*
 * Checks the values that option tables and the environment give. It tests whether a path names a
 * folder and reads a whole decimal number within a range. It also keeps each option's name in a
 * space-framed list, so that an option given twice is refused.
 */
#include "OptionWords.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/PathBuilder.h"

namespace OptionWords {

bool IsFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool ParseNumber(const char* text, int64_t lo, int64_t hi, int64_t& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // The end pointer must reach the terminator, so "12x" is refused. strtoll sets errno on
    // overflow. A value outside [lo, hi] is refused too: "--frames 0" fails when lo is 1.
    if (errno != 0 || end == text || *end != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool Repeated(const char* arg, Orvel::StringDynA& seen, Orvel::StringDynA& error) {
    if (std::strncmp(arg, "--", 2) != 0) return false;
    // The list starts with a space and each name is added with a space after it. Every name then
    // stands between spaces, so " --res " never matches inside " --resx ".
    if (seen.IsEmpty()) seen.Set(" ");
    Orvel::StringDynA word;
    word.Format(" %s ", arg);
    if (std::strstr(seen.CStr(), word.CStr())) {
        error.Format("%s given twice", arg);
        return true;
    }
    seen.AppendFormat("%s ", arg);
    return false;
}

void ApplyFolders(const Orvel::StringDynA& resourceFolder, const Orvel::StringDynA& dataFolder) {
    if (!resourceFolder.IsEmpty()) Orvel::PathBuilder::SetResourceFolderOverride(resourceFolder.CStr());
    if (!dataFolder.IsEmpty()) Orvel::PathBuilder::SetDataFolderOverride(dataFolder.CStr());
}

}  // namespace OptionWords
