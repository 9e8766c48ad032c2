#include "OpenUrl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

namespace platform {

namespace {
constexpr size_t kMaxUrlLength = 2048;
}

bool IsOpenableUrl(const char* url) {
    if (!url) return false;
    const size_t n = std::strlen(url);
    if (n > kMaxUrlLength) return false;
    size_t scheme = 0;
    if (!std::strncmp(url, "https://", 8))
        scheme = 8;
    else if (!std::strncmp(url, "http://", 7))
        scheme = 7;
    else
        return false;
    if (n == scheme) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 32 || c >= 127 || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
    }
    return true;
}

bool OpenUrl(const char* url) {
    if (!IsOpenableUrl(url)) return false;
    // Openers that have finished since the last call are reaped here; the
    // opener hands the address to the browser and ends soon after.
    static pid_t openers[8] = {};
    for (pid_t& p : openers)
        if (p > 0 && waitpid(p, nullptr, WNOHANG) != 0) p = 0;
    pid_t* slot = nullptr;
    for (pid_t& p : openers)
        if (p == 0) slot = &p;
    if (!slot) return false;  // eight still starting: a click is not worth more
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
    pid_t opener = 0;
    if (posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    *slot = opener;
    return true;
}

}  // namespace platform
