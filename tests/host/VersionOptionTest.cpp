// "--version" answers from the resource folder's version.xml, the one place
// the program's version is kept; a damaged file is reported, not guessed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ProgramTestSupport.h"
#include "engine/app/VersionInfo.h"

namespace {

// Each case gets a fresh temporary folder with an empty "res" subfolder, and Write puts
// version.xml into it. The folder member must stay declared before dir, because members are built
// in declaration order and dir refers to the folder's path. The constructor body runs only after
// both exist.
class VersionFolder {
public:
    VersionFolder() {
        std::error_code ignored;
        std::filesystem::create_directories(dir + "/res", ignored);
    }
    // The file is written in binary mode so the garbage case's control bytes reach the file
    // unchanged. The temporary stream is closed at the end of the statement, so the file is
    // complete before the program starts.
    void Write(const std::string& text) const { std::ofstream(dir + "/res/version.xml", std::ios::binary) << text; }
    const fixtures::TempFolder folder{"version"};
    const std::string& dir = folder.path;
};

}  // namespace

// The expected outputs show how the ver number is formatted: 10203 prints as 1.2.3 and 100 as
// 0.1.0. A missing name or ver, unreadable bytes, or no file at all each give exit code 2 and the
// same message.
TEST(VersionOption, PrintsNameAndNumberOfTheResourceFolder) {
    const struct {
        const char* file;  // null: no version.xml
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {"<version><name value=\"Detonaut\"/><ver value=\"10203\"/></version>", 0, "Detonaut 1.2.3\n", ""},
        {"<version><name value=\"Detonaut\"/><ver value=\"100\"/></version>", 0, "Detonaut 0.1.0\n", ""},
        {"<version><name value=\"Detonaut\"/></version>", 2, "", "no valid version.xml"},
        {"\x01\x02 garbage", 2, "", "no valid version.xml"},
        {nullptr, 2, "", "no valid version.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        VersionFolder folder;
        if (c.file) folder.Write(c.file);
        const int code =
            program_test::RunToEnd({program_test::kProgram, "--version", "--res", folder.dir + "/res"}, folder.dir);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fixtures::ReadText(folder.dir + "/stdout"), c.out);
        // This only requires the expected message to appear somewhere in standard error, not to be
        // all of it.
        EXPECT_NE(fixtures::ReadText(folder.dir + "/stderr").find(c.err), std::string::npos);
    }
}

// With no --res, the program's answer must equal the source tree's version.xml formatted by the
// same VersionInfo code, so the expected text follows that file rather than a fixed number.
TEST(VersionOption, TheProgramAnswersWithTheTreesVersionFile) {
    Orvel::VersionInfo tree;
    ASSERT_TRUE(tree.Parse(fixtures::ReadText(DETONAUT_SOURCE_DIR "/res/version.xml").c_str()));
    Orvel::StringDynA number;
    tree.FormatNumber(number);
    VersionFolder folder;
    const int code = program_test::RunToEnd({program_test::kProgram, "--version"}, folder.dir);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fixtures::ReadText(folder.dir + "/stdout"), std::string("Detonaut ") + number.CStr() + "\n");
}
