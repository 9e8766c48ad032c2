// prepare_test_assets DIR: makes what the tests share (the free data set, its
// converted sprites, the tunes they hear) into DIR before a test run's tests
// start, once per build; they find it through DETONAUT_TEST_ASSETS (TestAssets.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "support/TestAssets.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: prepare_test_assets DIR\n"
                 "  Makes the free data set, its converted sprites and the tunes the tests hear\n"
                 "  into DIR; what this build made there before is kept while its files are as\n"
                 "  made, another DIR this program made is removed first. The tests read them\n"
                 "  from the folder DETONAUT_TEST_ASSETS names.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        Usage(stderr);
        return 2;
    }
    std::string error;
    bool reused = false;
    if (!testassets::MakeAll(argv[1], reused, error)) {
        std::fprintf(stderr, "prepare_test_assets: %s\n", error.c_str());
        return 1;
    }
    std::printf("prepare_test_assets: the test assets are in %s%s\n", argv[1],
                reused ? " (made by this build before, kept)" : "");
    return 0;
}
