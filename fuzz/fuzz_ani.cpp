// The sprite-container reader on arbitrary bytes. Inputs with an even first
// byte get a valid file header put in front of the rest (a real file starts
// with 'C', which is odd, and is taken as it is), so the fuzzer spends its
// time inside the chunk tree rather than on the length check. Pictures go to
// a private temporary folder that is emptied after every run.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/legacy/AniFile.h"

namespace {

// Kept alive until the very end, so the exit-time cleanup can still use it.
const std::string& Folder() {
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-ani-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        return new std::string(pattern);
    }();
    return *folder;
}

void EmptyFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& n : names) unlink((folder + "/" + n).c_str());
}

struct Cleanup {
    ~Cleanup() {
        EmptyFolder(Folder());
        rmdir(Folder().c_str());
    }
};
Cleanup cleanup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAME::AniFile::outputFolder = (Folder() + "/").c_str();
    GAME::AniFile::ResetCounters();
    if (size > 0 && (data[0] & 1) == 0) {  // even first byte: wrap the rest
        std::vector<uint8_t> file(16 + size - 1);
        std::memcpy(file.data(), "CHFILEANI ", 10);
        uint32_t length = static_cast<uint32_t>(size - 1);
        for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<uint8_t>(length >> (8 * i));
        file[14] = file[15] = 0;
        if (size > 1) std::memcpy(file.data() + 16, data + 1, size - 1);
        GAME::AniFile ani;
        ani.LoadFromMemory(file.data(), file.size());
    } else {
        GAME::AniFile ani;
        ani.LoadFromMemory(data, size);
    }
    EmptyFolder(Folder());
    return 0;
}
