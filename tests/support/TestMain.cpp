// Every test program runs with its own user data folder, so tests never touch
// the real "settings.dat" of the person running them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/detonaut-test-" +
                       std::to_string(getpid());
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return rc;
}
