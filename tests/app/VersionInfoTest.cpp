// The version file: name and number, and what counts as a valid one.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "engine/app/VersionInfo.h"

namespace {

// A version is valid only with a non-empty name and a nonzero number, but Parse keeps whatever
// fields it found even when invalid; a non-numeric number reads as 0.
TEST(VersionInfo, ValidOnlyWithANameAndANumber) {
    const struct {
        const char* text;
        bool valid;
        const char* name;
        uint32_t ver;
    } cases[] = {
        {"<version><name value=\"Detonaut\"/><ver value=\"100\"/></version>", true, "Detonaut", 100},
        {"<version><ver value=\"7\"/></version>", false, "", 7},
        {"<version><name value=\"Detonaut\"/><ver value=\"0\"/></version>", false, "Detonaut", 0},
        {"<version><name value=\"Detonaut\"/><ver value=\"x\"/></version>", false, "Detonaut", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        Orvel::VersionInfo v;
        EXPECT_EQ(v.Parse(c.text), c.valid) << c.text;
        EXPECT_STREQ(v.name.CStr(), c.name) << c.text;
        EXPECT_EQ(v.ver, c.ver) << c.text;
    }
}

TEST(VersionInfo, ReadsTheFileOfTheResourceFolder) {
    apptest::ResourceFolder folder;
    Orvel::VersionInfo v;
    // Load reads version.xml from the resource folder, so it fails until the file is written.
    EXPECT_FALSE(v.Load());
    folder.Write("version.xml", "<version><name value=\"Detonaut\"/><ver value=\"101\"/></version>");
    EXPECT_TRUE(v.Load());
    EXPECT_EQ(v.ver, 101u);
}

TEST(VersionInfo, DamagedOrForeignFilesGiveNoVersion) {
    apptest::ResourceFolder folder;
    const std::string valid = "<version><name value=\"Detonaut\"/><ver value=\"101\"/></version>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated before the number", valid.substr(0, 40)},
        {"garbage", "\x7F\x01\x02 not xml at all"},
        {"another file", "<settings><ver value=\"5\"/></settings>"},
        {"oversized", valid + std::string(Orvel::VersionInfo::kMaxFileSize, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("version.xml", c.text.c_str());
        Orvel::VersionInfo v;
        EXPECT_FALSE(v.Load());
    }
}

}  // namespace
