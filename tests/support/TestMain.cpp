// Every test program runs with its own user data folder, so tests never touch
// the real "settings.dat" of the person running them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/TestFiles.h"

int main(int argc, char** argv) {
    // A new folder each run: one left behind by a run that was killed is never taken over.
    const std::string base = fixtures::MakeTempFolder("test");
    if (base.empty()) {
        std::fprintf(stderr, "cannot create a temporary folder for the tests' user data\n");
        return 1;
    }
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    // A game hosted by a test never asks the home router to open its port:
    // nothing of a test leaves the machine (the router's tests make routers
    // of their own in network namespaces and say so to the programs they start).
    setenv("DETONAUT_PORT_MAPPING", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    fixtures::RemoveFolder(base);
    return rc;
}
